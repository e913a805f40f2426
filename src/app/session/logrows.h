// LogRows: one shown log as the list's rows: its path, its line index and
// the cache of rows the list reads from. Rows are read from the file through
// the index; a read that finds the file changed under its index tells
// `onOutdated`, so that the log is counted again (LogFollower::RecountSoon).
//
// A plain object of the user-interface thread; nothing in it draws.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/browse/lineindex.h"
#include "core/browse/logchange.h"
#include "core/browse/rowcache.h"
#include "core/source/logfiles.h"

class LogRows {
 public:
  // Rows read into the cache when a file is opened or rewritten.
  static constexpr qint64 kFirstFillRows = 1000;
  // The most rows the list is given; lines past it are counted, not shown.
  static constexpr qint64 kMaxShownRows = 100'000'000;

  // The list's rows for a file of `count` lines.
  static qint64 ShownRows(qint64 count);
  // Panel 1 for a file of `count` lines, saying so when not all are shown.
  static QString LineCountText(qint64 count);

  QString path;               // full path of the log; empty when none is open
  // The files the log is read from, oldest first: the path alone, or a
  // rotated set (several files read as one log) that ends with it.
  std::vector<std::string> files;
  marvetta::LineIndex index;  // line count and checkpoints of the log
  marvetta::RowCache cache;   // cached rows, most recent first
  std::function<void()> onOutdated;

  // A new log at `file`, read from `set` when that is given (the files of
  // a rotated set, `file` the last): nothing counted, nothing cached.
  void Reset(const QString& file, std::vector<std::string> set = {});
  marvetta::LogPaths paths() const { return files; }
  // The log is read from several files.
  bool isSet() const { return files.size() > 1; }
  // The rows the list shows (the count, capped).
  qint64 FileRowCount() const { return ShownRows(index.line_count()); }

  // Rows first..last of the log as the list shows them, read through the
  // index. Throws when a file cannot be opened or read.
  std::vector<std::u16string> Read(qint64 first, qint64 last) const;
  // The same of `file`, which the index must describe: the log's own files
  // when it is the log's path.
  std::vector<std::u16string> Read(const QString& file, qint64 first, qint64 last) const;
  // Makes sure rows first..last are cached; true when some had to be read.
  bool Ensure(qint64 first, qint64 last);
  // A cached row's text; empty when it is not cached.
  QString Cached(qint64 row) const;

  // Takes `counted`, the log counted further than the index so far (a
  // load under way, or ended): the cache fills when it was empty and keeps
  // its rows otherwise, less the last one, which may have been cut short.
  void TakeCount(const marvetta::LineIndex& counted);
  // Takes the index a look at the log found after `change`: grown, the
  // cache keeps its rows as above; rewritten or replaced, it fills again
  // from the file's start (rows that cannot be read now are read later).
  void TakeChange(marvetta::LogChange change, const marvetta::LineIndex& now);
};
