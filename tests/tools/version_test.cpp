// The package's files that name the version name the one the programs
// are built with, so that a new version is not left half told.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tool_usage.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(std::string(MARVETTA_SOURCE_DIR) + "/" + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where `file` names the version: right after the first `before` (the
// newest entry of a changelog or a list of releases comes first).
struct Naming {
  const char* file;
  std::string before;
  std::string after;
};

class VersionNamedIn : public ::testing::TestWithParam<Naming> {};

TEST_P(VersionNamedIn, IsTheToolsVersion) {
  const std::string said = Tool("--version").out;
  ASSERT_TRUE(said.starts_with("marvetta-tool "));
  const std::string version = said.substr(14, said.find('\n') - 14);
  const Naming& naming = GetParam();
  const std::string text = Read(naming.file);
  const std::size_t at = text.find(naming.before);
  ASSERT_NE(at, std::string::npos) << naming.file;
  EXPECT_EQ(text.substr(at + naming.before.size(), version.size() + naming.after.size()),
            version + naming.after)
      << naming.file << " does not name " << version;
}

INSTANTIATE_TEST_SUITE_P(
    PackageFiles, VersionNamedIn,
    ::testing::Values(Naming{"resources/debian/changelog", "marvetta (", ")"},
                      Naming{"resources/man/marvetta.1", "\"Marvetta ", "\""},
                      Naming{"resources/man/marvetta-tool.1", "\"Marvetta ", "\""},
                      Naming{"resources/marvetta.metainfo.xml", "<release version=\"", "\""}));

}  // namespace
