// A log's rotated siblings, found by their names in its folder: which
// names belong to the set, and in which order (oldest first, the log last).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/source/rotation.h"

namespace marvetta {
namespace {

// Runs RotatedSet against real files: each table row names the files to create, the one to open
// and the names expected back. The parameterised test makes a fresh folder for its row, fills it,
// compares full paths in order and then removes the folder. Rows share no state, so a new naming
// scheme needs only a new row. A separate test covers a folder that does not exist.
struct RotationCase {
  const char* name;
  std::vector<std::string> folder;  // the files in it
  // May itself be a rotated file: opening syslog.2.gz must give the same set as opening syslog.
  std::string opened;
  std::vector<std::string> set;  // RotatedSet(opened), by name
};

// GoogleTest finds this by argument-dependent lookup, so a failing row is reported by its name.
void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }

class RotationTable : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationTable, FindsTheSetOldestFirst) {
  const RotationCase& c = GetParam();
  // The random number keeps runs that share the temporary directory from seeing each other's
  // files, which would change the set found.
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) /
      ("marvetta-rotation-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of each statement, so every file is on disk before the
  // folder is searched.
  for (const std::string& name : c.folder) std::ofstream(folder / name) << "x\n";
  std::vector<std::string> expected;
  for (const std::string& name : c.set) expected.push_back((folder / name).string());
  // EXPECT rather than ASSERT, so that a mismatch still reaches the removal below.
  EXPECT_EQ(RotatedSet((folder / c.opened).string()), expected);
  std::filesystem::remove_all(folder);
}

// Numbers are compared by value: 10, 3, 2, 1 is oldest first, where descending text order would
// give 3, 2, 10, 1. Seven digits, as in syslog.1234567, count as neither number nor date, while
// the eight of 20261215 make a date.
INSTANTIATE_TEST_SUITE_P(
    Names, RotationTable,
    ::testing::Values(
        RotationCase{"numbered ones, the newest left plain, the highest number oldest",
                     {"syslog", "syslog.1", "syslog.2.gz", "syslog.10.gz", "syslog.3.gz"},
                     "syslog",
                     {"syslog.10.gz", "syslog.3.gz", "syslog.2.gz", "syslog.1", "syslog"}},
        RotationCase{"names that only look alike are left out",
                     {"syslog", "syslog.1", "syslog.bak", "syslogd.1", "syslog.1.tmp",
                      "syslog.gz", "syslog.a1", "other.1", "syslog.1234567"},
                     "syslog",
                     {"syslog.1", "syslog"}},
        RotationCase{"dated ones, the earliest first, each compressed its own way",
                     {"messages", "messages-20261215", "messages-20261213.gz",
                      "messages-20261214.xz", "messages-20261212.zst", "messages-20261211.bz2"},
                     "messages",
                     {"messages-20261211.bz2", "messages-20261212.zst", "messages-20261213.gz",
                      "messages-20261214.xz", "messages-20261215", "messages"}},
        RotationCase{"dates with hours and parted dates",
                     {"app.log", "app.log.2026-12-15", "app.log.2026-12-14_23-00-00",
                      "app.log-2026121410"},
                     "app.log",
                     {"app.log-2026121410", "app.log.2026-12-14_23-00-00", "app.log.2026-12-15",
                      "app.log"}},
        RotationCase{"the mark before the log's own extension",
                     {"app.log", "app.1.log", "app.2.log.gz", "app-20261215.log.gz"},
                     "app.log",
                     {"app-20261215.log.gz", "app.2.log.gz", "app.1.log", "app.log"}},
        RotationCase{"dated ones before numbered ones",
                     {"kern.log", "kern.log.1", "kern.log-20261201.gz"},
                     "kern.log",
                     {"kern.log-20261201.gz", "kern.log.1", "kern.log"}},
        RotationCase{"a rotated file opened stands for its log",
                     {"syslog", "syslog.1", "syslog.2.gz"},
                     "syslog.2.gz",
                     {"syslog.2.gz", "syslog.1", "syslog"}},
        RotationCase{"a log without siblings is its own set",
                     {"lonely.log", "other.log.1"},
                     "lonely.log",
                     {"lonely.log"}}));

TEST(Rotation, AFolderThatCannotBeReadGivesThePathAlone) {
  EXPECT_EQ(RotatedSet("/no/such/folder/syslog"), std::vector<std::string>{"/no/such/folder/syslog"});
}

}  // namespace
}  // namespace marvetta
