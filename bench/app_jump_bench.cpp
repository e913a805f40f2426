// app_jump_bench FILE [RUNS]: opens FILE in the main window, off screen, and
// times what a user waits for after a load when dragging the scroll bar to
// the end: from the end of the load until the list's last rows are painted.
// Each run loads the file afresh, so the last rows are never cached. Prints
// the median in milliseconds.
#include <QApplication>
#include <QScrollBar>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: app_jump_bench FILE [RUNS]\n");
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
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    form.DosyaAc(path);
    while (form.Session()->runningLoad())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    const qint64 last = form.ListView1->rowCount() - 1;
    const auto start = std::chrono::steady_clock::now();
    QScrollBar* bar = form.ListView1->verticalScrollBar();
    bar->setValue(bar->maximum());
    form.ListView1->viewport()->repaint();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (form.Session()->rows().cache.Find(last) == nullptr) {
      std::fprintf(stderr, "the last row was not read\n");
      return 1;
    }
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%.3f\n", times[times.size() / 2]);
  return 0;
}
