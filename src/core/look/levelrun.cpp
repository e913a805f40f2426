/*
 * Recognises the level of each line that ends in a run of log text arriving in pieces. Add finds
 * line ends in batches and reads a line where it lies when the piece holds it whole, or from the
 * prefix saved in open_ when an earlier piece began it. Count tallies the result and lists the
 * serious lines. Text before the first line feed of a run that starts mid-line goes to head_ and
 * is not counted here.
 */
#include "core/look/levelrun.h"

#include <algorithm>

namespace marvetta {
namespace {

// Line ends listed at once.
constexpr std::size_t kListedEnds = 1024;

// The level of the line units[0, bytes), whole units of `encoding`, with
// `readable` bytes from `units` on that may be read.
Level LevelOfUnits(LineEncoding encoding, const char* units, std::size_t bytes,
                   std::size_t readable) {
  if (encoding == LineEncoding::kBytes)
    return FastLevelOf(std::string_view(units, std::min(bytes, kLevelPrefixUnits)), readable);
  char16_t text[kLevelPrefixUnits];
  // A trailing odd byte would be dropped by the division, and units past the prefix are never
  // decoded.
  const std::size_t count = std::min(bytes / 2, kLevelPrefixUnits);
  const bool big_endian = encoding == LineEncoding::kUtf16BE;
  for (std::size_t i = 0; i < count; ++i) {
    const auto first = static_cast<unsigned char>(units[2 * i]);
    const auto second = static_cast<unsigned char>(units[2 * i + 1]);
    text[i] = static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  }
  return LevelOf(std::u16string_view(text, count));
}

}  // namespace

Level LevelOfPrefix(LineEncoding encoding, std::string_view prefix) {
  return LevelOfUnits(encoding, prefix.data(), prefix.size(), prefix.size());
}

void KeepPrefix(std::string& kept, std::string_view units, LineEncoding encoding) {
  const std::size_t prefix = kLevelPrefixUnits * UnitSize(encoding);
  // Once `kept` is full the length becomes 0, so further pieces append nothing.
  kept.append(units.substr(0, prefix - std::min(prefix, kept.size())));
}

LevelRun::LevelRun(LineEncoding encoding, bool at_line_start, std::uint64_t skipped)
    : encoding_(encoding),
      unit_(UnitSize(encoding)),
      skipped_(skipped),
      in_head_(!at_line_start) {}

void LevelRun::Add(std::string_view units) {
  std::uint32_t ends[kListedEnds];
  std::size_t p = 0;
  // A full list may leave ends unlisted, so listing resumes after the last one handled; a shorter
  // list means the piece is exhausted.
  for (std::size_t listed = kListedEnds; listed == kListedEnds;) {
    listed = ListLineEnds(encoding_, units.data() + p, units.size() - p, ends, kListedEnds);
    // The listed offsets count from here, while p moves on with each line.
    const std::size_t from = p;
    for (std::size_t k = 0; k < listed; ++k) {
      const std::size_t end = from + ends[k];
      const std::string_view line = units.substr(p, end - p);
      if (in_head_) {
        KeepPrefix(head_, line, encoding_);
        in_head_ = false;
      } else if (line_feeds_ < skipped_) {
        // Drops the start saved from an earlier piece, or it would be joined to the next line.
        open_.clear();
      } else if (!open_.empty()) {
        KeepPrefix(open_, line, encoding_);
        Count(line_feeds_, LevelOfPrefix(encoding_, open_));
        open_.clear();
      } else {
        // Read where it lies, the rest of the piece readable after it.
        Count(line_feeds_, LevelOfUnits(encoding_, line.data(), line.size(), units.size() - p));
      }
      ++line_feeds_;
      p = end + unit_;
    }
  }
  KeepPrefix(in_head_ ? head_ : open_, units.substr(p), encoding_);
}

void LevelRun::Count(std::uint64_t after, Level level) {
  ++tally_[static_cast<std::size_t>(level)];
  if (level >= Level::kWarn) marked_.push_back({after, level});
}

}  // namespace marvetta
