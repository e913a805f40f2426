// Vectorised scans over raw file data, the building blocks of the fast
// search: finding line breaks, checking that bytes are well-formed UTF-8,
// and finding a needle with or without folding the ASCII capitals.
//
// The scans work on "lanes": bytes (std::uint8_t), or 16-bit code units
// (char16_t) exactly as they lie in the file: for big-endian UTF-16 on this
// little-endian machine a lane holds the unit with its bytes swapped, and the
// caller says so. Lanes are never read beyond the range given.
//
// Each scan runs the widest kernel the processor has, chosen once per
// process (AVX2 on x86-64, else portable code); `Kernel` forces one so that
// tests can prove both (kAvx2 only where Avx2Available()). Functions are pure and finders immutable
// after construction: safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace marvetta::scan {

enum class Kernel { kBest, kPortable, kAvx2 };

// True when this processor runs the AVX2 kernels.
bool Avx2Available();

// The first lane equal to `lf` or `cr` in [begin, end), or end.
template <typename Lane>
const Lane* FindBreak(const Lane* begin, const Lane* end, Lane lf, Lane cr,
                      Kernel kernel = Kernel::kBest);

// The last lane equal to `lf` or `cr` in [begin, end), or nullptr.
template <typename Lane>
const Lane* FindLastBreak(const Lane* begin, const Lane* end, Lane lf, Lane cr,
                          Kernel kernel = Kernel::kBest);

// True when [begin, end) is well-formed UTF-8 (Unicode table 3-7: no
// overlong form, no encoded surrogate, nothing above U+10FFFF, no sequence
// cut short by `end`).
bool IsWellFormedUtf8(const std::uint8_t* begin, const std::uint8_t* end,
                      Kernel kernel = Kernel::kBest);

// True when every byte of [begin, end) is below 0x80.
bool IsAscii(const std::uint8_t* begin, const std::uint8_t* end);

// Finds a fixed, non-empty sequence of lanes. With `fold`, lanes that are
// the ASCII capitals "A" to "Z" match their small letters and the other way
// round, and nothing else is folded. `swapped` says that lanes hold 16-bit
// units with their bytes swapped; the needle is given as plain units.
template <typename Lane>
class Finder {
 public:
  Finder(std::span<const Lane> needle, bool fold, bool swapped = false,
         Kernel kernel = Kernel::kBest);

  // The first occurrence starting in [begin, end) and ending by `end`, or
  // nullptr.
  const Lane* Find(const Lane* begin, const Lane* end) const;

  std::size_t size() const { return needle_.size(); }

 private:
  // One needle position tested by the vector filter before a full compare.
  struct Probe {
    std::size_t offset;
    Lane or_mask;  // sets the bit that tells a capital from a small letter
    Lane value;    // the lane with that bit set
  };

  bool MatchesAt(const Lane* at) const;
  const Lane* FindPortable(const Lane* begin, const Lane* end) const;
  const Lane* FindAvx2(const Lane* begin, const Lane* end) const;

  std::vector<Lane> needle_;  // in lane form, folded to small letters when `fold_`
  bool fold_;
  bool swapped_;
  bool avx2_;
  Probe probes_[3];
  int probe_count_ = 0;
};

}  // namespace marvetta::scan
