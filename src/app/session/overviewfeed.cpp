#include "app/session/overviewfeed.h"

#include <QScrollBar>

#include "app/list/logview.h"
#include "app/list/overviewstrip.h"
#include "app/session/backgroundjob.h"
#include "app/session/logmarks.h"
#include "app/session/logrows.h"
#include "app/session/viewnavigation.h"
#include "core/browse/logfile.h"

namespace {

// One level scan of the lines from `first` on, beside the window.
class LevelScanJob : public BackgroundJob {
 public:
  LevelScanJob(std::vector<std::string> paths, marvetta::LineIndex index,
               std::shared_ptr<marvetta::LevelMap> levels, qint64 first, QObject* parent)
      : BackgroundJob(parent) {
    // The work starts here, before `onFinished` is set. Its end is still delivered to a callback,
    // because Post runs it on the window's thread, which returns to its event loop only after Scan
    // has set it.
    Start([this, paths = std::move(paths), index = std::move(index), levels = std::move(levels),
           first](std::stop_token stop) {
      try {
        const marvetta::LogFiles file = marvetta::OpenLog(paths);
        marvetta::ScanLevels(marvetta::TextReads(marvetta::ReadsOf(file), index), index, *levels,
                             first, {}, stop);
      } catch (const std::exception&) {
        // The log is gone or changed: its follower tells, and a scan follows.
      }
      Post([this] { onFinished(); });
    });
  }
  std::function<void()> onFinished;
};

}  // namespace

OverviewFeed::OverviewFeed(LogView* list, const LogRows& rows, const LogMarks& marks,
                           ViewNavigation& view, QObject* parent)
    : QObject(parent), list_(list), rows_(rows), marks_(marks), view_(view) {
  redraw_.setInterval(200);
  connect(&redraw_, &QTimer::timeout, this, [this] { list_->overview()->update(); });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { ShowVisibleLines(); });
  connect(&marks_, &LogMarks::changed, this, [this] { list_->overview()->update(); });
  // The strip's lines count from 0, those of GoToLine from 1.
  connect(list_->overview(), &OverviewStrip::lineRequested, this,
          [this](qint64 line) { view_.GoToLine(line + 1); });
  Clear();
}

void OverviewFeed::Clear() {
  scanning_ = nullptr;  // it runs out unseen
  redraw_.stop();
  levels_ = std::make_shared<marvetta::LevelMap>(0);
  matches_ = marvetta::LineBins(0);
  scanned_to_ = 0;
  Feed();
}

void OverviewFeed::LogCounted() {
  Clear();
  levels_ = std::make_shared<marvetta::LevelMap>(rows_.index.line_count());
  matches_ = marvetta::LineBins(rows_.index.line_count());
  Feed();
  Scan(0);
}

void OverviewFeed::LogGrew() {
  if (scanning_) {
    // The running scan writes into `levels_` from its own thread, so the map is not extended under
    // it; the scan's end calls LogGrew again.
    scan_again_ = true;
    return;
  }
  levels_->Cover(rows_.index.line_count());
  matches_.Cover(rows_.index.line_count());
  Feed();
  // The last line scanned may have been unended: it is scanned again.
  Scan(std::max<qint64>(scanned_to_ - 1, 0));
}

void OverviewFeed::SearchStarted() {
  matches_ = marvetta::LineBins(rows_.index.line_count());
  Feed();
}

void OverviewFeed::Redraw() { list_->overview()->update(); }

void OverviewFeed::setOn(bool on) {
  on_ = on;
  list_->setOverviewOn(on);
  if (on && !scanning_ && scanned_to_ == 0) Scan(0);
}

void OverviewFeed::Scan(qint64 first_line) {
  // Only a strip shown is worth the reading.
  if (!on_ || rows_.path.isEmpty() || rows_.index.line_count() == 0) return;
  scanned_to_ = rows_.index.line_count();
  scan_again_ = false;
  auto* job = new LevelScanJob(rows_.files, rows_.index, levels_, first_line, this);
  scanning_ = job;
  redraw_.start();
  job->onFinished = [this, job] {
    job->deleteLater();
    // After Clear, or once another scan has begun, an old job's end only deletes the job and
    // leaves the newer scan's state and timer alone.
    if (job != scanning_) return;
    scanning_ = nullptr;
    redraw_.stop();
    list_->overview()->update();
    if (scan_again_) LogGrew();
  };
}

void OverviewFeed::Feed() {
  OverviewStrip* strip = list_->overview();
  strip->setSources({&levels_->errors(), &levels_->warnings(), &marks_.marks(), &matches_});
  strip->setLineCount(rows_.index.line_count());
  ShowVisibleLines();
}

void OverviewFeed::ShowVisibleLines() {
  // The box stands for the log's lines shown; the results are no lines.
  if (view_.showingResults()) return list_->overview()->setVisibleLines(0, -1);
  const qint64 top = list_->topRow();
  list_->overview()->setVisibleLines(top, top + list_->visibleRowCapacity() - 1);
}
