// LogMarks: the lines a user marked in one log (Ctrl+F2, the list's pop-up
// menu, a click in the gutter), gone to by F2 and Shift+F2 and listed by
// View > "Marked Lines". They belong to the log (core/look/linemarks.h):
// kept in the settings for its path and its first bytes, taken up again
// when the same log opens, kept through appends, and dropped, never moved,
// when it is rewritten or replaced.
//
// Lives on the user-interface thread, owned by its LogSession.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/look/linemarks.h"

class LogFollower;
class LogRows;

class LogMarks : public QObject {
  Q_OBJECT

 public:
  LogMarks(const LogRows& rows, LogFollower& follower, QObject* parent);

  const marvetta::LineMarks& marks() const { return log_.marks; }
  bool IsMarked(qint64 line) const { return log_.marks.IsMarked(line); }

  // The log at the rows' path was counted: its marks kept, if they are
  // still of it, come back. A kept list that cannot be read is told in
  // `problems`.
  void LogLoaded(QStringList& problems);
  // No log: no marks.
  void Clear();

  // Ctrl+F2: toggles the marks of `lines` (sorted, disjoint ranges of file
  // lines), and keeps them.
  void Toggle(const std::vector<marvetta::LineMarks::Range>& lines);
  // The marked line after (before) `line`, wrapping; none when no line is
  // marked.
  std::optional<qint64> Next(qint64 line) const { return log_.marks.Next(line); }
  std::optional<qint64> Previous(qint64 line) const { return log_.marks.Previous(line); }

 signals:
  void changed();

 private:
  void Keep();

  const LogRows& rows_;
  marvetta::MarkedLog log_;
};
