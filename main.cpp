// Marvetta: a viewer for plain-text log files of any size.
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>

#include "app/common/app.h"
#include "app/common/commandline.h"
#include "app/common/instancechannel.h"
#include "app/common/messagebox.h"
#include "app/mainwindow/mainform.h"
#include "app/services/check.h"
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

// Answers --help, --version and wrong arguments, which need no window;
// returns the exit status, or -1 to go on.
int AnswerWithoutWindow(const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::kRun:
      return -1;
    case CommandLine::Action::kHelp:
      std::fputs(UsageText().toLocal8Bit().constData(), stdout);
      return 0;
    case CommandLine::Action::kVersion:
      try {
        std::printf("%s\n", VersionText().toLocal8Bit().constData());
        return 0;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "marvetta: %s\n", e.what());
        return 1;
      }
    case CommandLine::Action::kWrong:
      std::fprintf(stderr, "marvetta: %s\n%s", line.problem.toLocal8Bit().constData(),
                   UsageText().toLocal8Bit().constData());
      return 2;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const CommandLine line = ParseCommandLine(arguments);
  if (const int status = AnswerWithoutWindow(line); status >= 0) return status;

  marvetta::platform::HoldInstanceMarker("QUILLON_Marvetta");
  if (!HasDisplay()) {
    std::fputs("marvetta: no display to show the window on (DISPLAY is not set).\n", stderr);
    return 1;
  }
  MarvettaApplication app(argc, argv);
  SetUpApplication(app);
  // The files go to this user's window when one runs; otherwise this one
  // becomes the window that later starts pass theirs to.
  InstanceChannel channel;
  if (MayPassFiles(line) && channel.Pass(line.files)) return 0;
  channel.Listen();
  TAppForm form;
  form.show();
  QTimer::singleShot(0, &form, [&] { form.OpenAtStart(line.files); });
  QObject::connect(&channel, &InstanceChannel::filesPassed, &form, [&](const QStringList& files) {
    form.OpenFiles(files);
    form.raise();
    form.activateWindow();
  });
  const int code = app.exec();
  EndCheckWithTheProgram(code);
  return code;
}
