/*
 * Turns what the platform reports into a one-line system description. SystemVersionFacts chooses
 * the source: on Windows it copies the numbers and looks the name up in a table, elsewhere it
 * takes the name from the os-release text and parses the numbers out of the kernel release. Both
 * ways fill the same OSVersionFacts, so FormatOSDescription needs no platform check.
 */
#include "core/update/osdescription.h"

#include "core/update/taggedreply.h"

namespace marvetta {
namespace {

// The leading decimal number of `text` (0 when none), and the rest after it.
int TakeNumber(std::string_view& text) {
  int value = 0;
  std::size_t i = 0;
  // The cap is tested before each step, so the value ends at 999999999 at most and fits an int;
  // digits beyond that stay in `text`.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000) {
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  text.remove_prefix(i);
  return value;
}

}  // namespace

std::string FormatOSDescription(const OSVersionFacts& facts) {
  std::string text = facts.name;
  if (facts.servicePack != 0) text += " Service Pack " + std::to_string(facts.servicePack);
  text += " (Version " + std::to_string(facts.major) + "." + std::to_string(facts.minor) +
          ", Build " + std::to_string(facts.build) + ", " +
          (facts.sixtyFourBit ? "64-bit Edition" : "32-bit Edition") + ")";
  return text;
}

std::string WindowsVersionName(int major, int minor, bool server, bool x64, bool r2) {
  const int version = major * 10 + minor;
  // The combined key is unique only for a one-digit minor: 5.10 would give 60 and be taken for
  // 6.0.
  if (major > 10 || minor > 9) return "Windows";
  switch (version) {
    case 50:
      return "Windows 2000";
    case 51:
      return "Windows XP";
    case 52:
      // Version 5.2 is shared by x64 Windows XP and Server 2003, so the processor decides for a
      // non-server system.
      if (!server && x64) return "Windows XP";
      return r2 ? "Windows Server 2003 R2" : "Windows Server 2003";
    case 60:
      return server ? "Windows Server 2008" : "Windows Vista";
    case 61:
      return server ? "Windows Server 2008 R2" : "Windows 7";
    case 62:
      return server ? "Windows Server 2012" : "Windows 8";
    case 63:
      return server ? "Windows Server 2012 R2" : "Windows 8.1";
    case 100:
      return server ? "Windows Server 2016" : "Windows 10";
    default:
      return "Windows";
  }
}

std::string OsReleasePrettyName(std::string_view osRelease) {
  for (const std::string& line : SplitReplyLines(osRelease)) {
    std::string_view rest = line;
    if (!rest.starts_with("PRETTY_NAME=")) continue;
    rest.remove_prefix(12);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (rest.size() >= 2 && (rest.front() == '"' || rest.front() == '\'') &&
        rest.back() == rest.front()) {
      rest = rest.substr(1, rest.size() - 2);
    }
    return std::string(rest);
  }
  return {};
}

OSVersionFacts LinuxVersionFacts(std::string_view osRelease, std::string_view sysname,
                                 std::string_view release, std::string_view machine) {
  OSVersionFacts facts;
  facts.name = OsReleasePrettyName(osRelease);
  if (facts.name.empty()) facts.name = sysname.empty() ? "Linux" : std::string(sysname);
  // TakeNumber advances `release` past the digits, so each dot test sees what follows:
  // "6.1.0-18-amd64" gives 6, 1 and 0 and stops at the "-". A part that is missing stays 0.
  facts.major = TakeNumber(release);
  if (release.starts_with(".")) {
    release.remove_prefix(1);
    facts.minor = TakeNumber(release);
  }
  if (release.starts_with(".")) {
    release.remove_prefix(1);
    facts.build = TakeNumber(release);
  }
  // Matches names such as x86_64 and aarch64, but not i686.
  facts.sixtyFourBit = machine.find("64") != std::string_view::npos;
  return facts;
}

OSVersionFacts SystemVersionFacts(const platform::SystemFacts& facts) {
  if (!facts.windows)
    return LinuxVersionFacts(facts.osRelease, facts.sysname, facts.release, facts.machine);
  OSVersionFacts version;
  version.name = WindowsVersionName(facts.major, facts.minor, facts.server, facts.x64, facts.r2);
  version.major = facts.major;
  version.minor = facts.minor;
  version.build = facts.build;
  version.servicePack = facts.servicePack;
  version.sixtyFourBit = facts.x64;
  return version;
}

}  // namespace marvetta
