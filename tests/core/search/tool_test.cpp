// marvetta-tool search, run as a user would run it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/search/longline.h"
#include "search_test_support.h"
#include "support/tool_run.h"

namespace {
using marvetta::testing_support::ScratchFile;

// Tool's arguments go through a shell, as the "<" redirection further down shows, so the quotes
// keep a path with spaces one word. The path itself must hold no single quote.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Holds LF, CR LF, an empty line, a lone CR and a last line without a break. That makes six search
// lines but five file lines, so the two ways of counting give different numbers.
const char kLog[] = "ERROR one\nfine\nan error\r\n\nErrors: caf\xC3\xA9\rlast";

TEST(SearchTool, PrintsTheLinesFoundInUtf8EachWithLf) {
  ScratchFile file(kLog);
  const ToolRun run = Tool("search " + Quoted(file.path()) + " error");
  EXPECT_EQ(run.status, 0);
  // Case is ignored by default, so "ERROR" and "Errors" are found too. The CR LF and the lone CR
  // of the file both come out as LF.
  EXPECT_EQ(run.out, "ERROR one\nan error\nErrors: caf\xC3\xA9\n");
}

TEST(SearchTool, OptionsChooseCaseEncodingAndCount) {
  ScratchFile file(kLog);
  EXPECT_EQ(Tool("search " + Quoted(file.path()) + " error --case-sensitive").out, "an error\n");
  // The empty text is found in every line, the empty one and the unbroken "last" included: 6.
  EXPECT_EQ(Tool("search " + Quoted(file.path()) + " '' --count").out, "6\n");
  EXPECT_EQ(Tool("search --count " + Quoted(file.path()) + " 'caf\xC3\xA9'").out, "1\n");
  // Neither the mark nor the CRs may show up in the printed lines.
  ScratchFile utf16(marvetta::testing_support::Utf16LeBytes(u"\uFEFFone\r\ntwo\r\n"));
  EXPECT_EQ(Tool("search " + Quoted(utf16.path()) + " o --encoding utf-16le").out, "one\ntwo\n");
}

TEST(SearchTool, LineNumbersLeadEachLineAsGrepPrintsThem) {
  ScratchFile file(kLog);
  // "Errors: café" and "last" share the file's fifth line: a lone CR splits
  // search lines, not file lines.
  EXPECT_EQ(Tool("search " + Quoted(file.path()) + " '' --line-numbers").out,
            "1:ERROR one\n2:fine\n3:an error\n4:\n5:Errors: caf\xC3\xA9\n5:last\n");
  // With --count the line numbers have no effect: just the number is printed.
  EXPECT_EQ(Tool("search --line-numbers " + Quoted(file.path()) + " error --count").out, "3\n");
}

TEST(NextTool, StepsToTheNextOrPreviousLineWithWrapping) {
  ScratchFile file("error 1\nfine\nERROR 3\n\nlast\n");
  const std::string f = Quoted(file.path());
  struct Case {
    std::string arguments;
    std::string out;
  };
  const Case cases[] = {
      {"error 1", "3\n"},
      {"error 3", "1\n"},  // wrapped past the end
      {"error 3 --backward", "1\n"},
      {"error 1 --backward", "3\n"},  // wrapped past the start
      {"error 1 --case-sensitive", "1\n"},
      {"last 6 --backward", "5\n"},
      {"'' 2", "3\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Tool("next " + f + " " + c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments;
    EXPECT_EQ(run.out, c.out) << c.arguments;
  }
  ScratchFile utf16(marvetta::testing_support::Utf16LeBytes(u"\uFEFFa\r\nb\r\na\r\n"));
  EXPECT_EQ(Tool("next " + Quoted(utf16.path()) + " a 1 --encoding utf-16le").out, "3\n");
}

TEST(NextTool, NoLineWithTheTextExitsWithOneAndBadLinesAreErrors) {
  ScratchFile file("a\nb\n");
  const std::string f = Quoted(file.path());
  const ToolRun none = Tool("next " + f + " zzz 1");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  const ToolRun past = Tool("next " + f + " a 4");
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.out, "marvetta-tool: the file has no line 4\n");
  // A line number of 0 or none at all is an error of the arguments, hence 2 and not 1.
  EXPECT_EQ(Tool("next " + f + " a 0").status, 2);
  EXPECT_EQ(Tool("next " + f + " a").status, 2);
}

// A file with a UTF-16 mark is read as the window shows it, as UTF-16;
// "--encoding default" reads its bytes. In both orders U+4E0A holds a
// 0x0A byte, which only the bytes take for a line feed.
TEST(SearchTool, AFileWithAUtf16MarkIsReadAsUtf16UnlessDefaultIsAsked) {
  const std::u16string text = u"\uFEFFINFO \u4E0A\r\nwarn\nINFO end";
  struct Case {
    std::string arguments;  // F is the file
    int status;
    std::string out;
  };
  // As UTF-16 the text has 3 lines. As bytes it has three 0x0A, one of them inside U+4E0A, so 4
  // lines, and "INFO" is not found because a zero byte stands between its letters.
  const Case cases[] = {
      {"search F INFO", 0, "INFO \xE4\xB8\x8A\nINFO end\n"},
      {"search F INFO --line-numbers", 0, "1:INFO \xE4\xB8\x8A\n3:INFO end\n"},
      {"search F 'INFO.*end' --regex", 0, "INFO end\n"},
      {"search F INFO --count", 0, "2\n"},
      {"search F INFO --count --encoding default", 0, "0\n"},
      {"count F", 0, "3\n"},
      {"count F --encoding default", 0, "4\n"},
      {"next F INFO 1", 0, "3\n"},
      {"next F INFO 3 --backward", 0, "1\n"},
      {"next F INFO 1 --encoding default", 1, ""},
      {"next F 'INFO e' 1 --regex", 0, "3\n"},
      {"next F '^info' 3 --regex --case-sensitive", 1, ""},
  };
  for (const bool big_endian : {false, true}) {
    ScratchFile file(big_endian ? marvetta::testing_support::Utf16BeBytes(text)
                                : marvetta::testing_support::Utf16LeBytes(text));
    for (const Case& c : cases) {
      std::string arguments = c.arguments;
      // The command word comes first, so the first " F" is the placeholder even where the pattern
      // has an F of its own. Each case needs one: without it find gives npos and replace throws.
      arguments.replace(arguments.find(" F"), 2, " " + Quoted(file.path()));
      const ToolRun run = Tool(arguments);
      EXPECT_EQ(run.status, c.status) << c.arguments << (big_endian ? " (BE)" : " (LE)");
      EXPECT_EQ(run.out, c.out) << c.arguments << (big_endian ? " (BE)" : " (LE)");
    }
  }
}

TEST(SearchTool, SaveWritesCrLfLinesAsTheWindowDoes) {
  ScratchFile file(kLog);
  ScratchFile out("");
  const ToolRun run = Tool("search " + Quoted(file.path()) + " ERROR --save " + Quoted(out.path()));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  std::ifstream in(out.path(), std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  // Every saved line ends with CR LF, whether LF, CR LF or a lone CR ended it in the log.
  EXPECT_EQ(saved.str(), "ERROR one\r\nan error\r\nErrors: caf\xC3\xA9\r\n");
}

// A save that fails part way (at the file size limit the tool inherits, as
// on a full disk) says so, exits with an error and leaves the file that
// was there as it was.
TEST(SearchTool, FailedSaveExitsWithAnErrorAndKeepsTheOldFile) {
  // Every line matches, so the save needs more than 2 MiB and meets the 1 MiB limit part way.
  std::string log;
  for (int i = 0; log.size() < (2 << 20); ++i) log += "ERROR " + std::to_string(i) + "\n";
  // Both files must be written before the limit is lowered, since it holds for this process too
  // and the log is larger than it.
  ScratchFile file(log);
  ScratchFile out("old contents\r\n");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Only the soft limit is lowered. The hard one stays as it was, so that an unprivileged process
  // can raise the soft limit back afterwards.
  rlimit small = saved;
  small.rlim_cur = 1 << 20;
  // By default SIGXFSZ kills a process that writes past the limit. An ignored signal stays ignored
  // across exec, so in the tool the write fails with an error it can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const ToolRun run = Tool("search " + Quoted(file.path()) + " ERROR --save " + Quoted(out.path()));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.out, "marvetta-tool: Stream write error\n");
  std::ifstream in(out.path(), std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "old contents\r\n");
}

TEST(SearchTool, MismatchStillPrintsWhatWasFoundThenWarns) {
  std::string bytes = "bad \xE9 error\n";
  // Fills the first 4096 bytes with x after the ill-formed line, so that "good error" lies wholly
  // behind them. The ill-formed line also holds "error" but is not expected in the output; the
  // later line is, followed by the warning and a status of its own, 3.
  bytes.resize(4096, 'x');
  bytes += "\ngood error\n";
  ScratchFile file(bytes);
  const ToolRun run = Tool("search " + Quoted(file.path()) + " error --encoding utf-8");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "good error\nEncoding mismatch!\n");
}

// Progress goes to standard error, rewritten in place, and ends at 100%
// before the result (standard output reaches the pipe when the tool ends).
TEST(SearchTool, ProgressGoesToStandardErrorAndEndsAtAHundred) {
  ScratchFile file(kLog);
  const ToolRun search = Tool("search " + Quoted(file.path()) + " error --progress");
  EXPECT_EQ(search.status, 0);
  EXPECT_TRUE(search.out.starts_with("\r")) << search.out;
  EXPECT_TRUE(search.out.ends_with("\r100%\nERROR one\nan error\nErrors: caf\xC3\xA9\n"))
      << search.out;
  // The same log gives 6 here and 5 for count below: the lone CR splits a search line but not a
  // file line.
  EXPECT_TRUE(Tool("search " + Quoted(file.path()) + " '' --count --progress")
                  .out.ends_with("\r100%\n6\n"));
  EXPECT_TRUE(Tool("count " + Quoted(file.path()) + " --progress").out.ends_with("\r100%\n5\n"));
}

TEST(SearchTool, BadArgumentsAndFilesFail) {
  ScratchFile file(kLog);
  // Wrong arguments exit with 2, a file that cannot be opened with 1.
  const ToolRun bad_encoding = Tool("search " + Quoted(file.path()) + " x --encoding latin1");
  EXPECT_EQ(bad_encoding.status, 2);
  EXPECT_NE(bad_encoding.out.find("unknown encoding \"latin1\""), std::string::npos);
  EXPECT_EQ(Tool("search " + Quoted(file.path())).status, 2);
  const ToolRun missing = Tool("search /nonexistent/marvetta.log x");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out,
            "marvetta-tool: Cannot open file \"/nonexistent/marvetta.log\". No such file or "
            "directory\n");
}

TEST(SearchTool, OnlyARegularFileIsSearched) {
  // As for count: a FIFO would give nothing, a device such as /dev/zero
  // would never end.
  const std::string fifo = ScratchFile("").path() + ".fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    const ToolRun run = Tool("search " + Quoted(path) + " '' --count");
    EXPECT_EQ(run.status, 1) << path;
    EXPECT_EQ(run.out, "marvetta-tool: Cannot open file \"" + path + "\". Not a regular file\n");
  }
  std::filesystem::remove(fifo);
}

TEST(SearchTool, RegexMatchesEachLineCaselessUnlessCaseSensitive) {
  ScratchFile file(kLog);
  // Caseless as PCRE2 folds: "É" finds "é".
  EXPECT_EQ(Tool("search " + Quoted(file.path()) + " '^e.*(e|\xC3\x89)$' --regex").out,
            "ERROR one\nErrors: caf\xC3\xA9\n");
  // The dot must take the two bytes of "é" as one character, or "$" would not match right after
  // it.
  EXPECT_EQ(Tool("search " + Quoted(file.path()) + " 'caf.$' --regex --case-sensitive --count").out,
            "1\n");
  ScratchFile utf16(marvetta::testing_support::Utf16LeBytes(u"\uFEFFone\r\ntwo\r\n"));
  EXPECT_EQ(Tool("search " + Quoted(utf16.path()) + " '^t' --regex --encoding utf-16le").out,
            "two\n");
}

TEST(SearchTool, AnInvalidRegexIsAnErrorOfTheArguments) {
  ScratchFile file(kLog);
  const ToolRun run = Tool("search " + Quoted(file.path()) + " 'abc(def' --regex");
  EXPECT_EQ(run.status, 2);
  // The pattern has 7 characters, so position 7 is its end, where the parenthesis was still open.
  EXPECT_EQ(run.out, "Invalid regular expression at character 7: missing closing parenthesis\n");
}

TEST(SearchTool, LinesThatReachTheMatchLimitAreToldOnStandardError) {
  // "(a+)+$" can split a run of 40 a's in 2^39 ways, and the "!" or "?" after it makes each fail,
  // so both long lines reach the limit. "aaa" matches at once. Reaching the limit leaves the exit
  // status at 0.
  ScratchFile file("aaa\n" + std::string(40, 'a') + "!\n" + std::string(41, 'a') + "?\n");
  const ToolRun run = Tool("search " + Quoted(file.path()) + " '(a+)+$' --regex");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "aaa\nThe regular expression reached its match limit on 2 lines, which count as not "
            "matching.\n");
}

TEST(SearchTool, LinesLongerThan4MiBArePrintedCutAndToldOnStandardError) {
  // The "b needle" starts right after the part that is kept, so whatever finds it has looked past
  // the cut.
  const std::string long_line = std::string(marvetta::kLongLineBytes, 'a') + "b needle";
  ScratchFile file(long_line + "\nshort needle\n");
  const std::string told =
      "1 line is longer than 4 MiB: a line found is kept cut to its first 4 MiB, and a regular "
      "expression is matched on that part only.\n";
  // A text is found past the cut; the line is printed cut, with the mark.
  const ToolRun text = Tool("search " + Quoted(file.path()) + " NEEDLE");
  EXPECT_EQ(text.status, 0);
  // Compared inside EXPECT_TRUE, so that a failure prints a size and not two texts of 4 MiB.
  EXPECT_TRUE(text.out == std::string(marvetta::kLongLineBytes, 'a') + " [\xE2\x80\xA6]\n" +
                              "short needle\n" + told)
      << text.out.size() << " bytes out";
  // A pattern sees the first 4 MiB only.
  const ToolRun pattern = Tool("search " + Quoted(file.path()) + " 'b needle$' --regex");
  EXPECT_EQ(pattern.status, 0);
  // The long line's first 4 MiB are all a's, and "short needle" has no "b" before its needle, so
  // only the notice is left.
  EXPECT_EQ(pattern.out, told);
}

}  // namespace

// ---- search --follow ----

namespace {

// A log that grows while the tool reads it. Append opens the file by its path and closes it on
// every call, so the bytes have been handed to the system when it returns, and each call is a
// separate step for the follower.
class FollowedLog {
 public:
  explicit FollowedLog(const std::string& bytes) : file_(bytes) {}
  const std::string& path() const { return file_.path(); }
  void Append(const std::string& bytes) const {
    std::ofstream(path(), std::ios::binary | std::ios::app) << bytes;
  }

 private:
  ScratchFile file_;
};

TEST(SearchTool, FollowPrintsTheLinesFoundThenEachMatchAppendedOnceItEnds) {
  FollowedLog log("error one\nfine\nERROR two\npartial err");
  // Lines are read in the order printed, so a line that should not have been printed shows up as a
  // wrong answer to the next Line().
  ToolBeside search({"search", log.path(), "error", "--follow", "--line-numbers"});
  EXPECT_EQ(search.Line(), "1:error one");
  EXPECT_EQ(search.Line(), "3:ERROR two");
  // The unfinished line waits for its break; a CR LF in two writes is one.
  log.Append("or\r");
  log.Append("\nnothing here\n");
  EXPECT_EQ(search.Line(), "4:partial error");
  log.Append("caf\xC3");
  log.Append("\xA9 error\n");
  EXPECT_EQ(search.Line(), "6:caf\xC3\xA9 error");
}

TEST(SearchTool, FollowStartsAgainInTheNewFileAfterATruncationOrARotation) {
  FollowedLog log("old error\nold fine\n");
  const std::string errors = log.path() + ".errors";
  {
    ToolBeside search({"search", log.path(), "error", "--follow", "--line-numbers"}, errors);
    EXPECT_EQ(search.Line(), "1:old error");
    // The new text is shorter, 15 bytes after 19, and its line numbers start again at 1.
    std::ofstream(log.path(), std::ios::binary | std::ios::trunc) << "fine\nnew error\n";
    EXPECT_EQ(search.Line(), "2:new error");
    std::filesystem::rename(log.path(), log.path() + ".1");
    std::ofstream(log.path(), std::ios::binary) << "rotated error\n";
    EXPECT_EQ(search.Line(), "1:rotated error");
    std::filesystem::remove(log.path());
    // Gone, then back.
    for (int i = 0; i < 100; ++i) {
      // Waits up to 100 times 50 ms for the message. If the file came back at once, the tool might
      // never see it missing, and the check for "is gone" below would fail.
      std::ifstream told(errors);
      std::stringstream text;
      text << told.rdbuf();
      if (text.str().find("is gone") != std::string::npos) break;
      ::usleep(50000);
    }
    std::ofstream(log.path(), std::ios::binary) << "back error\n";
    EXPECT_EQ(search.Line(), "1:back error");
  }
  // Read after the block above has ended and the tool's object with it, so the messages are
  // complete.
  std::ifstream told(errors);
  std::stringstream text;
  text << told.rdbuf();
  EXPECT_NE(text.str().find("was replaced, truncated or rewritten; following it from its start"),
            std::string::npos);
  EXPECT_NE(text.str().find("is gone; waiting for it"), std::string::npos);
  // The log's ScratchFile removes only the log's own path; these two files were made beside it.
  std::filesystem::remove(errors);
  std::filesystem::remove(log.path() + ".1");
}

TEST(SearchTool, FollowTakesTheSearchOptions) {
  FollowedLog log(marvetta::testing_support::Utf16LeBytes(u"\uFEFFERROR 1\r\nerror 2\n"));
  ToolBeside search(
      {"search", log.path(), "ERROR [0-9]", "--follow", "--regex", "--case-sensitive"});
  EXPECT_EQ(search.Line(), "ERROR 1");
  // The appended bytes carry no mark, yet must be read as UTF-16 like the start of the file.
  // "error 3" is skipped for its case.
  log.Append(marvetta::testing_support::Utf16LeBytes(u"error 3\nERROR 4\n"));
  EXPECT_EQ(search.Line(), "ERROR 4");
}

TEST(SearchTool, FollowKeepsOnlyTheLinesOfALevel) {
  FollowedLog log("[ERROR] disk full\n[INFO] disk checked\n");
  ToolBeside search({"search", log.path(), "disk", "--follow", "--level", "error"});
  EXPECT_EQ(search.Line(), "[ERROR] disk full");
  // Both ways of writing a level count, "[ERROR]" and "level=error". All four lines hold "disk",
  // so the level alone decides.
  log.Append("level=info disk ok\nlevel=error disk gone\n");
  EXPECT_EQ(search.Line(), "level=error disk gone");
}

TEST(SearchTool, FollowRefusesWhatItCannotFollow) {
  ScratchFile file(kLog);
  EXPECT_EQ(Tool("search " + Quoted(file.path()) + " error --follow --count").status, 2);
  EXPECT_EQ(Tool("search - error --follow < " + Quoted(file.path())).status, 2);
  // A file missing at the start is an error, though one that vanishes while being followed is
  // waited for.
  EXPECT_EQ(Tool("search /nonexistent/log error --follow").status, 1);
}

// A writer process appending lines, some matching, at its own pace, one
// line written in two pieces now and then: search --follow prints exactly
// what tail -F | grep prints of it.
TEST(SearchTool, FollowPrintsWhatTailAndGrepPrintOfTheSameWriter) {
  FollowedLog log("start error\n");
  ToolBeside search({"search", log.path(), "error", "--follow"});
  // tail starts at the first line to include "start error", and -i matches the tool's default of
  // ignoring case. Without --line-buffered grep would hold its lines back in a pipe's buffer.
  RunningBeside tail_grep(
      {"/bin/sh", "-c",
       "tail -n +1 -F '" + log.path() + "' 2>/dev/null | grep --line-buffered -i error"});
  const ToolRun writer = Shell(
      "for i in $(seq 1 200); do "
      "if [ $((i % 7)) = 0 ]; then printf 'line %d ERROR\\n' $i; else printf 'line %d ok\\n' $i; "
      "fi >> '" +
      log.path() +
      "'; "
      "if [ $((i % 50)) = 0 ]; then printf 'half err' >> '" +
      log.path() +
      "'; sleep 0.05; "
      "printf 'or\\n' >> '" +
      log.path() +
      "'; fi; "
      "done");
  ASSERT_EQ(writer.status, 0);
  // The start line, 28 multiples of 7 up to 200, and 4 lines in two halves: 33. The count must be
  // exact, because both followers run on and give no end to read to.
  constexpr int kFound = 1 + 200 / 7 + 200 / 50;
  for (int i = 0; i < kFound; ++i) {
    const std::string theirs = tail_grep.Line();
    // Checked first, so that two followers which both give nothing do not pass as equal.
    ASSERT_NE(theirs, "<none>");
    ASSERT_EQ(search.Line(), theirs) << "line " << i << " found";
  }
}

}  // namespace
