// app_work_bench FILE [TEXT...]: opens FILE in the main window, off screen,
// and times the work the window does beside it, as a user waits for it:
// the load from DosyaAc until the first rows are in the list and until the
// count is done, then for each TEXT the search from the click on Search
// until "Found:" shows, and until the text of the lines it kept as their
// places in the file is kept too; last, File > Exit until the window is
// gone, as the program's own exit runs it. Prints one line per step: "rows
// SECONDS", "load SECONDS", then "search TEXT SECONDS" and "kept TEXT
// SECONDS" (both from the click), and "exit SECONDS". With --exit-at-once
// the exit comes right after the last search, while its lines are still
// being kept. The process's peak memory is left to the caller
// (/usr/bin/time).
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: app_work_bench [--exit-at-once] FILE [TEXT...]\n");
    return 2;
  }
  const bool exit_at_once = std::strcmp(argv[1], "--exit-at-once") == 0;
  if (exit_at_once) {
    --argc;
    ++argv;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // No update check may reach out while we measure.
  qputenv("MARVETTA_PUBLISHER_HOST", "127.0.0.1:9");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);

  auto owned = std::make_unique<TAppForm>();
  TAppForm& form = *owned;
  form.show();
  // The window is up and painted before a file is opened, as it is when a
  // user opens one: its first paint is no part of the load.
  QApplication::processEvents();
  form.repaint();
  auto start = std::chrono::steady_clock::now();
  form.DosyaAc(QString::fromLocal8Bit(argv[1]));
  while (form.ListView1->rowCount() == 0 && form.Session()->runningLoad())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  std::printf("rows %.3f\n", SecondsSince(start));
  while (form.Session()->runningLoad()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  std::printf("load %.3f\n", SecondsSince(start));
  for (int i = 2; i < argc; ++i) {
    form.Edit1->setText(QString::fromLocal8Bit(argv[i]));
    start = std::chrono::steady_clock::now();
    form.BitBtn2->click();
    while (form.Session()->runningSearch())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("search %s %.3f\n", argv[i], SecondsSince(start));
    if (exit_at_once && i == argc - 1) break;
    while (form.Session()->runningKeep())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("kept %s %.3f\n", argv[i], SecondsSince(start));
  }
  QTimer::singleShot(0, &form, [&form, &start] {
    start = std::chrono::steady_clock::now();
    form.Exit1->trigger();
  });
  const int code = app.exec();
  owned.reset();
  std::printf("exit %.3f\n", SecondsSince(start));
  return code;
}
