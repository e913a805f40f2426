// Reads of several stretches of bytes as one, one after the other: the
// files of a log kept in several (logfiles.h), or their texts. A read that
// reaches a stretch's end goes on into the next one, so the joints are not
// seen; a stretch that gives fewer bytes than its size ends the bytes
// there (a file shorter now than when it was opened).
//
// The returned function may be copied and called from several threads at
// once when the stretches' reads may.
#pragma once

#include <cstdint>
#include <vector>

#include "core/source/readat.h"

namespace marvetta {

struct Stretch {
  std::uint64_t size = 0;  // UINT64_MAX for a last stretch that runs on
  ReadAtFunction read;     // its own bytes, from its offset 0
};

ReadAtFunction JoinedReads(std::vector<Stretch> stretches);

// `read` from `offset` on and no further than `size` bytes: offset 0 of
// the result is `offset` of `read`.
ReadAtFunction ShiftedReads(ReadAtFunction read, std::uint64_t offset,
                            std::uint64_t size = UINT64_MAX);

}  // namespace marvetta
