// marvetta-tool count, rows and follow, run as a user would run them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "core/source/archives.h"
#include "support/scratch_folder.h"
#include "support/tool_run.h"

namespace {

// Runs marvetta-tool as a separate process on small files and compares its printed text and exit
// status with exact expectations. A test writes its input with Write, which gives back the path,
// and puts that path in single quotes into the argument text for Tool or ToolPipedFrom; the
// ToolRun that comes back holds status and out, and error messages show up in out as well. The
// follow tests differ: the tool keeps running while the test changes the file, so the test must
// read the expected rows before its next change to stay in step.
class ToolTest : public ScratchFolderTest {};

// The count is the number of line feeds plus one: three in "a\r\nb\n\nc" give 4. An empty file is
// the exception and counts 0, not 1.
TEST_F(ToolTest, CountPrintsThePlainNumber) {
  EXPECT_EQ(Tool("count '" + Write("a.log", "a\r\nb\n\nc") + "'").out, "4\n");
  EXPECT_EQ(Tool("count '" + Write("empty.log", "") + "'").out, "0\n");
}

TEST_F(ToolTest, RowsPrintsRowsAsTheListShowsThem) {
  const std::string path = Write("b.log", std::string("one\r\ntw\xC3\xA9\n\nnul\0!\nlast", 21));
  ToolRun run = Tool("rows '" + path + "' 1 3");
  EXPECT_EQ(run.status, 0);
  // LAST is included, and the carriage return and line feed are not part of a row. The zero byte
  // comes out as the visible symbol U+2400, the three bytes E2 90 80.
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
  // Two line feed units plus one make 3. The 0x0A inside U+010A must not split the row, and the
  // mark alone selects UTF-16.
  EXPECT_EQ(Tool("count '" + marked + "'").out, "3\n");
  EXPECT_EQ(Tool("rows '" + marked + "' 0 9").out, rows);
  // The same units without the mark are taken as bytes unless --encoding says otherwise. Three
  // 0x0A bytes, one of them half of U+010A, then give 4 instead of 3.
  const std::string plain = Write("plain.log", units);
  EXPECT_EQ(Tool("count '" + plain + "'").out, "4\n");  // bytes: every 0x0A byte
  EXPECT_EQ(Tool("count '" + plain + "' --encoding utf-16le").out, "3\n");
  EXPECT_EQ(Tool("rows '" + plain + "' 0 9 --encoding utf-16le").out, rows);
  // In the other order the units are other characters, and no line feeds.
  EXPECT_EQ(Tool("count --encoding utf-16be '" + plain + "'").out, "1\n");
  // With no line feed in this byte order, row 0 is the whole file, so comparing its first
  // character is enough: the bytes 6F 00 read as U+6F00.
  EXPECT_EQ(Tool("rows '" + plain + "' 0 0 --encoding utf-16be").out.substr(0, 3),
            "\xE6\xBC\x80");  // U+6F00
  const ToolRun wrong = Tool("rows '" + plain + "' 0 9 --encoding utf-8");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.out.find("--encoding takes default, utf-16le or utf-16be"), std::string::npos);
}

// 0xFF can't occur in UTF-8, so it becomes U+FFFD, the bytes EF BF BD. The literals are split
// before "b" because b is a hex digit and would otherwise be taken into the \x escape.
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
  // 1 when the file can't be opened, 2 when the arguments themselves are wrong.
  int status;
  // The whole expected output, not a part of it; $D is replaced here too.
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
       "usage: marvetta-tool rows FILE... FIRST LAST [--encoding default|utf-16le|utf-16be]\n"},
      {"rows in the wrong order", "rows '$D/x.log' 5 2", 2,
       "marvetta-tool: FIRST comes after LAST\n"
       "usage: marvetta-tool rows FILE... FIRST LAST [--encoding default|utf-16le|utf-16be]\n"},
      {"a row that is no number", "rows '$D/x.log' 0 3x", 2,
       "marvetta-tool: LAST is not a number from 0 up: \"3x\"\n"
       "usage: marvetta-tool rows FILE... FIRST LAST [--encoding default|utf-16le|utf-16be]\n"},
      {"too few arguments", "count", 2,
       "marvetta-tool: count takes a file\nusage: marvetta-tool count FILE... [--progress] "
       "[--encoding default|utf-16le|utf-16be]\n"},
  };
  // The file exists, so the cases with bad row numbers can't fail merely for want of it.
  Write("x.log", "x\n");
  for (const ErrorCase& c : cases) {
    auto expand = [&](std::string text) {
      // Replaces until no $D is left, which ends only because the folder's own path doesn't
      // contain "$D".
      for (std::size_t at; (at = text.find("$D")) != std::string::npos;)
        text.replace(at, 2, dir_.string());
      return text;
    };
    ToolRun run = Tool(expand(c.arguments));
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, expand(c.message)) << c.name;
  }
}

// Opening a FIFO for reading normally blocks until some process opens it for writing. Nobody does
// here, so a tool that opened it that way would hang the test instead of failing it.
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
  EXPECT_NE(run.out.find("marvetta-tool rows FILE... FIRST LAST"), std::string::npos);
}

TEST_F(ToolTest, HelpAndVersionPrintOnStandardOutputAndSucceed) {
  for (const char* help : {"--help", "-h"}) {
    ToolRun run = Tool(help);
    EXPECT_EQ(run.status, 0) << help;
    for (const char* command : {"count", "rows", "search", "next", "follow"})
      EXPECT_NE(run.out.find(std::string("marvetta-tool ") + command + " "), std::string::npos)
          << help << " names " << command;
    // Nothing on standard error: the usage asked for is the output.
    EXPECT_EQ(Tool(std::string(help) + " >/dev/null").out, "") << help;
  }
  EXPECT_EQ(Tool("--version >/dev/null").out, "");
  ToolRun version = Tool("--version");
  EXPECT_EQ(version.status, 0);
  // regex_match must cover the whole output, so anything beyond the name, three dotted numbers and
  // one line feed fails.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("marvetta-tool [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
}

TEST_F(ToolTest, SeveralFilesAreOneLogInTheOrderGiven) {
  // The middle file has no final line feed, so its "mid" and the "dle" that opens the next file
  // must join into one row, "middle".
  const std::string oldest = "old one\nold error\n", middle = "mid error\nmid",
                    current = "dle\nnow\n";
  const std::string files = "'" + Write("app.log.2.gz", marvetta::test::GzipMember(oldest)) +
                            "' '" + Write("app.log.1", middle) + "' '" + Write("app.log", current) +
                            "'";
  // Five line feeds across the three files plus one: the final line feed leaves an empty last row,
  // which is counted.
  EXPECT_EQ(Tool("count " + files).out, "6\n");
  EXPECT_EQ(Tool("rows " + files + " 1 4").out, "old error\nmid error\nmiddle\nnow\n");
  EXPECT_EQ(Tool("search " + files + " ERROR --line-numbers").out, "2:old error\n3:mid error\n");
  // Standard input among them is one of the files, in its place.
  EXPECT_EQ(ToolPipedFrom((dir_ / "app.log.1").string(),
                          "rows '" + (dir_ / "app.log.2.gz").string() + "' - '" +
                              (dir_ / "app.log").string() + "' 2 3")
                .out,
            "mid error\nmiddle\n");
  // The order is the one given, whatever the names say.
  EXPECT_EQ(Tool("rows '" + (dir_ / "app.log").string() + "' " + files + " 0 1").out, "dle\nnow\n");
}

// The same bytes piped to "-" and read from a file: each command gives the
// same output and status. `cat` writes the pipe in pieces of its own size,
// so the count and the spool see input that arrives in parts.
struct PipedCase {
  const char* name;
  // A std::string rather than a char pointer, since some inputs contain zero bytes.
  std::string bytes;
  const char* count;  // what count prints for them
};

// The parameter comes through WithParamInterface because ToolTest is already a gtest fixture;
// TestWithParam would bring in the Test base a second time.
class StandardInputTest : public ToolTest, public ::testing::WithParamInterface<PipedCase> {};

TEST_P(StandardInputTest, APipeGivesWhatTheSameBytesInAFileGive) {
  const std::string path = Write("piped.log", GetParam().bytes);
  // Checked against a fixed number, because the loop below only compares pipe with file and would
  // pass if both were wrong in the same way.
  EXPECT_EQ(ToolPipedFrom(path, "count -").out, GetParam().count);
  const std::string commands[] = {
      "count $F",
      "count $F --encoding default",
      "rows $F 0 100000",
      "rows $F 49990 50010",
      "rows $F 99990 99999 --encoding utf-16le",
      "search $F error --line-numbers",
      "search $F 'id=4[0-9]*7\b' --regex --count",
      "search $F '' --count",
  };
  for (const std::string& command : commands) {
    auto with = [&](const std::string& file) {
      std::string text = command;
      text.replace(text.find("$F"), 2, file);
      return text;
    };
    const ToolRun from_file = Tool(with("'" + path + "'"));
    // Holds for searches without a match too: looking for "error" in the empty input must still
    // return 0.
    EXPECT_EQ(from_file.status, 0) << GetParam().name << ": " << command << "\n" << from_file.out;
    const ToolRun piped = ToolPipedFrom(path, with("-"));
    EXPECT_EQ(piped.status, from_file.status) << GetParam().name << ": " << command;
    EXPECT_EQ(piped.out.size(), from_file.out.size()) << GetParam().name << ": " << command;
    // EXPECT_TRUE on the comparison keeps a failure from printing both outputs, which can run to
    // megabytes; the size check above gives the first hint instead.
    EXPECT_TRUE(piped.out == from_file.out) << GetParam().name << ": " << command;
  }
}

std::string ManyLines() {
  std::string log;
  for (int i = 0; i < 100000; ++i) {
    log += "2026-03-01 12:00:" + std::to_string(i % 60) + " id=" + std::to_string(i);
    log += i % 7 == 0 ? " ERROR disk\r\n" : " INFO fine\n";
  }
  return log;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, StandardInputTest,
    ::testing::Values(
        PipedCase{"100,000 lines", ManyLines(), "100001\n"},
        PipedCase{"no final line feed", "one\nan error\ntwo error", "3\n"},
        PipedCase{"not text", std::string("\x00\xFF\nerror\x01\xC3\n\x00", 12), "3\n"},
        PipedCase{"a UTF-16 mark", std::string("\xFF\xFEo\0k\0\n\0e\0r\0r\0o\0r\0", 18), "2\n"},
        PipedCase{"nothing", "", "0\n"}),
    [](const ::testing::TestParamInfo<PipedCase>& info) {
      // gtest allows no spaces or punctuation in these names and needs them distinct, so "100,000
      // lines" becomes "100000lines". Two cases must not differ in punctuation alone.
      std::string name;
      for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

}  // namespace

namespace {

// marvetta-tool follow FILE, running beside the test.
class Follower : public ToolBeside {
 public:
  explicit Follower(const std::string& path) : ToolBeside({"follow", path}) {}
};

TEST_F(ToolTest, FollowPrintsTheLastRowsThenEachEndedRowAndStartsOverOnATruncation) {
  std::string lines;
  for (int i = 0; i < 12; ++i) lines += "line " + std::to_string(i) + "\n";
  const std::string path = Write("follow.log", lines);
  Follower follower(path);
  for (int i = 2; i < 12; ++i) ASSERT_EQ(follower.Line(), "line " + std::to_string(i));

  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next step runs.
  auto append = [&path](const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
  };
  // A row is printed only once its line feed arrives: the first write yields nothing by itself,
  // and "next" is held back until the later "\n".
  append("a row in two ");
  append("writes\r\nnext");
  EXPECT_EQ(follower.Line(), "a row in two writes");
  append("\n");
  EXPECT_EQ(follower.Line(), "next");
  // Copied away and truncated: the new contents from their start.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "new 0\n";
  // Reading this row before the rename matters: the file is replaced next, and a tool that had not
  // yet seen the truncation could miss it.
  EXPECT_EQ(follower.Line(), "new 0");
  // Renamed away and created anew.
  std::filesystem::rename(path, path + ".1");
  // The old file lives on under its new name, so the tool has to look at the path again, and to
  // bear the moment when nothing exists there.
  std::ofstream(path, std::ios::binary) << "rotated 0\n";
  EXPECT_EQ(follower.Line(), "rotated 0");
}

// The trial's case: a different, larger file copied over the log was taken
// for growth, and its first lines never printed.
TEST_F(ToolTest, FollowStartsOverWhenALargerFileIsCopiedOverTheLog) {
  std::string old_lines, new_lines;
  // These 30 lines are 200 bytes and the 45 new ones 305, so by size alone the copy looks like an
  // append. Reading on from byte 200 would start at "new 30".
  for (int i = 0; i < 30; ++i) old_lines += "old " + std::to_string(i) + "\n";
  for (int i = 0; i < 45; ++i) new_lines += "new " + std::to_string(i) + "\n";
  const std::string path = Write("copied.log", old_lines);
  Follower follower(path);
  for (int i = 20; i < 30; ++i) ASSERT_EQ(follower.Line(), "old " + std::to_string(i));

  std::filesystem::copy_file(Write("larger.log", new_lines), path,
                             std::filesystem::copy_options::overwrite_existing);
  // Starting over prints the new contents from the first row, not just the last ten as at startup.
  for (int i = 0; i < 45; ++i) ASSERT_EQ(follower.Line(), "new " + std::to_string(i));
}

}  // namespace
