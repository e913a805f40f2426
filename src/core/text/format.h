// Count and time texts of the status bar: "1,234,567" and "0.250". The
// separators are the caller's (the windows pass the user's locale ones), so
// these are pure functions and independent of the C locale; safe from any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marvetta {

// `count` in decimal with `thousands_separator` between groups of three
// digits, counted from the right; no separator under 1000. Negative values
// get a leading "-".
std::string FormatCount(std::int64_t count, std::string_view thousands_separator);

// `seconds` with at least one digit before `decimal_separator` and exactly
// three after it, rounded to the nearest: 0.25 gives "0.250", 12.3456 gives
// "12.346".
std::string FormatSeconds(double seconds, std::string_view decimal_separator);

}  // namespace marvetta
