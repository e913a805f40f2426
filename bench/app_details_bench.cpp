// app_details_bench FILE [RUNS]: opens FILE, whose second line is the long
// one, in the main window, off screen, with the "Line Details" pane shown,
// and times what a user waits for when the selection moves onto that line:
// from the key press until the pane has painted it. Prints the median in
// milliseconds.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/list/logview.h"
#include "app/mainwindow/linedetailspane.h"
#include "app/mainwindow/mainform.h"

namespace {

void Press(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: app_details_bench FILE [RUNS]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // No update check may reach out while we measure.
  qputenv("MARVETTA_PUBLISHER_HOST", "127.0.0.1:9");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const QString path = QString::fromLocal8Bit(argv[1]);
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

  TAppForm form;
  form.show();
  // Shown without storing the choice in the settings.
  form.LineDetails1->setChecked(true);
  form.DetailsPane->show();
  form.DosyaAc(path);
  // A large file is counted beside the window: wait for the count.
  while (form.StatusPanel[1]->text().isEmpty())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (form.ListView1->rowCount() < 2) {
    std::fprintf(stderr, "the file needs a second line\n");
    return 1;
  }
  form.ListView1->setFocus();
  Press(form.ListView1, Qt::Key_Down);  // the first line
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    Press(form.ListView1, Qt::Key_Down);
    form.DetailsPane->repaint();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!form.DetailsPane->Header->text().startsWith(QStringLiteral("Line: 2 "))) {
      std::fprintf(stderr, "the pane does not show the second line: %s\n",
                   qPrintable(form.DetailsPane->Header->text()));
      return 1;
    }
    times.push_back(took.count());
    Press(form.ListView1, Qt::Key_Up);
  }
  std::sort(times.begin(), times.end());
  std::printf("%.3f\n", times[times.size() / 2]);
  return 0;
}
