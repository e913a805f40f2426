// marvetta-tool levels and search --level, run as a user would run them,
// and held against ripgrep where the two must agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "loggen.h"
#include "support/scratch_folder.h"
#include "support/tool_run.h"

namespace {

class LevelsToolTest : public ScratchFolderTest {
 protected:
  // A log of the benchmarks' kind: each line's level word, in brackets,
  // is the only one in it, and stack traces follow some errors.
  std::string GeneratedLog() {
    loggen::LogGenerator generator;
    std::string text;
    for (int i = 0; i < 20000; ++i) text += generator.NextEntry();
    return Write("app.log", text);
  }
};

TEST_F(LevelsToolTest, LevelsCountsLinesPerLevelMostSevereFirst) {
  const std::string path =
      Write("a.log", "2024 ERROR a\nINFO b\nwarn: c\nnothing\n{\"level\":60}\n[D] e\nerrors=0");
  const ToolRun run = Tool("levels '" + path + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "fatal\t1\nerror\t1\nwarn\t1\ninfo\t1\ndebug\t1\ntrace\t0\nnone\t2\n");
}

TEST_F(LevelsToolTest, Utf16LogsAreCountedInTheirText) {
  // "ERROR x\nwarn y" in UTF-16 LE with its mark.
  const std::string path = Write("u.log", std::string("\xFF\xFE"
                                                      "E\0R\0R\0O\0R\0 \0x\0\n\0w\0a\0r\0n\0 \0y\0",
                                                      30));
  EXPECT_EQ(Tool("levels '" + path + "'").out,
            "fatal\t0\nerror\t1\nwarn\t1\ninfo\t0\ndebug\t0\ntrace\t0\nnone\t0\n");
}

TEST_F(LevelsToolTest, CountsAgreeWithRipgrepOnWholeWords) {
  const std::string path = GeneratedLog();
  const std::string levels = Tool("levels '" + path + "'").out;
  for (const char* level : {"error", "warn", "info", "debug", "trace"}) {
    const ToolRun rg = Shell(std::string("rg -c -i -w ") + level + " '" + path + "'");
    ASSERT_EQ(rg.status, 0) << level;
    EXPECT_NE(levels.find(std::string(level) + "\t" + rg.out), std::string::npos)
        << level << ": " << levels << " against rg's " << rg.out;
    // search --level finds the same lines, with and without a text.
    EXPECT_EQ(Tool("search '" + path + "' '' --count --level " + level).out, rg.out) << level;
    EXPECT_EQ(Tool("search '" + path + "' timeout --count --level " + level).out,
              Shell(std::string("rg -i -w ") + level + " '" + path + "' | rg -c -i -F timeout").out)
        << level;
  }
}

TEST_F(LevelsToolTest, SearchByLevelPrintsOnlyThatLevelsLines) {
  const std::string path = Write("b.log", "ERROR one\nINFO error two\nERROR three\n[E] four\n");
  EXPECT_EQ(Tool("search '" + path + "' o --level error --line-numbers").out,
            "1:ERROR one\n3:ERROR three\n4:[E] four\n");
  const std::string saved = (dir_ / "out.txt").string();
  EXPECT_EQ(Tool("search '" + path + "' t --level error --save '" + saved + "'").status, 0);
  std::ifstream in(saved, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ERROR three\r\n");
}

TEST_F(LevelsToolTest, AnUnknownLevelIsAWrongArgument) {
  const std::string path = Write("c.log", "x\n");
  const ToolRun run = Tool("search '" + path + "' x --level loud");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.out.find("--level takes fatal, error, warn, info, debug, trace or none"),
            std::string::npos);
}

}  // namespace
