#include "core/search/resultstore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
  store.append_utf8(a);
  store.append_utf8(b);
  store.append_utf8("");
  store.append_utf8(c);
  store.append_utf8(d);
  store.append_utf8("");
  store.append_utf8(e);
  ASSERT_EQ(store.size(), 7u);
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
  store.append_utf8("first");
  const std::string_view first = store.line(0);
  for (int i = 0; i < 3000; ++i) store.append_utf8(std::string(2000, 'x'));
  EXPECT_EQ(first, "first");
  EXPECT_EQ(store.line(0).data(), first.data());
}

TEST(ResultStore, GivesBackTheCodeUnitsAppended) {
  ResultStore store;
  const std::u16string line(u"é\xD800€\U0001F600", 5);
  store.append(line);
  store.append(u"");
  EXPECT_EQ(store.line_utf16(0), line);
  EXPECT_EQ(store.line(0), "\xC3\xA9\xED\xA0\x80\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(store.line_utf16(1), u"");
}

TEST(ResultStore, ClearAndMoveLeaveAnEmptyStore) {
  ResultStore store;
  store.append(u"x");
  ResultStore moved = std::move(store);
  EXPECT_EQ(moved.size(), 1u);
  moved.clear();
  EXPECT_EQ(moved.size(), 0u);
  moved.append(u"again");
  EXPECT_EQ(moved.line(0), "again");
}

class ResultsFile : public ::testing::Test {
 protected:
  std::string path_ = (std::filesystem::path(::testing::TempDir()) /
                       ("marvetta-results-" + std::to_string(::getpid()) + ".txt"))
                          .string();
  void TearDown() override { std::filesystem::remove(path_); }
};

TEST_F(ResultsFile, EveryLineEndsWithCrLfInUtf8WithoutAMark) {
  ResultStore store;
  store.append(u"déjà vu");
  store.append(u"");
  store.append(u"last");
  WriteResultsFile(store, path_);
  EXPECT_EQ(ReadBytes(path_), "d\xC3\xA9j\xC3\xA0 vu\r\n\r\nlast\r\n");
}

TEST_F(ResultsFile, NoResultsGiveAnEmptyFileThatReplacesAnOldOne) {
  std::ofstream(path_, std::ios::binary) << "old contents";
  WriteResultsFile(ResultStore(), path_);
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(std::filesystem::file_size(path_), 0u);
}

TEST_F(ResultsFile, LoneSurrogateIsWrittenAsReplacementCharacter) {
  ResultStore store;
  store.append(std::u16string(u"a\xDC00\xED", 3));  // U+00ED stays
  WriteResultsFile(store, path_);
  EXPECT_EQ(ReadBytes(path_), "a\xEF\xBF\xBD\xC3\xAD\r\n");
}

TEST_F(ResultsFile, LinesLongerThanAWritePieceAreWhole) {
  ResultStore store;
  const std::string big(3 << 20, 'z');
  store.append_utf8("s");
  store.append_utf8(big);
  store.append_utf8("e");
  WriteResultsFile(store, path_);
  EXPECT_EQ(ReadBytes(path_), "s\r\n" + big + "\r\ne\r\n");
}

TEST_F(ResultsFile, UncreatableFileNamesThePathAndTheReason) {
  const std::string path = "/nonexistent/marvetta/out.txt";
  try {
    WriteResultsFile(ResultStore(), path);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + path + "\". " + platform::ErrorDescription(ENOENT));
  }
}

TEST_F(ResultsFile, FailedWriteIsAStreamWriteError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ResultStore store;
  store.append(u"cannot land");
  try {
    WriteResultsFile(store, "/dev/full");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

}  // namespace
}  // namespace marvetta
