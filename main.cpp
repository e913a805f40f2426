// Marvetta: a viewer for plain-text log files of any size.
#include <QApplication>
#include <QGuiApplication>
#include <cstdio>

#include "app/common/app.h"
#include "app/common/messagebox.h"
#include "app/mainwindow/mainform.h"
#include "platform/platform.h"

namespace {

// Catches what escapes an event handler that is not wrapped by Guarded and
// shows the standard error box; the program goes on.
class MarvettaApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      ShowErrorBox(QString::fromStdString(e.what()));
    }
    return false;
  }
};

bool HasDisplay() {
#ifdef Q_OS_LINUX
  return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
         qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
#else
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  marvetta::platform::HoldInstanceMarker("QUILLON_Marvetta");
  if (!HasDisplay()) {
    std::fputs("marvetta: no display to show the window on (DISPLAY is not set).\n", stderr);
    return 1;
  }
  MarvettaApplication app(argc, argv);
  SetUpApplication(app);
  TAppForm form;
  form.show();
  return app.exec();
}
