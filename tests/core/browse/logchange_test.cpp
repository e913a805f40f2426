// A log that changes while it is indexed: real files appended to,
// truncated, rewritten, renamed over and removed.
#include "core/browse/logchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"

namespace marvetta {
namespace {

namespace fs = std::filesystem;

std::string Lines(const char* prefix, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += prefix + std::to_string(i) + "\n";
  return bytes;
}

void Write(const fs::path& path, const std::string& bytes,
           std::ios::openmode mode = std::ios::trunc) {
  std::ofstream(path, std::ios::binary | std::ios::out | mode) << bytes;
}

LineIndex IndexFile(const fs::path& path) {
  platform::ReadOnlyFile file = OpenLogFile(path.string());
  return BuildLineIndex(file);
}

class LogChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("marvetta_logchange_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = dir_ / "app.log";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::u16string> Rows(const LineIndex& index, std::int64_t first, std::int64_t last) {
    return ReadRows(path_.string(), index, first, last);
  }

  fs::path dir_, path_;
};

struct ChangeCase {
  const char* name;
  std::string before;
  std::function<void(const fs::path& path)> change;
  LogChange expected;
};

class LogChangeKindTest : public LogChangeTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(LogChangeKindTest, EachChangeGetsItsAnswerAndTheRowsAreTheFilesLines) {
  const ChangeCase& c = GetParam();
  Write(path_, c.before);
  LineIndex index = IndexFile(path_);
  const LineIndex before = index;
  c.change(path_);

  EXPECT_EQ(RefreshLineIndex(path_.string(), index), c.expected);
  if (c.expected == LogChange::kGone) {
    EXPECT_EQ(index.line_count(), before.line_count());
    EXPECT_EQ(index.byte_count(), before.byte_count());
    return;
  }
  // The index now describes the file as a fresh pass would, and reads it.
  const LineIndex fresh = IndexFile(path_);
  EXPECT_EQ(index.line_count(), fresh.line_count());
  EXPECT_EQ(index.byte_count(), fresh.byte_count());
  EXPECT_EQ(index.checkpoints(), fresh.checkpoints());
  EXPECT_EQ(Rows(index, 0, fresh.line_count()), Rows(fresh, 0, fresh.line_count()));
  EXPECT_EQ(RefreshLineIndex(path_.string(), index), LogChange::kNone);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LogChangeKindTest,
    ::testing::Values(
        ChangeCase{"unchanged", Lines("line ", 3000), [](const fs::path&) {}, LogChange::kNone},
        ChangeCase{"appended_past_a_checkpoint", Lines("line ", 3000),
                   [](const fs::path& p) { Write(p, Lines("more ", 2000), std::ios::app); },
                   LogChange::kGrown},
        ChangeCase{"an_unfinished_last_line_finished", "a\nhalf",
                   [](const fs::path& p) { Write(p, " done\nnext", std::ios::app); },
                   LogChange::kGrown},
        ChangeCase{"an_empty_file_gets_lines", "",
                   [](const fs::path& p) { Write(p, "a\nb\n", std::ios::app); }, LogChange::kGrown},
        ChangeCase{"copied_then_truncated", Lines("old ", 3000),
                   [](const fs::path& p) { Write(p, "new 0\n"); }, LogChange::kRewritten},
        ChangeCase{"truncated_then_refilled_longer", Lines("old ", 3000),
                   [](const fs::path& p) { Write(p, Lines("new line number ", 3000)); },
                   LogChange::kRewritten},
        ChangeCase{"rotated_by_rename", Lines("old ", 3000),
                   [](const fs::path& p) {
                     fs::rename(p, fs::path(p) += ".1");
                     Write(p, Lines("old ", 3000) + "after rotation\n");
                   },
                   LogChange::kRewritten},
        ChangeCase{"removed", Lines("old ", 10), [](const fs::path& p) { fs::remove(p); },
                   LogChange::kGone},
        ChangeCase{"a_folder_in_its_place", Lines("old ", 10),
                   [](const fs::path& p) {
                     fs::remove(p);
                     fs::create_directory(p);
                   },
                   LogChange::kGone}),
    [](const auto& info) { return std::string(info.param.name); });

// The review's case: 5,000 lines "old line N" rewritten as 5,000 lines
// "NEWN"; row 3000 must never show another line than line 3000.
TEST_F(LogChangeTest, ARewrittenFileNeverShowsARowUnderAnotherNumber) {
  Write(path_, Lines("old line ", 5000));
  LineIndex index = IndexFile(path_);
  EXPECT_EQ(Rows(index, 3000, 3000), std::vector<std::u16string>{u"old line 3000"});
  Write(path_, Lines("NEW", 5000));

  // Before the index is made again the old one is refused...
  EXPECT_THROW(Rows(index, 3000, 3000), IndexOutdated);
  // ...and once it is, row 3000 is line 3000.
  EXPECT_EQ(RefreshLineIndex(path_.string(), index), LogChange::kRewritten);
  EXPECT_EQ(Rows(index, 3000, 3000), std::vector<std::u16string>{u"NEW3000"});
}

TEST_F(LogChangeTest, AnotherFileAtThePathIsRefusedBeforeItIsIndexed) {
  Write(path_, Lines("old ", 100));
  const LineIndex index = IndexFile(path_);
  fs::rename(path_, fs::path(path_) += ".1");
  Write(path_, Lines("new ", 200));
  EXPECT_THROW(Rows(index, 50, 50), IndexOutdated);
}

TEST_F(LogChangeTest, AFileThatComesBackIsPickedUpAgain) {
  Write(path_, Lines("first ", 10));
  LineIndex index = IndexFile(path_);
  fs::remove(path_);
  EXPECT_EQ(RefreshLineIndex(path_.string(), index), LogChange::kGone);
  EXPECT_EQ(index.line_count(), 11);
  Write(path_, Lines("second ", 3));
  EXPECT_EQ(RefreshLineIndex(path_.string(), index), LogChange::kRewritten);
  EXPECT_EQ(Rows(index, 0, 9),
            (std::vector<std::u16string>{u"second 0", u"second 1", u"second 2", u""}));
}

}  // namespace
}  // namespace marvetta
