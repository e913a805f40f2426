#include "app/session/liveresults.h"

#include <QTime>
#include <algorithm>

#include "app/common/localeformat.h"
#include "app/list/logview.h"
#include "app/session/livesearchjob.h"
#include "app/session/logrows.h"
#include "app/session/sessionstatus.h"
#include "app/session/viewnavigation.h"
#include "core/browse/logfile.h"
#include "core/search/longline.h"

namespace {

const QString kFound = QStringLiteral("Found: ");

// The search counts lines as the index does: bytes, or 16-bit units.
bool CountsAsTheIndex(marvetta::Encoding encoding, marvetta::LineEncoding rows) {
  using marvetta::Encoding;
  using marvetta::LineEncoding;
  switch (rows) {
    case LineEncoding::kUtf16LE:
      return encoding == Encoding::Utf16LE;
    case LineEncoding::kUtf16BE:
      return encoding == Encoding::Utf16BE;
    case LineEncoding::kBytes:
      break;
  }
  return encoding != Encoding::Utf16LE && encoding != Encoding::Utf16BE;
}

QString SeparatorText(LogFollower::Rewrite how) {
  const QString at = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
  switch (how) {
    case LogFollower::Rewrite::kRotated:
      return QStringLiteral("\u2014 log rotated at %1 \u2014").arg(at);
    case LogFollower::Rewrite::kTruncated:
      return QStringLiteral("\u2014 log truncated at %1 \u2014").arg(at);
    case LogFollower::Rewrite::kRewritten:
      break;
  }
  return QStringLiteral("\u2014 log rewritten at %1 \u2014").arg(at);
}

}  // namespace

LiveResults::LiveResults(LogView* list, const LogRows& rows, marvetta::ResultStore& results,
                         marvetta::FileVersion& results_file, ViewNavigation& view,
                         SessionStatus& status, LogFollower& follower, QObject* parent)
    : QObject(parent),
      list_(list),
      rows_(rows),
      results_(results),
      results_file_(results_file),
      view_(view),
      status_(status) {
  connect(&follower, &LogFollower::grew, this, [this] { Grew(); });
  connect(&follower, &LogFollower::rewritten, this,
          [this](LogFollower::Rewrite how) { Rewritten(how); });
}

void LiveResults::setOn(bool on) {
  on_ = on;
  if (!on) return;
  if (rewrite_) return Rewritten(*std::exchange(rewrite_, std::nullopt));
  if (grown_) Step();
}

void LiveResults::SearchStarted(const Query& query, const marvetta::LineIndex& index) {
  Stop();
  query_ = query;
  current_file_from_ = 0;
  separators_ = 0;
  // From the start of the last line counted: it may be unended, and what
  // was found from there is searched again by the first step.
  const qint64 last = std::max<qint64>(index.line_count() - 1, 0);
  from_ = {last, 0};
  offset_from_ = index;
  // A set grows in its last file: the steps read that one alone, from
  // where its text begins in the set's.
  const std::vector<marvetta::IndexedFile>& files = index.indexed_files();
  const bool whole_set = files.size() == index.set().size();
  text_start_ = index.set().empty() || !whole_set ? 0 : files.back().text_start;
  // A log counted in other units than the search counts, compressed (the
  // last file of a set too), or a set not counted to its last file, is
  // searched once, as it was.
  if (!CountsAsTheIndex(query.encoding, index.encoding()) || index.archive() || !whole_set ||
      (!files.empty() && files.back().archive))
    query_.reset();
}

void LiveResults::SearchEnded(bool complete) {
  if (!complete || !query_) return Stop();
  following_ = true;
  // The results from the line the steps start at are found again by the
  // first step that sees that line ended, and give way to what it finds.
  std::size_t keep = results_.size();
  while (keep > 0 && results_.file_line(keep - 1) >= from_.line) --keep;
  if (keep < results_.size()) refound_from_ = keep;
  Step();
}

void LiveResults::Stop() {
  following_ = false;
  query_.reset();
  grown_ = false;
  again_ = false;
  held_.clear();
  refound_from_.reset();
  drop_from_.reset();
  rewrite_.reset();
  running_ = nullptr;  // it runs out unseen and deletes itself
}

void LiveResults::ResultsFree() {
  marvetta::ResultStore held = std::move(held_);
  Join(std::move(held));
  if (again_) Step();
}

void LiveResults::Join(marvetta::ResultStore&& lines) {
  if (lines.empty() && !drop_from_) return;
  if (resultsInUse && resultsInUse()) return held_.append_all(std::move(lines));
  if (drop_from_) results_.truncate(*std::exchange(drop_from_, std::nullopt));
  const std::size_t from = results_.size();
  results_.append_all(std::move(lines));
  emit grew(from);
  if (view_.showingResults()) list_->changeRowCount(static_cast<qint64>(results_.size()));
  ShowCount();
}

void LiveResults::Grew() {
  if (!following_) return;
  if (!on_) {
    grown_ = true;
    return ShowCount();
  }
  Step();
}

void LiveResults::Rewritten(LogFollower::Rewrite how) {
  if (!following_) return;
  if (!on_) {
    rewrite_ = how;  // told once the results follow again
    grown_ = true;
    return ShowCount();
  }
  // A set changed so is opened again (LogSession); its results stay as
  // they are.
  if (rows_.isSet()) return Stop();
  // What was found stays, as from the earlier file; the rest comes from the
  // new one's start.
  running_ = nullptr;
  // The last line as it was found stays with the earlier file's results.
  refound_from_.reset();
  marvetta::ResultStore separator;
  separator.append(SeparatorText(how).toStdU16String(), kSeparatorLine);
  Join(std::move(separator));
  ++separators_;
  current_file_from_ = static_cast<qint64>(results_.size() + held_.size());
  from_ = {};
  offset_from_.reset();
  try {
    results_file_ = marvetta::VersionOf(marvetta::OpenLog(rows_.paths()));
  } catch (const std::exception&) {
    // Gone again: the next look says so.
  }
  Step();
}

void LiveResults::Step() {
  if (!following_ || !query_ || !on_) return;
  if (running_ || (resultsInUse && resultsInUse())) {
    again_ = true;
    return;
  }
  again_ = false;
  grown_ = false;
  LiveSearchJob::Request request;
  request.paths = rows_.files;
  request.text = query_->text;
  request.case_sensitive = query_->case_sensitive;
  request.pattern = query_->pattern;
  request.encoding = query_->encoding;
  request.from = from_;
  request.offset_from = offset_from_;
  request.text_start = text_start_;
  auto* job = new LiveSearchJob(std::move(request), this);
  running_ = job;
  job->onFinished = [this, job](LiveSearchJob::End& end) {
    job->deleteLater();
    if (job != running_) return;  // dropped: another search, another file
    running_ = nullptr;
    if (end.unfollowable) return Stop();
    if (!end.error.isEmpty()) return;  // the log changed under the step: its look tells
    // Past the line the results were found again from: theirs give way.
    if (refound_from_ && end.next.line > from_.line) drop_from_ = std::exchange(refound_from_, {});
    from_ = end.next;
    offset_from_.reset();
    Join(std::move(end.lines));
    ShowCount();
    if (end.limit_hits > 0) {
      const QString count = FormatCount(static_cast<qint64>(end.limit_hits));
      emit warning(
          QString::fromStdString(marvetta::LimitHitsMessage(end.limit_hits, count.toStdString())));
    }
    if (again_) Step();
  };
  job->Start();
}

void LiveResults::ShowCount() {
  // Panel 0 is the results' only while it tells their count.
  if (!status_.text(0).startsWith(kFound)) return;
  QString text = kFound + FormatCount(static_cast<qint64>(results_.size()) - separators_);
  if (grown_) text += QStringLiteral(" (log has grown)");
  status_.setText(0, text);
}
