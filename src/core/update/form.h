// HTML-form encoding of a post body, as the publisher's services read it.
// Each field line "name=value" is split at its first "=" (a line without
// one is all name, with an empty value); name and value are encoded apart:
// their UTF-8 bytes A-Z a-z 0-9 * - . _ stay as they are, a space becomes
// "+", every other byte "%XX" with upper-case hex digits. Pairs are joined
// with "&". The body is pure ASCII.
//
//   "os=Windows 10 (x)"  ->  "os=Windows+10+%28x%29"
//   "feedback=a=b"       ->  "feedback=a%3Db"
//
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvetta {

// One text (UTF-8 bytes) encoded by the rule above.
std::string FormEncode(std::string_view text);

// The whole body for the field lines, in their order.
std::string FormBody(const std::vector<std::string>& fields);

}  // namespace marvetta
