// marvetta-tool's bash completion, run by bash with bash-completion as an
// interactive shell runs it: each command's options and encodings are the
// ones its usage names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tool_usage.h"

namespace {

namespace fs = std::filesystem;

// Puts a small bash script together around the completion file, runs it in a fresh bash inside a
// temporary folder, and compares what comes back with literal lists or with what ToolUsage reads
// from the tool's --help. Completions makes a folder of its own on each call, so the cases share
// no state and may run in any order. Bash's errors are read along with its output, so a failing
// script shows up as a mismatch.
const std::string kCompletion = std::string(MARVETTA_SOURCE_DIR) + "/resources/completion/marvetta-tool.bash";

// A folder with two files to complete, gone with the test.
class CompletionFolder {
 public:
  CompletionFolder() {
    std::string name = (fs::temp_directory_path() / "marvetta-completion-XXXXXX").string();
    // mkdtemp writes the unique letters over the X's in name itself, so it needs a writable
    // buffer.
    path_ = mkdtemp(name.data());
    std::ofstream(path_ / "app.log") << "one\n";
    std::ofstream(path_ / "results.txt") << "two\n";
  }
  ~CompletionFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A bash that has bash-completion, then runs `script`, in `folder`.
std::string Bash(const fs::path& folder, const std::string& script) {
  // The script goes to bash between single quotes, so it must hold none itself; that is why the
  // scripts below quote with double quotes only.
  return Shell("cd '" + folder.string() +
             "' && bash --norc --noprofile -c '"
             "source /usr/share/bash-completion/bash_completion || exit 9\n" +
             script + "' 2>&1")
      .out;
}

// What a Tab after `line` offers, one word a line, sorted: the function
// `complete -p` names for marvetta-tool is called as bash calls it.
std::set<std::string> Completions(const std::string& line) {
  CompletionFolder folder;
  // Sets the variables bash sets on a Tab. "marvetta-tool count a" gives three words and
  // COMP_CWORD 2, and the function gets the tool's name, "a" and "count". read drops a trailing
  // space, so an empty word is added for it: after "marvetta-tool " the word to complete is "" at
  // index 1.
  const std::string script =
      "source " + kCompletion + "\n" +
      "COMP_LINE=\"" + line + "\"; COMP_POINT=${#COMP_LINE}\n"
      "read -ra COMP_WORDS <<<\"$COMP_LINE\"\n"
      "[[ $COMP_LINE == *\" \" ]] && COMP_WORDS+=(\"\")\n"
      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
      "function=$(complete -p marvetta-tool | sed -n \"s/.* -F \\([^ ]*\\) .*/\\1/p\")\n"
      "\"$function\" marvetta-tool \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "printf \"%s\\n\" \"${COMPREPLY[@]}\"";
  std::set<std::string> offered;
  // With nothing offered printf still prints one blank line; Words drops it, and the set stays
  // empty.
  for (const std::string& word : Words(Bash(folder.path(), script))) offered.insert(word);
  return offered;
}

TEST(ToolCompletion, SourcingTheFileCompletesTheTool) {
  CompletionFolder folder;
  const std::string said = Bash(folder.path(), "source " + kCompletion + "\ncomplete -p marvetta-tool");
  EXPECT_EQ(said, "complete -F _marvetta_tool marvetta-tool\n");
}

TEST(ToolCompletion, BashCompletionFindsItByTheToolsName) {
  // Where the package puts it: a completions folder under a data folder.
  CompletionFolder folder;
  fs::create_directories(folder.path() / "share/bash-completion/completions");
  fs::copy_file(kCompletion, folder.path() / "share/bash-completion/completions/marvetta-tool");
  // The script never sources the file, so the registration has to come from the loader. $PWD is
  // the test's folder, where Bash has moved.
  const std::string said =
      Bash(folder.path(), "XDG_DATA_DIRS=$PWD/share _completion_loader marvetta-tool\n"
                          "complete -p marvetta-tool");
  EXPECT_EQ(said, "complete -F _marvetta_tool marvetta-tool\n");
}

struct Case {
  // Becomes part of the test's name, so it must be unique and hold no spaces or dashes.
  const char* name;
  const char* line;
  std::set<std::string> offered;
};

class ToolCompletionOf : public ::testing::TestWithParam<Case> {};

TEST_P(ToolCompletionOf, OffersWhatTheToolTakesThere) {
  EXPECT_EQ(Completions(GetParam().line), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ToolCompletionOf,
    ::testing::Values(
        Case{"AFewLettersOfACommand", "marvetta-tool se", {"search"}},
        Case{"AnOptionInPlaceOfACommand", "marvetta-tool --v", {"--version"}},
        Case{"TheFileAfterACommand", "marvetta-tool count a", {"app.log"}},
        Case{"TheFileOfSave", "marvetta-tool search app.log x --save r", {"results.txt"}},
        Case{"TheRestOfAnEncoding", "marvetta-tool search app.log x --encoding utf-1",
             {"utf-16be", "utf-16le"}},
        Case{"NothingForAnUnknownCommand", "marvetta-tool frobnicate app.log --", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolCompletion, OffersEveryCommandAndNoOther) {
  std::set<std::string> expected;
  for (const UsageLine& line : ToolUsage()) {
    if (!line.command.empty()) expected.insert(line.command);
    // The options on the line without a command stand where a command would, so they are offered
    // there too.
    if (line.command.empty()) expected.insert(line.options.begin(), line.options.end());
  }
  // Guards against comparing with a usage that was not read.
  ASSERT_TRUE(expected.contains("search"));
  EXPECT_EQ(Completions("marvetta-tool "), expected);
}

TEST(ToolCompletion, OffersEachCommandsOptionsAndEncodings) {
  for (const UsageLine& line : ToolUsage()) {
    if (line.command.empty()) continue;
    SCOPED_TRACE(line.text);
    const std::string start = "marvetta-tool " + line.command + " app.log ";
    EXPECT_EQ(Completions(start + "--"),
              std::set<std::string>(line.options.begin(), line.options.end()));
    if (!line.encodings.empty()) {
      // The space at the end asks for a new, empty word after --encoding, so nothing narrows the
      // list and each encoding must appear.
      EXPECT_EQ(Completions(start + "--encoding "),
                std::set<std::string>(line.encodings.begin(), line.encodings.end()));
    }
  }
}

}  // namespace
