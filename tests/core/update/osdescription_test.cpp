/*
 * Checks how facts about the operating system become one line of text. Windows version numbers go
 * through a naming table, while on Linux the name comes from the os-release text and the numbers
 * from the kernel release. SystemVersionFacts chooses between the two ways, and
 * FormatOSDescription writes the resulting facts as a sentence.
 */
#include "core/update/osdescription.h"

#include <gtest/gtest.h>

namespace marvetta {
namespace {

TEST(FormatOSDescriptionTest, FillsTheTemplates) {
  // The values are given in member order: name, major, minor, build, service pack, 64-bit. A
  // service pack of 0 is left out of the text, as the second case with 3 shows by contrast.
  EXPECT_EQ(FormatOSDescription({"Windows 10", 10, 0, 19041, 0, true}),
            "Windows 10 (Version 10.0, Build 19041, 64-bit Edition)");
  EXPECT_EQ(FormatOSDescription({"Windows XP", 5, 1, 2600, 3, false}),
            "Windows XP Service Pack 3 (Version 5.1, Build 2600, 32-bit Edition)");
}

struct NameCase {
  int major, minor;
  bool server, x64, r2;
  const char* name;
};

TEST(WindowsVersionNameTest, FollowsTheNamingTable) {
  // The version numbers alone do not settle the name. For 5.2 without the server flag, x64 decides
  // between Windows XP and Windows Server 2003, and from 6.0 on the server flag picks the other
  // name. Both numbers must match a known pair, so 6.4, 10.1 and 1.10 fall back to plain
  // "Windows".
  const NameCase cases[] = {
      {5, 0, false, false, false, "Windows 2000"},
      {5, 0, true, false, false, "Windows 2000"},
      {5, 1, false, false, false, "Windows XP"},
      {5, 1, true, true, false, "Windows XP"},
      {5, 2, false, true, false, "Windows XP"},  // XP x64
      {5, 2, false, false, false, "Windows Server 2003"},
      {5, 2, true, true, false, "Windows Server 2003"},
      {5, 2, true, false, true, "Windows Server 2003 R2"},
      {6, 0, false, false, false, "Windows Vista"},
      {6, 0, true, false, false, "Windows Server 2008"},
      {6, 1, false, false, false, "Windows 7"},
      {6, 1, true, false, false, "Windows Server 2008 R2"},
      {6, 2, false, false, false, "Windows 8"},
      {6, 2, true, false, false, "Windows Server 2012"},
      {6, 3, false, false, false, "Windows 8.1"},
      {6, 3, true, false, false, "Windows Server 2012 R2"},
      {10, 0, false, true, false, "Windows 10"},
      {10, 0, true, true, false, "Windows Server 2016"},
      {4, 0, false, false, false, "Windows"},
      {6, 4, false, false, false, "Windows"},
      {11, 0, false, false, false, "Windows"},
      {10, 1, false, false, false, "Windows"},
      {1, 10, false, false, false, "Windows"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(WindowsVersionName(c.major, c.minor, c.server, c.x64, c.r2), c.name)
        << c.major << "." << c.minor << " server=" << c.server;
  }
}

TEST(OsReleasePrettyNameTest, ReadsTheQuotedOrBareValue) {
  EXPECT_EQ(OsReleasePrettyName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                                "(bookworm)\"\nID=debian\n"),
            "Debian GNU/Linux 12 (bookworm)");
  // Either kind of quote is stripped, and a last line without a newline still counts.
  EXPECT_EQ(OsReleasePrettyName("PRETTY_NAME='Alpine v3'"), "Alpine v3");
  EXPECT_EQ(OsReleasePrettyName("PRETTY_NAME=Arch"), "Arch");
  // The key has to begin its line: neither NAME nor a commented-out PRETTY_NAME matches, and the
  // result is empty, which lets the caller choose another name.
  EXPECT_EQ(OsReleasePrettyName("NAME=x\n#PRETTY_NAME=y\n"), "");
  EXPECT_EQ(OsReleasePrettyName(""), "");
}

TEST(LinuxVersionFactsTest, TakesNumbersFromTheKernelRelease) {
  // The arguments are the os-release text, system name, kernel release and machine. From
  // "6.1.0-18-amd64" come 6, 1 and build 0, with the rest of the release ignored.
  const OSVersionFacts facts =
      LinuxVersionFacts("PRETTY_NAME=\"Debian GNU/Linux 12\"", "Linux", "6.1.0-18-amd64", "x86_64");
  EXPECT_EQ(FormatOSDescription(facts),
            "Debian GNU/Linux 12 (Version 6.1, Build 0, 64-bit Edition)");
  // Without a pretty name the system name is used; the '+' ends the build number, and armv7l
  // counts as 32-bit.
  EXPECT_EQ(FormatOSDescription(LinuxVersionFacts("", "Linux", "5.15.133+", "armv7l")),
            "Linux (Version 5.15, Build 133, 32-bit Edition)");
  // With no names at all "Linux" is the last resort, and a release without numbers gives zeros
  // instead of an error.
  EXPECT_EQ(FormatOSDescription(LinuxVersionFacts("", "", "weird", "aarch64")),
            "Linux (Version 0.0, Build 0, 64-bit Edition)");
}

}  // namespace
}  // namespace marvetta

namespace marvetta {
namespace {

TEST(SystemVersionFactsTest, WindowsFactsGoThroughTheNamingTable) {
  platform::SystemFacts facts;
  // This flag sends the facts to the Windows table. The server flag stays at its default, which
  // the comparison below expects to mean a client system.
  facts.windows = true;
  facts.major = 10;
  facts.minor = 0;
  facts.build = 19045;
  facts.x64 = true;
  OSVersionFacts version = SystemVersionFacts(facts);
  EXPECT_EQ(version.name, WindowsVersionName(10, 0, false, true, false));
  EXPECT_EQ(version.build, 19045);
  EXPECT_TRUE(version.sixtyFourBit);
}

TEST(SystemVersionFactsTest, PosixFactsGoThroughOsRelease) {
  // The Windows flag is left at its default here, so the Posix strings are what counts.
  platform::SystemFacts facts;
  facts.osRelease = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
  facts.sysname = "Linux";
  facts.release = "6.1.0-18-amd64";
  facts.machine = "x86_64";
  OSVersionFacts version = SystemVersionFacts(facts);
  EXPECT_EQ(version.name, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(version.major, 6);
  EXPECT_EQ(version.minor, 1);
  EXPECT_TRUE(version.sixtyFourBit);
}

}  // namespace
}  // namespace marvetta
