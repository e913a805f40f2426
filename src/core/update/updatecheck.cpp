/*
 * Builds the request lines of an update check, reads the reply by fixed line positions and judges
 * its version and message. Nothing here fails loudly: missing or malformed parts come out as empty
 * text, nullopt or false.
 */
#include "core/update/updatecheck.h"

#include <limits>

#include "core/update/taggedreply.h"

namespace marvetta {

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  // One past the maximum, 2147483648, so that the digits of -2147483648 get through; the same
  // digits without a minus are refused after the loop.
  const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested at each digit, so value stays far below the 64-bit limit however long the text is.
    if (value > limit) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::vector<std::string> CheckRequestFields(const CheckRequest& request) {
  return {
      "cmd=check",
      "appname=" + request.appCaption,
      "version=" + request.appVersion,
      "computername=" + request.computerName,
      "username=" + request.userName,
      "os=" + request.osDescription,
      "local=" + request.locale,
      "guid=" + request.machineGuid,
  };
}

CheckReply ReadCheckReply(std::string_view text) {
  const std::vector<std::string> lines = SplitReplyLines(text);
  auto value = [&](std::size_t line, std::string_view tag) {
    // A reply with too few lines reads as empty values.
    return line < lines.size() ? ExtractTagValue(lines[line], tag) : std::string();
  };
  CheckReply reply;
  const std::string result = value(3, "result");
  // The other fields are filled in even when this is false.
  reply.usable = result == "0" || result == "1";
  reply.version = value(0, "version");
  reply.url = value(1, "url");
  reply.important = value(5, "important");
  return reply;
}

bool IsMessageShown(std::string_view message) {
  for (unsigned char c : message) {
    // Unsigned, so the bytes of non-ASCII UTF-8 characters count as visible.
    if (c > 0x20) return true;
  }
  return false;
}

bool IsNewVersion(std::string_view serverVersion, std::string_view appVersion) {
  if (serverVersion == appVersion) return false;
  std::string digits;
  for (char c : serverVersion) {
    if (c != '.') digits += c;
  }
  // Only the fit matters, not the number: "2024.01.15.1234" becomes 202401151234, which is too
  // large, so it is not new.
  return ParseInt32(digits).has_value();
}

}  // namespace marvetta
