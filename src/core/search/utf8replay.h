// The line search over a "UTF-8" file that holds ill-formed bytes: the
// reader of linereader.h followed step by step, but on the raw bytes.
//
// Such a file has rejected blocks, and where they fall, and whether each one
// fails a NextLine (one empty line) or an AtEndOfData (no line), depends on
// every block edge before them, so nothing here is skipped: the same 4096-
// byte fills, the same block ends (the decoder's own BlockEnd), the same
// lines. What is saved is the decoding: an accepted block is well-formed, so
// its bytes are the text's UTF-8 as they are, and lines are split and
// tested on bytes. "Fewer than p + 2 code units buffered" is counted from
// the characters' byte lengths (a four-byte character is two units).
//
// Single-threaded; the caller owns the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/search/resultsink.h"
#include "core/source/readat.h"
#include "core/work/progress.h"

namespace marvetta {

struct ReplayOutcome {
  bool rejected = false;  // a block was rejected
  bool stopped = false;   // the sink's stop was requested before the end
};

// Searches the `size` bytes behind `read` as SearchLinesReference does with
// Encoding::Utf8; `matches` tests a line's bytes (well-formed UTF-8). Adds
// the lines found to `sink`, numbered as the reader numbers them, and the
// bytes read to `progress`. Throws what reading the file throws.
ReplayOutcome ReplayUtf8Search(const ReadAtFunction& read, std::uint64_t size,
                               const std::function<bool(std::string_view)>& matches,
                               ResultSink& sink, ProgressMeter& progress);

}  // namespace marvetta
