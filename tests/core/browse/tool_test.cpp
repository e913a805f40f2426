// marvetta-tool count and rows, run as a user would run them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/tool_run.h"

namespace {

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("marvetta_tool_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  std::filesystem::path dir_;
};

TEST_F(ToolTest, CountPrintsThePlainNumber) {
  EXPECT_EQ(Tool("count '" + Write("a.log", "a\r\nb\n\nc") + "'").out, "4\n");
  EXPECT_EQ(Tool("count '" + Write("empty.log", "") + "'").out, "0\n");
}

TEST_F(ToolTest, RowsPrintsRowsAsTheListShowsThem) {
  const std::string path = Write("b.log", std::string("one\r\ntw\xC3\xA9\n\nnul\0!\nlast", 21));
  ToolRun run = Tool("rows '" + path + "' 1 3");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "tw\xC3\xA9\n\nnul\xE2\x90\x80!\n");
  // Past the end: it stops at the last row.
  EXPECT_EQ(Tool("rows '" + path + "' 4 99").out, "last\n");
  EXPECT_EQ(Tool("rows '" + path + "' 9 99").out, "");
}

TEST_F(ToolTest, Utf16FilesGiveUtf16Rows) {
  // "one\r\ntwo\u010A\n\U0001F680" in UTF-16 LE; U+010A holds a 0x0A byte.
  const std::string units =
      std::string("o\0n\0e\0\r\0\n\0t\0w\0o\0\x0A\x01\n\0\x3D\xD8\x80\xDE", 24);
  const std::string rows = "one\ntwo\xC4\x8A\n\xF0\x9F\x9A\x80\n";
  const std::string marked = Write("marked.log", "\xFF\xFE" + units);
  EXPECT_EQ(Tool("count '" + marked + "'").out, "3\n");
  EXPECT_EQ(Tool("rows '" + marked + "' 0 9").out, rows);
  const std::string plain = Write("plain.log", units);
  EXPECT_EQ(Tool("count '" + plain + "'").out, "4\n");  // bytes: every 0x0A byte
  EXPECT_EQ(Tool("count '" + plain + "' --encoding utf-16le").out, "3\n");
  EXPECT_EQ(Tool("rows '" + plain + "' 0 9 --encoding utf-16le").out, rows);
  // In the other order the units are other characters, and no line feeds.
  EXPECT_EQ(Tool("count --encoding utf-16be '" + plain + "'").out, "1\n");
  EXPECT_EQ(Tool("rows '" + plain + "' 0 0 --encoding utf-16be").out.substr(0, 3),
            "\xE6\xBC\x80");  // U+6F00
  const ToolRun wrong = Tool("rows '" + plain + "' 0 9 --encoding utf-8");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.out.find("--encoding takes utf-16le or utf-16be"), std::string::npos);
}

TEST_F(ToolTest, InvalidUtf8IsPrintedAsReplacementCharacters) {
  EXPECT_EQ(Tool("rows '" +
                 Write("c.log",
                       "a\xFF"
                       "b") +
                 "' 0 0")
                .out,
            "a\xEF\xBF\xBD"
            "b\n");
}

struct ErrorCase {
  const char* name;
  const char* arguments;  // $D is the test's folder
  int status;
  const char* message;
};

TEST_F(ToolTest, BadInputGetsAClearErrorAndAFailingStatus) {
  const ErrorCase cases[] = {
      {"a missing file", "count '$D/missing.log'", 1,
       "marvetta-tool: Cannot open file \"$D/missing.log\". No such file or directory\n"},
      {"a folder", "count '$D'", 1, "marvetta-tool: Cannot open file \"$D\". Is a directory\n"},
      {"a device", "count /dev/zero", 1,
       "marvetta-tool: Cannot open file \"/dev/zero\". Not a regular file\n"},
      {"a negative row", "rows '$D/x.log' -1 3", 2,
       "marvetta-tool: FIRST is not a number from 0 up: \"-1\"\n"
       "usage: marvetta-tool rows FILE FIRST LAST [--encoding utf-16le|utf-16be]\n"},
      {"a row that is no number", "rows '$D/x.log' 0 3x", 2,
       "marvetta-tool: LAST is not a number from 0 up: \"3x\"\n"
       "usage: marvetta-tool rows FILE FIRST LAST [--encoding utf-16le|utf-16be]\n"},
      {"too few arguments", "count", 2,
       "marvetta-tool: count takes one file\nusage: marvetta-tool count FILE [--progress] "
       "[--encoding utf-16le|utf-16be]\n"},
  };
  Write("x.log", "x\n");
  for (const ErrorCase& c : cases) {
    auto expand = [&](std::string text) {
      for (std::size_t at; (at = text.find("$D")) != std::string::npos;)
        text.replace(at, 2, dir_.string());
      return text;
    };
    ToolRun run = Tool(expand(c.arguments));
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, expand(c.message)) << c.name;
  }
}

TEST_F(ToolTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string path = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  ToolRun run = Tool("count '" + path + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "marvetta-tool: Cannot open file \"" + path + "\". Not a regular file\n");
}

TEST_F(ToolTest, AnUnknownCommandListsTheCommands) {
  ToolRun run = Tool("frobnicate");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.out.find("unknown command \"frobnicate\""), std::string::npos);
  EXPECT_NE(run.out.find("marvetta-tool count FILE"), std::string::npos);
  EXPECT_NE(run.out.find("marvetta-tool rows FILE FIRST LAST"), std::string::npos);
}

}  // namespace
