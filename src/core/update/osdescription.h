// The operating-system description sent with the update check:
//   "<name> (Version <major>.<minor>, Build <build>, <edition>)"
//   "<name> Service Pack <n> (Version <major>.<minor>, Build <build>, <edition>)"
// the second when a service pack other than 0 is reported. The edition is
// "64-bit Edition" or "32-bit Edition".
//
// On Linux the name is PRETTY_NAME of /etc/os-release (or the kernel's name)
// and the numbers come from the kernel release ("6.1.0-18-amd64" gives
// Version 6.1, Build 0). On Windows the name comes from the naming table in
// WindowsVersionName.
//
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace marvetta {

struct OSVersionFacts {
  std::string name;
  int major = 0;
  int minor = 0;
  int build = 0;
  int servicePack = 0;
  bool sixtyFourBit = false;
};

std::string FormatOSDescription(const OSVersionFacts& facts);

// Windows' product name for a version, "Windows" when the table has none.
// `server`: the system reports itself as a server. `x64`: the native
// processor is x64. `r2`: the system reports the Server 2003 R2 marker.
std::string WindowsVersionName(int major, int minor, bool server, bool x64, bool r2);

// The unquoted PRETTY_NAME value of an os-release file's text, or empty.
std::string OsReleasePrettyName(std::string_view osRelease);

// Linux facts: `osRelease` the text of /etc/os-release, then uname's
// system name, release and machine.
OSVersionFacts LinuxVersionFacts(std::string_view osRelease, std::string_view sysname,
                                 std::string_view release, std::string_view machine);

// The version facts of this system, from what the platform read.
OSVersionFacts SystemVersionFacts(const platform::SystemFacts& facts);

}  // namespace marvetta
