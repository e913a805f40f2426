/*
 * Keeps a log's path, files, index and row cache in step as the log is opened, counted and
 * changed. The list first calls for rows through Ensure, which reads the missing ones into the
 * cache, then takes their text from Cached. TakeCount and TakeChange swap in a newer index before
 * any read, because Read goes through the current one.
 */
#include "app/session/logrows.h"

#include <algorithm>

#include "app/common/localeformat.h"
#include "core/browse/rangereader.h"

qint64 LogRows::ShownRows(qint64 count) { return std::min(count, kMaxShownRows); }

QString LogRows::LineCountText(qint64 count) {
  QString text = QStringLiteral("Lines: ") + FormatCount(count);
  if (count > kMaxShownRows)
    text += QStringLiteral(" (") + FormatCount(kMaxShownRows) + QStringLiteral(" shown)");
  return text;
}

void LogRows::Reset(const QString& file, std::vector<std::string> set) {
  path = file;
  files = set.empty() ? std::vector<std::string>{file.toStdString()} : std::move(set);
  index = marvetta::LineIndex();
  cache.Reset(0);
}

std::vector<std::u16string> LogRows::Read(qint64 first, qint64 last) const {
  return Read(path, first, last);
}

// An outdated index is both reported and rethrown: the recount comes later, so the caller still
// gets no rows from this call.
std::vector<std::u16string> LogRows::Read(const QString& file, qint64 first, qint64 last) const {
  try {
    return marvetta::ReadRows(file == path ? paths() : marvetta::LogPaths(file.toStdString()),
                              index, first, last);
  } catch (const marvetta::IndexOutdated&) {
    if (onOutdated) onOutdated();  // the file changed under its index: count it again
    throw;
  }
}

bool LogRows::Ensure(qint64 first, qint64 last) {
  return cache.Ensure(first, last, [this](qint64 from, qint64 to) { return Read(from, to); });
}

QString LogRows::Cached(qint64 row) const {
  const std::u16string* text = cache.Find(row);
  return text ? QString::fromStdU16String(*text) : QString();
}

// Going from 500 lines to 800 forgets row 499, which may have been cut short, and grows the cache
// to 800; from 5,000 lines up, the size passed stays 1,000. A failed first read is thrown to the
// caller, unlike in TakeChange.
void LogRows::TakeCount(const marvetta::LineIndex& counted) {
  const qint64 before = index.line_count();
  index = counted;
  const auto cached =
      static_cast<std::size_t>(std::min<qint64>(index.line_count(), kFirstFillRows));
  if (before == 0) {
    cache.Reset(cached);
    cache.Fill(Read(0, kFirstFillRows - 1));
  } else {
    cache.Forget(before - 1);
    cache.Grow(cached);
  }
}

void LogRows::TakeChange(marvetta::LogChange change, const marvetta::LineIndex& now) {
  const qint64 before = index.line_count();
  index = now;
  const auto cached =
      static_cast<std::size_t>(std::min<qint64>(index.line_count(), kFirstFillRows));
  if (change == marvetta::LogChange::kGrown) {
    cache.Forget(before - 1);
    cache.Grow(cached);
    return;
  }
  cache.Reset(cached);
  try {
    cache.Fill(Read(0, kFirstFillRows - 1));
  } catch (const std::exception&) {
    // Rows that cannot be read now are read as the list asks for them.
  }
}
