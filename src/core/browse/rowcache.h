// The row cache behind the list: at most 1000 recently read rows of the
// open file, most recent first. The list announces the range it is about to
// paint (Ensure), and then asks for each row's text (Find).
//
// Entries are kept in order of recency and a row may stand in several of
// them; the first one counts. A range that is not wholly cached is read
// again as a whole and put at the front: the entries move back by the
// range's length, those that no longer fit drop off the end, and the range's
// rows overwrite the front entries. A row its range read did not supply
// (the file ended, or the read failed) is not cached and shows empty; the
// front entry it would have taken keeps its old contents.
//
// The length is fixed by Reset when a file is opened; only a file that grows
// while it is shown lengthens it (Grow). Not thread-safe; the window uses it
// on its thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace marvetta {

// One cached row. A never-filled entry is row 0 with an empty text; an
// entry that Grow added or Forget emptied holds kNoRow, which no row has.
struct TMyListCacheItem {
  static constexpr std::int64_t kNoRow = -1;

  std::int64_t rowno = 0;
  std::u16string rowtext;
};

class RowCache {
 public:
  // Reads rows first..last (inclusive) of the file; may return fewer, and
  // may throw, which drops the read silently.
  using RangeReader =
      std::function<std::vector<std::u16string>(std::int64_t first, std::int64_t last)>;

  // Empties the cache and gives it `length` never-filled entries.
  void Reset(std::size_t length);

  std::size_t size() const { return items_.size(); }
  const TMyListCacheItem& operator[](std::size_t i) const { return items_[i]; }

  // The first fill after a load: entry i becomes row i with rows[i], for
  // every i below both rows.size() and size().
  void Fill(const std::vector<std::u16string>& rows);

  // Lengthens the cache to `length` entries when it is shorter (the file
  // grew); the new entries, at the end, hold no row.
  void Grow(std::size_t length);

  // Takes the rows from `first` on out of the cache: their entries hold no
  // row any more (a last row that more bytes have finished).
  void Forget(std::int64_t first);

  // The text of `row` from the first entry holding it; nullptr when none
  // does. Valid until the cache changes.
  const std::u16string* Find(std::int64_t row) const;

  // True when every row of first..last is cached (an empty range is).
  bool Contains(std::int64_t first, std::int64_t last) const;

  // Makes sure rows first..last are cached. On a miss, shifts the entries
  // by the range's length n and refills the front with what `read` returns
  // for first..first+min(n, size())-1 (nothing on an exception). Returns
  // true on a miss, false when the range was already cached.
  bool Ensure(std::int64_t first, std::int64_t last, const RangeReader& read);

 private:
  std::vector<TMyListCacheItem> items_;
};

}  // namespace marvetta
