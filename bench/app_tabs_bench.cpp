// app_tabs_bench MODE FILE...: the main window, off screen, holding a tab
// per FILE, as the command line opens them. Prints one figure a line,
// "NAME VALUE":
//   open    the files opened at once: "first-rows S" (until the first
//           file's tab shows rows) and "all-counts S" (until every count
//           is done);
//   memory  "before-kib K", then the files opened and counted, "after-kib
//           K" and "per-tab-kib K" (the resident memory they added, each);
//           then every tab shown in turn, repainted: "switch-median-ms" and
//           "switch-max-ms";
//   idle    the files opened, followed, and then left for 10 seconds:
//           "cpu-percent P", the process's processor time over that time,
//           as a share of one core.
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/session/logfollower.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long ResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool Counting(const TAppForm& form) {
  for (LogSession* session : form.Sessions())
    if (session->runningLoad()) return true;
  return false;
}

void WaitForCounts(const TAppForm& form) {
  while (Counting(form)) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: app_tabs_bench open|memory|idle FILE...\n");
    return 2;
  }
  const char* mode = argv[1];
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("MARVETTA_PUBLISHER_HOST", "127.0.0.1:9");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QStringList files;
  for (int i = 2; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);

  TAppForm form;
  form.show();
  QApplication::processEvents();
  form.repaint();

  if (std::strcmp(mode, "open") == 0) {
    const auto start = Clock::now();
    form.OpenFiles(files);
    LogView* first = form.Sessions().front()->list();
    while (first->rowCount() == 0 && Counting(form))
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("first-rows %.3f\n", SecondsSince(start));
    WaitForCounts(form);
    std::printf("all-counts %.3f\n", SecondsSince(start));
  } else if (std::strcmp(mode, "memory") == 0) {
    const long before = ResidentKiB();
    form.OpenFiles(files);
    WaitForCounts(form);
    QApplication::processEvents();
    const long after = ResidentKiB();
    std::printf("before-kib %ld\nafter-kib %ld\nper-tab-kib %ld\n", before, after,
                (after - before) / std::max<long>(1, files.size()));
    std::vector<double> switches;
    for (int round = 0; round < 3; ++round)
      for (int i = 0; i < form.Tabs->count(); ++i) {
        const auto start = Clock::now();
        form.Tabs->setCurrentIndex(i);
        form.repaint();
        switches.push_back(SecondsSince(start) * 1000);
      }
    std::sort(switches.begin(), switches.end());
    std::printf("switch-median-ms %.2f\nswitch-max-ms %.2f\n", switches[switches.size() / 2],
                switches.back());
  } else if (std::strcmp(mode, "idle") == 0) {
    form.OpenFiles(files);
    WaitForCounts(form);
    for (LogSession* session : form.Sessions()) session->follower().setFollowing(true);
    const double before = ProcessorSeconds();
    const auto start = Clock::now();
    QEventLoop idle;
    QTimer::singleShot(10'000, &idle, &QEventLoop::quit);
    idle.exec();
    std::printf("cpu-percent %.3f\n", 100 * (ProcessorSeconds() - before) / SecondsSince(start));
  } else {
    std::fprintf(stderr, "app_tabs_bench: unknown mode \"%s\"\n", mode);
    return 2;
  }
  return 0;
}
