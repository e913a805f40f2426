#include "app/session/logmarks.h"

#include "app/services/looksettings.h"
#include "app/session/logfollower.h"
#include "app/session/logrows.h"
#include "core/browse/logfile.h"

LogMarks::LogMarks(const LogRows& rows, LogFollower& follower, QObject* parent)
    : QObject(parent), rows_(rows) {
  connect(&follower, &LogFollower::grew, this,
          [this] { log_.Follow(marvetta::LogChange::kGrown, rows_.index); });
  connect(&follower, &LogFollower::rewritten, this, [this] {
    const bool had = !log_.marks.empty();
    log_.Follow(marvetta::LogChange::kRewritten, rows_.index);
    if (!had) return;
    Keep();  // dropped for good
    emit changed();
  });
}

namespace {

// What the marks of the log of `rows` are kept under: its path, and a set's
// apart from those of its last file alone, its lines being numbered across
// the set.
QString MarksKey(const LogRows& rows) {
  return rows.isSet() ? rows.path + QStringLiteral(" (with rotated files)") : rows.path;
}

}  // namespace

void LogMarks::LogLoaded(QStringList& problems) {
  log_ = marvetta::MarkedLog::Of(MarksKey(rows_).toStdString(), rows_.index);
  std::optional<marvetta::MarkedLog> kept = ReadMarks(MarksKey(rows_), problems);
  if (kept && !kept->marks.empty()) {
    try {
      const marvetta::LogFiles file = marvetta::OpenLog(rows_.paths());
      // Marks made on another file at this path, or before a rewrite, stay
      // behind.
      if (kept->HoldsFor(marvetta::ReadsOf(file), file.Size())) log_.marks = kept->marks;
    } catch (const std::exception&) {
      // Gone again: no marks for now.
    }
  }
  emit changed();
}

void LogMarks::Clear() {
  log_ = {};
  emit changed();
}

void LogMarks::Toggle(const std::vector<marvetta::LineMarks::Range>& lines) {
  if (lines.empty() || rows_.path.isEmpty()) return;
  log_.marks.Toggle(lines);
  Keep();
  emit changed();
}

void LogMarks::Keep() {
  try {
    WriteMarks(log_);
  } catch (const std::exception&) {
    // The marks last this run.
  }
}
