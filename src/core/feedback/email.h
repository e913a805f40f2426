// The e-mail address check of the feedback window. An address passes when
// the Perl-compatible pattern
//   ^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$
// matches it: a local part of ASCII letters, digits and "_.+-", "@", a
// label of letters, digits and "-", a dot, then any letters, digits, "-" or
// "." ending in a letter or digit. The pattern is compiled without options
// (no case folding, no multi-line, no extended syntax, no UTF mode), so a
// letter outside ASCII never matches a class, and "$" also matches before a
// final line feed, as PCRE's "$" does; callers pass trimmed addresses.
//
// Pure function; safe from any thread.
#pragma once

#include <string_view>

namespace marvetta {

// `address` is UTF-8 and may hold NUL characters (they never match).
// Only a non-empty match counts, so the empty address is not valid.
bool IsValidEmail(std::string_view address);

}  // namespace marvetta
