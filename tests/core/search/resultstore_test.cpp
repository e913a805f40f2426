#include "core/search/resultstore.h"

#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/search/resultsfile.h"
#include "platform/platform.h"

namespace marvetta {
namespace {

// What the system says of a path whose folder does not exist.
#ifdef _WIN32
constexpr int kNoSuchFolder = 3;  // ERROR_PATH_NOT_FOUND
#else
constexpr int kNoSuchFolder = ENOENT;
#endif

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ResultStore, KeepsLinesInOrderAcrossBlockEdges) {
  ResultStore store;
  const std::size_t block = ResultStore::kBlockBytes;
  // A line that just fills a block, one that starts the next, one longer
  // than several blocks, empty lines between them, and file lines that
  // stay, step on, leap and (for a store filled by hand) step back.
  const std::string a(block - 10, 'a');
  const std::string b(10, 'b');
  const std::string c(11, 'c');
  const std::string d(5 * block + 7, 'd');
  const std::string e = "tail";
  store.append_utf8(a, 0);
  store.append_utf8(b, 1);
  store.append_utf8("", 1);
  store.append_utf8(c, 5);
  store.append_utf8(d, 8);
  store.append_utf8("", 9);
  store.append_utf8(e, std::int64_t{1} << 40);
  store.append_utf8("back", 3);
  ASSERT_EQ(store.size(), 8u);
  const std::int64_t numbers[] = {0, 1, 1, 5, 8, 9, std::int64_t{1} << 40, 3};
  const std::string lines[] = {a, b, "", c, d, "", e, "back"};
  // Forwards, backwards, and each line between two far ones.
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(store.file_line(i), numbers[i]) << "line " << i;
    EXPECT_EQ(store.line(i), lines[i]) << "line " << i;
  }
  for (std::size_t i = 8; i-- > 0;) EXPECT_EQ(store.line(i), lines[i]) << "line " << i;
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(store.line(7 - i).size(), lines[7 - i].size());
    EXPECT_EQ(store.line(i), lines[i]) << "line " << i;
  }
  EXPECT_EQ(store.text_bytes(), a.size() + b.size() + c.size() + d.size() + e.size() + 4);
}

// Cut at every place, in a store of several sealed blocks and an open
// one: the lines before the cut stay as they were, lines appended after
// it follow them, and the text bytes add up.
TEST(ResultStore, TruncateKeepsTheLinesBeforeTheCutAnywhere) {
  std::vector<std::string> lines;
  for (int i = 0; i < 3 * static_cast<int>(ResultStore::kBlockLines) / 2 + 7; ++i)
    lines.push_back(std::string(1 + i % 300, static_cast<char>('a' + i % 26)));
  const std::size_t count = lines.size();
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, ResultStore::kBlockLines - 1,
                          ResultStore::kBlockLines, ResultStore::kBlockLines + 1, count - 1,
                          count, count + 5}) {
    ResultStore store;
    for (std::size_t i = 0; i < count; ++i) store.append_utf8(lines[i], 2 * i);
    store.line(count / 2);  // a block read back is cached
    store.truncate(cut);
    const std::size_t kept = std::min(cut, count);
    ASSERT_EQ(store.size(), kept) << "cut at " << cut;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < kept; ++i) {
      ASSERT_EQ(store.line(i), lines[i]) << "cut at " << cut << ", line " << i;
      ASSERT_EQ(store.file_line(i), static_cast<std::int64_t>(2 * i));
      bytes += lines[i].size();
    }
    EXPECT_EQ(store.text_bytes(), bytes) << "cut at " << cut;
    store.append_utf8("after the cut", 1'000'000);
    EXPECT_EQ(store.line(kept), "after the cut");
    EXPECT_EQ(store.file_line(kept), 1'000'000);
    if (kept > 0) {
      EXPECT_EQ(store.line(kept - 1), lines[kept - 1]);
    }
  }
}

TEST(ResultStore, LinesReadStayTheSameWhileLinesAreAdded) {
  ResultStore store;
  store.append_utf8("first", 0);
  EXPECT_EQ(store.line(0), "first");
  for (int i = 0; i < 3000; ++i) {
    store.append_utf8(std::string(200, static_cast<char>('a' + i % 26)), i + 1);
    if (i % 500 == 0) {
      EXPECT_EQ(store.line(0), "first");
    }
  }
  EXPECT_EQ(store.line(0), "first");
  EXPECT_EQ(store.line(3000), std::string(200, static_cast<char>('a' + 2999 % 26)));
  EXPECT_EQ(store.file_line(3000), 3000);
}

// Random lines of every kind of code unit, lone surrogates among them, in
// lengths from empty to several blocks, with their file lines, against a
// plain copy: the store gives back the same units in any order of reading.
TEST(ResultStore, RandomLinesRoundTrip) {
  std::mt19937 random(7);
  const char16_t units[] = {u'a',      u'Z',      u' ',      u'\t',     u'\xE9',
                            u'\x20AC', u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF',
                            u'\xFFFD', u'\xFFFF', u'\0',     u'\x7F'};
  std::vector<std::u16string> want;
  std::vector<std::int64_t> numbers;
  ResultStore store;
  std::int64_t number = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::size_t length =
        random() % 50 == 0 ? random() % (3 * ResultStore::kBlockBytes) : random() % 120;
    std::u16string line;
    for (std::size_t k = 0; k < length; ++k) line += units[random() % std::size(units)];
    if (random() % 3 == 0) line += u"\U0001F600";  // a pair stays a pair
    number += random() % 4;
    store.append(line, number);
    want.push_back(line);
    numbers.push_back(number);
  }
  ASSERT_EQ(store.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(store.line_utf16(i), want[i]) << "line " << i;
    ASSERT_EQ(store.file_line(i), numbers[i]) << "line " << i;
  }
  for (int n = 0; n < 2000; ++n) {
    const std::size_t i = random() % want.size();
    ASSERT_EQ(store.line_utf16(i), want[i]) << "line " << i;
    ASSERT_EQ(store.file_line(i), numbers[i]) << "line " << i;
  }
}

TEST(ResultStore, RepetitiveLinesTakeFarLessThanTheirText) {
  ResultStore store;
  for (int i = 0; i < 100000; ++i)
    store.append_utf8("2026-01-01 00:00:00." + std::to_string(i % 1000) +
                          " [INFO ] [worker-3] c.q.marvetta.pool.Step - commit ok",
                      i);
  EXPECT_LT(store.stored_bytes() * 3, store.text_bytes());
  EXPECT_EQ(store.line(99999),
            "2026-01-01 00:00:00.999 [INFO ] [worker-3] c.q.marvetta.pool.Step - commit ok");
}

// A search for "" in a file of line feeds keeps millions of empty lines:
// blocks are sealed by their count too, so the lines take a few bytes each
// and reading one decompresses a block of kBlockLines, not all of them.
TEST(ResultStore, EmptyLinesFillBlocksByTheirCount) {
  constexpr std::size_t kLines = 1'000'000;
  constexpr std::size_t kEdge = ResultStore::kBlockLines;
  ResultStore store;
  for (std::size_t i = 0; i < kLines; ++i) store.append_utf8("", static_cast<std::int64_t>(i));
  EXPECT_LT(store.stored_bytes(), std::uint64_t{1} << 20);
  for (std::size_t i : {std::size_t{0}, kEdge - 1, kEdge, kEdge + 1, kLines / 2, kLines - 1}) {
    EXPECT_EQ(store.line(i), "") << "line " << i;
    EXPECT_EQ(store.file_line(i), static_cast<std::int64_t>(i)) << "line " << i;
  }
  EXPECT_LT(store.stored_bytes(), std::uint64_t{1} << 20) << "after reading";
  EXPECT_EQ(store.size(), kLines);
  EXPECT_EQ(store.text_bytes(), 0u);
}

// Reading takes turns on one decompressed block: threads reading lines far
// apart each get their own.
TEST(ResultStore, ThreadsReadLinesAtOnce) {
  ResultStore store;
  for (int i = 0; i < 20000; ++i) store.append_utf8("line " + std::to_string(i), i);
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&store, &wrong, t] {
      for (int n = 0; n < 3000; ++n) {
        const std::size_t i = (static_cast<std::size_t>(n) * 7919 + t * 5003) % 20000;
        if (store.line(i) != "line " + std::to_string(i) ||
            store.file_line(i) != static_cast<std::int64_t>(i))
          ++wrong;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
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
              "Cannot create file \"" + path + "\". " + platform::ErrorDescription(kNoSuchFolder));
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

// Links, the file size limit and permission bits as POSIX has them.
#ifndef _WIN32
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

// Links to a file that is not there yet: the save makes the file the link
// names, as a shell's ">" does, and the links stay.
TEST_F(SavedResultsInFolder, SavingThroughALinkToNoFileMakesThatFileAndKeepsTheLink) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it names
    std::string made;                                        // the file that takes the text
  };
  const std::string dir = dir_.string();
  const Case cases[] = {
      {"relative", {{"out.txt", "target.txt"}}, "target.txt"},
      {"absolute", {{"out.txt", dir + "/target.txt"}}, "target.txt"},
      {"two links", {{"out.txt", "middle.txt"}, {"middle.txt", "sub/../target.txt"}}, "target.txt"},
  };
  ResultStore store;
  store.append(u"new", 0);
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "sub");
    std::set<std::string> names = {"sub", c.made};
    for (const auto& [link, target] : c.links) {
      std::filesystem::create_symlink(target, dir_ / link);
      names.insert(link);
    }
    WriteResultsFile(store, path_);
    for (const auto& [link, target] : c.links)
      EXPECT_TRUE(std::filesystem::is_symlink(dir_ / link)) << c.name << " " << link;
    EXPECT_EQ(ReadBytes((dir_ / c.made).string()), "new\r\n") << c.name;
    EXPECT_EQ(Names(), names) << c.name;
  }
}

// A write that fails part way (here at the process's file size limit, as
// on a full disk), whether it is a whole save or a ResultsFile committed
// all the same, leaves the chosen file byte for byte as it was (or no file
// where there was none) and no working file beside it.
TEST_F(SavedResultsInFolder, FailedWriteLeavesTheChosenFileAsItWas) {
  ResultStore store;
  store.append_utf8(std::string(3 << 20, 'z'), 0);
  std::string old;
  for (int i = 0; old.size() < 600'000; ++i) old += "old line " + std::to_string(i) + "\r\n";
  for (const bool existed : {false, true}) {
    for (const bool commit_anyway : {false, true}) {
      std::filesystem::remove(path_);
      if (existed) std::ofstream(path_, std::ios::binary) << old;
      rlimit saved{};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
      rlimit small = saved;
      small.rlim_cur = 1 << 20;
      const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      std::string error;
      try {
        if (commit_anyway) {
          ResultsFile file(path_);
          try {
            file.Write(store);
          } catch (const std::runtime_error& e) {
            error = e.what();
          }
          file.Commit();
        } else {
          WriteResultsFile(store, path_);
        }
      } catch (const std::runtime_error& e) {
        error = e.what();
      }
      ::setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, old_handler);
      const std::string label = std::to_string(existed) + std::to_string(commit_anyway);
      EXPECT_EQ(error, "Stream write error") << label;
      if (existed) {
        EXPECT_EQ(ReadBytes(path_), old) << label;
        EXPECT_EQ(Names(), std::set<std::string>{"out.txt"}) << label;
      } else {
        EXPECT_EQ(Names(), std::set<std::string>{}) << label;
      }
    }
  }
}
#endif  // _WIN32

// Stopped, or dropped before Commit, or committed after a stop, the file
// leaves the chosen name as it was and no working file.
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
    {
      std::stop_source stop;
      stop.request_stop();
      ResultsFile file(path_);
      EXPECT_FALSE(file.Write(store, stop.get_token()));
      file.Commit();  // after a stop: nothing to give the name
    }
    if (existed) {
      EXPECT_EQ(ReadBytes(path_), "old contents");
      EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
    } else {
      EXPECT_EQ(Names(), std::set<std::string>{});
    }
  }
}

#ifndef _WIN32
// A file that may not be written is not replaced: the error names it, as
// when it cannot be opened. (Root may write any file.)
TEST_F(SavedResultsInFolder, AFileThatMayNotBeWrittenIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  std::ofstream(path_, std::ios::binary) << "old";
  std::filesystem::permissions(path_, std::filesystem::perms(0444));
  ResultStore store;
  store.append(u"new", 0);
  try {
    WriteResultsFile(store, path_);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + path_ + "\". " + platform::ErrorDescription(EACCES));
  }
  EXPECT_EQ(ReadBytes(path_), "old");
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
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
#endif  // _WIN32

#ifdef __linux__
// A file that is a mount point (here a bind mount) cannot be renamed over:
// it is written in place, as a shell's ">" writes it. The mount is made in
// a child process with mounts of its own, so that it never outlives it.
TEST_F(SavedResultsInFolder, AFileThatCannotBeReplacedIsWrittenInPlace) {
  constexpr int kCannotMount = 77;
  const std::string mounted = (dir_ / "mounted.txt").string();
  std::ofstream(mounted, std::ios::binary) << "old contents that are longer";
  std::ofstream(path_, std::ios::binary) << "under the mount";
  ResultStore store;
  store.append(u"new", 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool own_mounts =
        ::unshare(CLONE_NEWNS) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
    if (!own_mounts || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(mounted.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(kCannotMount);
    try {
      WriteResultsFile(store, path_);
    } catch (const std::exception&) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no bind mount here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(mounted), "new\r\n");
  EXPECT_EQ(ReadBytes(path_), "under the mount");
  EXPECT_EQ(Names(), (std::set<std::string>{"mounted.txt", "out.txt"}));
}
#endif  // __linux__

}  // namespace
}  // namespace marvetta
