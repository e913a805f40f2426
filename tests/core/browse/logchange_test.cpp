// A log that changes while it is indexed: real files appended to,
// truncated, rewritten, renamed over and removed.
#include "core/browse/logchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

// Lines of one width: "<prefix>00000" and on, each line as long as the last.
std::string FixedLines(const char* prefix, int first, int count) {
  std::string bytes;
  for (int i = first; i < first + count; ++i) {
    const std::string number = std::to_string(i);
    bytes += prefix + std::string(5 - number.size(), '0') + number + "\n";
  }
  return bytes;
}

// `cp` of a file holding `bytes` over `path`, as cp does it: the same file,
// truncated and written anew (MinGW's copy_file cannot overwrite).
void CopyOver(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes `bytes` over the file's own from `offset` on, without truncating.
void WriteInPlace(const fs::path& path, std::uint64_t offset, const std::string& bytes) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file << bytes;
}

// A later write, as the clock shows it: a test writes faster than a file
// system's clock may tick.
void MarkWrittenLater(const fs::path& path) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
}

// 3,000 lines "line N" with a line feed put into line 1,499 in place of a
// digit: the same size, the same first and last bytes, every old line
// feed where it was, but one line more, so that the line at the offset of
// checkpoint 2,048 is line 2,049.
std::string OneLineFeedAdded() {
  std::string bytes = Lines("line ", 3000);
  const std::size_t at = bytes.find("line 1499\n");
  bytes.replace(at, 10, "li\nne 149\n");
  return bytes;
}

LineIndex IndexFile(const fs::path& path, std::optional<LineEncoding> encoding = std::nullopt) {
  platform::ReadOnlyFile file = OpenLogFile(path.string());
  IndexOptions options;
  options.encoding = encoding;
  return BuildLineIndex(file, options);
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
  // How the rows were being read; none: as the file's mark says.
  std::optional<LineEncoding> shown_as = std::nullopt;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class LogChangeKindTest : public LogChangeTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(LogChangeKindTest, EachChangeGetsItsAnswerAndTheRowsAreTheFilesLines) {
  const ChangeCase& c = GetParam();
  Write(path_, c.before);
  LineIndex index = IndexFile(path_, c.shown_as);
  const LineIndex before = index;
  c.change(path_);

  EXPECT_EQ(RefreshLineIndex(path_.string(), index), c.expected);
  if (c.expected == LogChange::kGone) {
    EXPECT_EQ(index.line_count(), before.line_count());
    EXPECT_EQ(index.byte_count(), before.byte_count());
    return;
  }
  // The index now describes the file as a fresh pass in the same encoding
  // would, and reads the rows a fresh open reads.
  const LineIndex fresh = IndexFile(path_, c.shown_as);
  EXPECT_EQ(index.encoding(), fresh.encoding());
  EXPECT_EQ(index.line_count(), fresh.line_count());
  EXPECT_EQ(index.byte_count(), fresh.byte_count());
  EXPECT_EQ(index.checkpoints(), fresh.checkpoints());
  EXPECT_EQ(Rows(index, 0, fresh.line_count()), Rows(fresh, 0, fresh.line_count()));
  EXPECT_EQ(RefreshLineIndex(path_.string(), index), LogChange::kNone);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LogChangeKindTest,
                         ::testing::Values(
                             ChangeCase{"unchanged", Lines("line ", 3000), [](const fs::path&) {},
                                        LogChange::kNone},
                             ChangeCase{"appended_past_a_checkpoint", Lines("line ", 3000),
                                        [](const fs::path& p) {
                                          Write(p, Lines("more ", 2000), std::ios::app);
                                        },
                                        LogChange::kGrown},
                             ChangeCase{
                                 "an_unfinished_last_line_finished", "a\nhalf",
                                 [](const fs::path& p) { Write(p, " done\nnext", std::ios::app); },
                                 LogChange::kGrown},
                             ChangeCase{
                                 "an_empty_file_gets_lines", "",
                                 [](const fs::path& p) { Write(p, "a\nb\n", std::ios::app); },
                                 LogChange::kGrown},
                             ChangeCase{"copied_then_truncated", Lines("old ", 3000),
                                        [](const fs::path& p) { Write(p, "new 0\n"); },
                                        LogChange::kRewritten},
                             // The trial's case: 30 lines shown, a different 45-line file copied
                             // over them once showed "Lines: 55".
                             ChangeCase{"copied_over_by_a_larger_file", Lines("old ", 30),
                                        [](const fs::path& p) {
                                          CopyOver(p, Lines("a different line ", 45));
                                        },
                                        LogChange::kRewritten},
                             // Lines of one width keep every line feed where it was.
                             ChangeCase{"copied_over_by_a_larger_file_of_lines_of_one_width",
                                        FixedLines("old ", 0, 5000),
                                        [](const fs::path& p) {
                                          CopyOver(p, FixedLines("new ", 0, 6000));
                                        },
                                        LogChange::kRewritten},
                             ChangeCase{"copied_over_by_a_smaller_file", Lines("old ", 3000),
                                        [](const fs::path& p) { CopyOver(p, Lines("new ", 20)); },
                                        LogChange::kRewritten},
                             ChangeCase{"rewritten_in_place_at_the_same_size",
                                        FixedLines("old ", 0, 5000),
                                        [](const fs::path& p) {
                                          WriteInPlace(p, 0, FixedLines("new ", 0, 5000));
                                        },
                                        LogChange::kRewritten},
                             // Its first and last bytes are as they were: the time of the write
                             // tells it.
                             ChangeCase{"rewritten_in_place_at_the_same_size_in_its_middle_only",
                                        Lines("line ", 3000),
                                        [](const fs::path& p) {
                                          WriteInPlace(p, 0, OneLineFeedAdded());
                                          MarkWrittenLater(p);
                                        },
                                        LogChange::kRewritten},
                             // Only its first line differs from what was counted.
        ChangeCase{"its_first_line_rewritten_and_lines_appended", FixedLines("line ", 0, 3000),
                   [](const fs::path& p) {
                     Write(p, FixedLines("LINE ", 0, 1) + FixedLines("line ", 1, 3999));
                   },
                   LogChange::kRewritten},
        // The first lines are as they were, and every line feed counted.
                             ChangeCase{"truncated_and_grown_larger_within_one_look_from_the_same_"
                                        "first_lines",
                                        FixedLines("line ", 0, 3000),
                                        [](const fs::path& p) {
                                          Write(p, FixedLines("line ", 0, 1000) +
                                                       FixedLines("LINE ", 1000, 4000));
                                        },
                                        LogChange::kRewritten},
                             ChangeCase{"removed_and_created_again_larger", Lines("old ", 3000),
                                        [](const fs::path& p) {
                                          fs::remove(p);
                                          Write(p, Lines("created again ", 3000));
                                        },
                                        LogChange::kRewritten},
                             ChangeCase{"truncated_then_refilled_longer", Lines("old ", 3000),
                                        [](const fs::path& p) {
                                          Write(p, Lines("new line number ", 3000));
                                        },
                                        LogChange::kRewritten},
                             ChangeCase{"rotated_by_rename", Lines("old ", 3000),
                                        [](const fs::path& p) {
                                          fs::rename(p, fs::path(p) += ".1");
                                          Write(p, Lines("old ", 3000) + "after rotation\n");
                                        },
                                        LogChange::kRewritten},
                             // Only which file it is tells this one: the same size, the same
                             // first and last bytes, the same time of the last write.
                             ChangeCase{"replaced_by_another_file_of_the_same_size",
                                        Lines("line ", 3000),
                                        [](const fs::path& p) {
                                          const auto written = fs::last_write_time(p);
                                          fs::rename(p, fs::path(p) += ".1");
                                          Write(p, OneLineFeedAdded());
                                          fs::last_write_time(p, written);
                                        },
                                        LogChange::kRewritten},
                             // Shown as bytes ("Default") though it has a UTF-16 mark: counted
                             // again as bytes.
                             ChangeCase{"a_file_shown_as_bytes_despite_its_mark_rewritten",
                                        std::string("\xFF\xFEo\0l\0d\0\n\0", 10),
                                        [](const fs::path& p) {
                                          CopyOver(p,
                                                   std::string("\xFF\xFEn\0e\0w\0\n\0a\0\n\0", 14));
                                        },
                                        LogChange::kRewritten, LineEncoding::kBytes},
                             ChangeCase{"removed", Lines("old ", 10),
                                        [](const fs::path& p) { fs::remove(p); }, LogChange::kGone},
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

// Bytes written after the look took the file's status are left to the next
// look: the time of the last write in that status dates every byte counted.
TEST_F(LogChangeTest, ALookCountsOnlyTheBytesItsStatusSaw) {
  const std::string bytes = "a\nb\nc\nd\n";
  const ReadAtFunction read = [&bytes](std::uint64_t offset, void* buffer, std::size_t size) {
    if (offset >= bytes.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    return n;
  };
  LineIndex index;
  const platform::FileStatus status{{1, 2}, 4, 1000};
  EXPECT_EQ(RefreshLineIndex(read, status, index), LogChange::kRewritten);
  EXPECT_EQ(index.byte_count(), 4u);
  EXPECT_EQ(index.line_count(), 3);
  EXPECT_EQ(index.modified(), 1000);
  const platform::FileStatus later{{1, 2}, 8, 2000};
  EXPECT_EQ(RefreshLineIndex(read, later, index), LogChange::kGrown);
  EXPECT_EQ(index.line_count(), 5);
  EXPECT_EQ(index.modified(), 2000);
  EXPECT_EQ(RefreshLineIndex(read, later, index), LogChange::kNone);
}

// A rewrite that no look can tell (in place, at the same size, between the
// first and last few KiB, within one tick of the clock) is told by a row
// read from a checkpoint whose line feed is gone; counted again, the rows
// are those of a fresh open.
TEST_F(LogChangeTest, ARecountAfterAnOutdatedReadGivesTheRowsOfAFreshOpen) {
  const std::string before = Lines("line ", 5000);  // checkpoints at 2,048 and 4,096
  Write(path_, before);
  LineIndex index = IndexFile(path_);
  ASSERT_EQ(index.CheckpointBefore(2048).line, 2048);
  std::string after = before;
  after[after.find("line 2048\n") - 1] = ' ';   // lines 2047 and 2048 joined
  after[after.find("line 1000\n") + 4] = '\n';  // line 1000 split
  const auto written = fs::last_write_time(path_);
  WriteInPlace(path_, 0, after);
  fs::last_write_time(path_, written);

  EXPECT_THROW(Rows(index, 2048, 2050), IndexOutdated);
  EXPECT_EQ(RecountLineIndex(path_.string(), index), LogChange::kRewritten);
  const LineIndex fresh = IndexFile(path_);
  EXPECT_EQ(index.checkpoints(), fresh.checkpoints());
  EXPECT_EQ(Rows(index, 0, fresh.line_count()), Rows(fresh, 0, fresh.line_count()));
  EXPECT_EQ(Rows(index, 2048, 2048), std::vector<std::u16string>{u"line 2047 line 2048"});
  EXPECT_EQ(RefreshLineIndex(path_.string(), index), LogChange::kNone);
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
