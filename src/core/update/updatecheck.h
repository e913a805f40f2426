// The update check's logic without windows or network: the request it
// sends, how it reads the service's reply and how it decides that a new
// version is to be announced. The check thread (app/check.h) strings these
// together with the settings store and the form post.
//
// The reply is tagged lines (taggedreply.h), addressed by number from 0:
//   0 <version>...</version>     the newest version's text
//   1 <url>...</url>             where to download it
//   3 <result>0|1</result>       the reply is usable only with "0" or "1"
//   5 <important>...</important> a message for the user, shown when not blank
// Other lines are not read.
//
// Pure functions over UTF-8 text; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvetta {

// Decimal digits with an optional leading sign that fit a 32-bit signed
// integer; anything else (empty, spaces, letters, overflow) is nullopt.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// The facts the request describes, each already in its final text.
struct CheckRequest {
  std::string appCaption;  // "QUILLON - Marvetta"
  std::string appVersion;  // "2.2"
  std::string computerName;
  std::string userName;
  std::string osDescription;
  std::string locale;       // "en-US", or empty
  std::string machineGuid;  // empty when the machine has none
};

// The field lines in wire order: cmd=check, appname, version, computername,
// username, os, local, guid.
std::vector<std::string> CheckRequestFields(const CheckRequest& request);

struct CheckReply {
  bool usable = false;    // line 3 holds result "0" or "1"
  std::string version;    // line 0's version value, or empty
  std::string url;        // line 1's url value, or empty
  std::string important;  // line 5's important value as received, or empty
};

CheckReply ReadCheckReply(std::string_view text);

// True when the message has something left after trimming every character
// at or below U+0020 from both ends.
bool IsMessageShown(std::string_view message);

// True when the server's version text differs from the running one and,
// with every "." removed, is a 32-bit decimal number ("2.2.0" against "2.2"
// is new; so is "2.1"; "2.3b" and "" are not). The comparison is by text.
bool IsNewVersion(std::string_view serverVersion, std::string_view appVersion);

}  // namespace marvetta
