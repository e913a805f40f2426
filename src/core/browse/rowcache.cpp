/*
 * Finds rows by scanning the entries from the front, so the newest copy of a row wins over older
 * ones further back. Ensure tests its range row by row through Contains and Find, and on a miss
 * makes room in front before it stores what the reader returned. Reset must come first: with no
 * entries, Ensure reads and keeps nothing.
 */
#include "core/browse/rowcache.h"

#include <algorithm>
#include <exception>

namespace marvetta {

void RowCache::Reset(std::size_t length) {
  // Without this, resize would keep the old rows.
  items_.clear();
  items_.resize(length);
}

void RowCache::Fill(const std::vector<std::u16string>& rows) {
  for (std::size_t i = 0; i < rows.size() && i < items_.size(); ++i)
    items_[i] = {static_cast<std::int64_t>(i), rows[i]};
}

void RowCache::Grow(std::size_t length) {
  if (length > items_.size()) items_.resize(length, {TMyListCacheItem::kNoRow, {}});
}

void RowCache::Forget(std::int64_t first) {
  for (TMyListCacheItem& item : items_)
    if (item.rowno >= first) item = {TMyListCacheItem::kNoRow, {}};
}

const std::u16string* RowCache::Find(std::int64_t row) const {
  for (const TMyListCacheItem& item : items_)
    if (item.rowno == row) return &item.rowtext;
  return nullptr;
}

bool RowCache::Contains(std::int64_t first, std::int64_t last) const {
  for (std::int64_t row = first; row <= last; ++row)
    if (Find(row) == nullptr) return false;
  return true;
}

bool RowCache::Ensure(std::int64_t first, std::int64_t last, const RangeReader& read) {
  // An empty range ends here, so n is at least 1 below. A range longer than the cache is never
  // wholly held and is read again at each call.
  if (Contains(first, last)) return false;
  const auto length = static_cast<std::int64_t>(items_.size());
  const std::int64_t n = last - first + 1;
  // Copies, not moves: a front entry that gets no new row keeps its old one.
  if (n < length) std::copy_backward(items_.begin(), items_.end() - n, items_.end());

  std::vector<std::u16string> rows;
  try {
    if (length > 0) rows = read(first, first + std::min(n, length) - 1);
  } catch (const std::exception&) {
    // A range that cannot be read shows empty rows; nothing is reported.
  }
  for (std::int64_t l = 0; l < n && l < static_cast<std::int64_t>(rows.size()) && l < length; ++l)
    items_[static_cast<std::size_t>(l)] = {first + l, std::move(rows[static_cast<std::size_t>(l)])};
  return true;
}

}  // namespace marvetta
