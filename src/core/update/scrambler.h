// A reversible scrambler for a setting kept on disk (the stored download
// address), so that it is not plain text at a glance. It is not encryption.
//
// Scrambling XORs each UTF-8 byte with the high byte of a 16-bit state that
// starts at `key`; after each byte the state becomes
// (state + scrambled byte) * kScrambleMultiplier + kScrambleAddend, low 16
// bits. The result is two upper-case hex digits per byte. Feeding back the
// scrambled byte makes the two directions exact inverses for any constants.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marvetta {

inline constexpr std::uint16_t kScrambleMultiplier = 52845;
inline constexpr std::uint16_t kScrambleAddend = 22719;

// The key the settings store uses.
inline constexpr std::uint16_t kSettingsKey = 40127;

// Empty text gives empty text.
std::string ScrambleText(std::string_view text, std::uint16_t key);

// Hex digits in either case, read in pairs (an odd last digit is ignored).
// A pair that is not two hex digits gives the empty text. The bytes are
// decoded as UTF-8 (ill-formed sequences become U+FFFD).
std::string UnscrambleText(std::string_view text, std::uint16_t key);

}  // namespace marvetta
