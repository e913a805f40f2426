// Conversions between UTF-8 and UTF-16, the two forms text takes in the
// program: the core and the files speak UTF-8 bytes, the windows UTF-16.
// Both are lenient: an ill-formed sequence becomes U+FFFD, never an error.
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace marvetta {

std::u16string Utf8ToUtf16(std::string_view text);

// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace marvetta
