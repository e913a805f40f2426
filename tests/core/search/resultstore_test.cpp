#include "core/search/resultstore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>

#include "core/search/resultsfile.h"
#include "platform/platform.h"

namespace marvetta {
namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ResultStore, KeepsLinesInOrderAcrossChunkEdges) {
  ResultStore store;
  const std::size_t chunk = ResultStore::kChunkSize;
  // A line that just fills what is left of the first chunk, one that starts
  // the next chunk, one longer than a chunk, empty lines between them.
  const std::string a(chunk - 10, 'a');
  const std::string b(5, 'b');
  const std::string c(11, 'c');  // does not fit after a and b: next chunk
  const std::string d(chunk + 7, 'd');
  const std::string e = "tail";
  store.append_utf8(a, 0);
  store.append_utf8(b, 1);
  store.append_utf8("", 1);
  store.append_utf8(c, 5);
  store.append_utf8(d, 8);
  store.append_utf8("", 9);
  store.append_utf8(e, std::int64_t{1} << 40);
  ASSERT_EQ(store.size(), 7u);
  const std::int64_t numbers[] = {0, 1, 1, 5, 8, 9, std::int64_t{1} << 40};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(store.file_line(i), numbers[i]) << "line " << i;
  EXPECT_EQ(store.line(0), a);
  EXPECT_EQ(store.line(1), b);
  EXPECT_EQ(store.line(2), "");
  EXPECT_EQ(store.line(3), c);
  EXPECT_EQ(store.line(4), d);
  EXPECT_EQ(store.line(5), "");
  EXPECT_EQ(store.line(6), e);
  EXPECT_EQ(store.text_bytes(), a.size() + b.size() + c.size() + d.size() + e.size());
}

TEST(ResultStore, ViewsStayValidWhileLinesAreAdded) {
  ResultStore store;
  store.append_utf8("first", 0);
  const std::string_view first = store.line(0);
  for (int i = 0; i < 3000; ++i) store.append_utf8(std::string(2000, 'x'), 0);
  EXPECT_EQ(first, "first");
  EXPECT_EQ(store.line(0).data(), first.data());
}

TEST(ResultStore, GivesBackTheCodeUnitsAppended) {
  ResultStore store;
  const std::u16string line(u"é\xD800€\U0001F600", 5);
  store.append(line, 0);
  store.append(u"", 0);
  EXPECT_EQ(store.line_utf16(0), line);
  EXPECT_EQ(store.line(0), "\xC3\xA9\xED\xA0\x80\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(store.line_utf16(1), u"");
}

TEST(ResultStore, ClearAndMoveLeaveAnEmptyStore) {
  ResultStore store;
  store.append(u"x", 0);
  ResultStore moved = std::move(store);
  EXPECT_EQ(moved.size(), 1u);
  moved.clear();
  EXPECT_EQ(moved.size(), 0u);
  moved.append(u"again", 3);
  EXPECT_EQ(moved.line(0), "again");
  EXPECT_EQ(moved.file_line(0), 3);
}

class SavedResults : public ::testing::Test {
 protected:
  std::string path_ = (std::filesystem::path(::testing::TempDir()) /
                       ("marvetta-results-" + std::to_string(::getpid()) + ".txt"))
                          .string();
  void TearDown() override { std::filesystem::remove(path_); }
};

TEST_F(SavedResults, EveryLineEndsWithCrLfInUtf8WithoutAMark) {
  ResultStore store;
  store.append(u"déjà vu", 0);
  store.append(u"", 0);
  store.append(u"last", 0);
  WriteResultsFile(store, path_);
  EXPECT_EQ(ReadBytes(path_), "d\xC3\xA9j\xC3\xA0 vu\r\n\r\nlast\r\n");
}

TEST_F(SavedResults, NoResultsGiveAnEmptyFileThatReplacesAnOldOne) {
  std::ofstream(path_, std::ios::binary) << "old contents";
  WriteResultsFile(ResultStore(), path_);
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(std::filesystem::file_size(path_), 0u);
}

TEST_F(SavedResults, LoneSurrogateIsWrittenAsReplacementCharacter) {
  ResultStore store;
  store.append(std::u16string(u"a\xDC00\xED", 3), 0);  // U+00ED stays
  WriteResultsFile(store, path_);
  EXPECT_EQ(ReadBytes(path_), "a\xEF\xBF\xBD\xC3\xAD\r\n");
}

struct SurrogateCase {
  const char* name;
  std::u16string line;
  std::string utf8;
};

// A lone surrogate anywhere in a line, the very last unit too, comes out as
// EF BF BD; U+D7FF and U+E000 beside the surrogates stay.
const SurrogateCase kSurrogateCases[] = {
    {"alone", std::u16string(1, u'\xD800'), "\xEF\xBF\xBD"},
    {"first",
     std::u16string(u"\xDFFF"
                    u"ab",
                    3),
     "\xEF\xBF\xBD"
     "ab"},
    {"last", std::u16string(u"ab\xDBFF", 3), "ab\xEF\xBF\xBD"},
    {"two at the end", std::u16string(u"a\xDC00\xD800", 3), "a\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"neighbours", std::u16string(u"\uD7FF\xDC00\uE000", 3),
     "\xED\x9F\xBF\xEF\xBF\xBD\xEE\x80\x80"},
};

TEST(ResultStore, PrintedLinesHaveNoSurrogateForms) {
  for (const SurrogateCase& c : kSurrogateCases) {
    ResultStore store;
    store.append(c.line, 0);
    std::string out;
    AppendUtf8Line(store.line(0), out);
    EXPECT_EQ(out, c.utf8) << c.name;
  }
}

TEST_F(SavedResults, SavedLinesHaveNoSurrogateForms) {
  ResultStore store;
  std::string want;
  for (const SurrogateCase& c : kSurrogateCases) {
    store.append(c.line, 0);
    want += c.utf8 + "\r\n";
  }
  WriteResultsFile(store, path_);
  EXPECT_EQ(ReadBytes(path_), want);
}

TEST_F(SavedResults, LinesLongerThanAWritePieceAreWhole) {
  ResultStore store;
  const std::string big(3 << 20, 'z');
  store.append_utf8("s", 0);
  store.append_utf8(big, 0);
  store.append_utf8("e", 0);
  WriteResultsFile(store, path_);
  EXPECT_EQ(ReadBytes(path_), "s\r\n" + big + "\r\ne\r\n");
}

TEST_F(SavedResults, UncreatableFileNamesThePathAndTheReason) {
  const std::string path = "/nonexistent/marvetta/out.txt";
  try {
    WriteResultsFile(ResultStore(), path);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + path + "\". " + platform::ErrorDescription(ENOENT));
  }
}

TEST_F(SavedResults, FailedWriteIsAStreamWriteError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ResultStore store;
  store.append(u"cannot land", 0);
  try {
    WriteResultsFile(store, "/dev/full");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

// Saving into a folder of its own, so that every name in it is known.
class SavedResultsInFolder : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.insert(entry.path().filename().string());
    return names;
  }

  const std::filesystem::path dir_ =
      std::filesystem::path(::testing::TempDir()) / ("marvetta-save-" + std::to_string(::getpid()));
  const std::string path_ = (dir_ / "out.txt").string();
};

TEST_F(SavedResultsInFolder, SavingOverAFileLeavesOnlyTheNewText) {
  std::ofstream(path_, std::ios::binary) << "old contents that are longer";
  ResultStore store;
  store.append(u"new", 0);
  WriteResultsFile(store, path_);
  EXPECT_EQ(ReadBytes(path_), "new\r\n");
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
}

TEST_F(SavedResultsInFolder, AFileThatHoldsTheWorkingNameIsLeftAlone) {
  std::ofstream(path_ + ".saving", std::ios::binary) << "someone else's";
  ResultStore store;
  store.append(u"new", 0);
  WriteResultsFile(store, path_);
  EXPECT_EQ(ReadBytes(path_), "new\r\n");
  EXPECT_EQ(ReadBytes(path_ + ".saving"), "someone else's");
  EXPECT_EQ(Names(), (std::set<std::string>{"out.txt", "out.txt.saving"}));
}

TEST_F(SavedResultsInFolder, SavingThroughALinkWritesTheFileItLinksTo) {
  const std::string target = (dir_ / "target.txt").string();
  std::ofstream(target, std::ios::binary) << "old contents";
  std::filesystem::create_symlink(target, path_);
  ResultStore store;
  store.append(u"new", 0);
  WriteResultsFile(store, path_);
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(ReadBytes(target), "new\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"out.txt", "target.txt"}));
}

// A write that fails part way (here at the process's file size limit, as
// on a full disk) leaves the chosen file holding what was written, in place
// of a file that was there, and no working file beside it.
TEST_F(SavedResultsInFolder, FailedWriteLeavesWhatWasWrittenUnderTheChosenName) {
  ResultStore store;
  store.append_utf8(std::string(3 << 20, 'z'), 0);
  for (const bool existed : {false, true}) {
    if (existed) std::ofstream(path_, std::ios::binary) << "old contents";
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1 << 20;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    try {
      WriteResultsFile(store, path_);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(error, "Stream write error") << existed;
    EXPECT_EQ(ReadBytes(path_), std::string(1 << 20, 'z')) << existed;
    EXPECT_EQ(Names(), std::set<std::string>{"out.txt"}) << existed;
  }
}

// Stopped, or dropped before Commit, the file leaves the chosen name as it
// was and no working file.
TEST_F(SavedResultsInFolder, StoppedOrUncommittedSaveLeavesTheChosenNameAlone) {
  ResultStore store;
  for (int i = 0; i < 1000; ++i) store.append_utf8(std::string(2000, 'a' + i % 26), i);
  for (const bool existed : {false, true}) {
    if (existed) std::ofstream(path_, std::ios::binary) << "old contents";
    {
      std::stop_source stop;
      stop.request_stop();
      ResultsFile file(path_);
      EXPECT_FALSE(file.Write(store, stop.get_token()));
    }
    {
      ResultsFile file(path_);
      EXPECT_TRUE(file.Write(store));
    }
    if (existed) {
      EXPECT_EQ(ReadBytes(path_), "old contents");
      EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
    } else {
      EXPECT_EQ(Names(), std::set<std::string>{});
    }
  }
}

TEST_F(SavedResultsInFolder, SavingOverAFileKeepsItsPermissions) {
  ResultStore store;
  store.append(u"new", 0);
  for (const auto mode :
       {std::filesystem::perms(0600), std::filesystem::perms(0640), std::filesystem::perms(0755)}) {
    std::ofstream(path_, std::ios::binary) << "old";
    std::filesystem::permissions(path_, mode);
    WriteResultsFile(store, path_);
    EXPECT_EQ(ReadBytes(path_), "new\r\n");
    EXPECT_EQ(std::filesystem::status(path_).permissions(), mode) << static_cast<int>(mode);
  }
}

}  // namespace
}  // namespace marvetta
