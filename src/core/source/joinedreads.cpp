/*
 * Maps one run of offsets onto several readers. JoinedReads works out the stretches' starts once;
 * the function it returns searches them for the stretch holding an offset, then reads on from
 * there until the request is filled or a read falls short. ShiftedReads goes the other way and
 * shows a window of one reader as bytes from 0.
 */
#include "core/source/joinedreads.h"

#include <algorithm>
#include <memory>

namespace marvetta {

ReadAtFunction JoinedReads(std::vector<Stretch> stretches) {
  if (stretches.size() == 1 && stretches.front().size == UINT64_MAX)
    return std::move(stretches.front().read);
  // starts[i]: where stretch i begins in the joined bytes.
  std::vector<std::uint64_t> starts;
  std::uint64_t at = 0;
  for (const Stretch& s : stretches) {
    starts.push_back(at);
    at = s.size == UINT64_MAX ? UINT64_MAX : at + s.size;
  }
  auto shared = std::make_shared<const std::vector<Stretch>>(std::move(stretches));
  return [shared, starts = std::move(starts)](std::uint64_t offset, void* buffer,
                                              std::size_t size) -> std::size_t {
    const std::vector<Stretch>& parts = *shared;
    // The last start not above offset wins, so empty stretches are passed over: sizes 10, 0, 5
    // give starts 0, 10, 10, and offset 12 finds i = 2, within = 2.
    auto i = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
    if (i == 0) return 0;
    --i;
    std::size_t done = 0;
    while (done < size && i < parts.size()) {
      const Stretch& part = parts[i];
      const std::uint64_t within = offset + done - starts[i];
      if (within >= part.size) {
        ++i;
        continue;
      }
      const auto wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(size - done, part.size - within));
      const std::size_t got =
          std::min(part.read(within, static_cast<char*>(buffer) + done, wanted), wanted);
      done += got;
      if (got < wanted) break;  // the stretch ended early: so do the bytes
      ++i;
    }
    return done;
  };
}

ReadAtFunction ShiftedReads(ReadAtFunction read, std::uint64_t offset, std::uint64_t size) {
  return [read = std::move(read), offset, size](std::uint64_t at, void* buffer,
                                                std::size_t wanted) -> std::size_t {
    // Must come first: past the window, size - at would wrap round to a huge count.
    if (at >= size) return 0;
    return read(offset + at, buffer,
                static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size - at)));
  };
}

}  // namespace marvetta
