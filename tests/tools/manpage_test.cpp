// The manual pages of marvetta-tool and marvetta say what the programs'
// --help says: the same commands, the same options, the same usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool_usage.h"

namespace {

std::string PagePath(const std::string& name) {
  return std::string(MARVETTA_SOURCE_DIR) + "/resources/man/" + name;
}

// groff's command for `page`, laid out as plain text on lines too long to
// wrap, so that a usage line stays one line.
std::string Groff(const std::string& page) {
  return "groff -man -Tutf8 -P-cbou -rLL=30000n -ww '" + PagePath(page) + "'";
}

std::string Rendered(const std::string& page) { return Shell(Groff(page) + " 2>/dev/null").out; }

// The lines of the section headed `heading` (a line that starts at the
// margin), up to the next heading.
std::vector<std::string> Section(const std::string& text, const std::string& heading) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() != ' ') {
      inside = line == heading;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The tags of a section's .TP paragraphs ("-h, --help", "count"): what
// starts at the tags' indent (7). A tag that fits before the body's indent
// (14) shares its line with the body; a longer one has a line of its own.
std::vector<std::string> Tags(const std::vector<std::string>& lines) {
  constexpr std::size_t kTag = 7, kBody = 14;
  std::vector<std::string> tags;
  for (const std::string& line : lines) {
    if (line.size() <= kTag || line.find_first_not_of(' ') != kTag) continue;
    const bool shares = line.size() > kBody && line[kBody - 1] == ' ' && line[kBody] != ' ';
    tags.push_back(line.substr(kTag, shares ? kBody - 1 - kTag : std::string::npos));
  }
  return tags;
}

// "-h, --help" as "-h" and "--help".
std::set<std::string> Names(const std::vector<std::string>& tags) {
  std::set<std::string> names;
  for (const std::string& tag : tags)
    for (const std::string& part : SplitAt(tag, ',')) names.insert(Words(part).front());
  return names;
}

// The long options `text` names.
std::set<std::string> OptionsNamed(const std::string& text) {
  static const std::regex option("--[a-z][a-z0-9-]*");
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it)
    found.insert(it->str());
  return found;
}

class ManualPage : public ::testing::TestWithParam<const char*> {};

TEST_P(ManualPage, IsLaidOutWithoutAWarning) {
  const ToolRun warnings = Shell(Groff(GetParam()) + " 2>&1 >/dev/null");
  EXPECT_EQ(warnings.status, 0);
  EXPECT_EQ(warnings.out, "");
  // At the width of a terminal too, where long usage lines must break.
  EXPECT_EQ(Shell("groff -man -Tutf8 -ww -z '" + PagePath(GetParam()) + "' 2>&1").out, "");
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ManualPage,
                         ::testing::Values("marvetta.1", "marvetta-tool.1"));

TEST(ToolManualPage, ItsSynopsisIsTheUsageLineForLine) {
  std::vector<std::string> synopsis;
  for (const std::string& line : Section(Rendered("marvetta-tool.1"), "SYNOPSIS")) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    synopsis.push_back(text);
  }
  std::vector<std::string> usage;
  for (const UsageLine& line : ToolUsage()) usage.push_back(line.text);
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(synopsis, usage);
}

TEST(ToolManualPage, DescribesEveryCommandAndNoOther) {
  std::set<std::string> commands;
  for (const UsageLine& line : ToolUsage())
    if (!line.command.empty()) commands.insert(line.command);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(Names(Tags(Section(Rendered("marvetta-tool.1"), "COMMANDS"))), commands);
}

TEST(ToolManualPage, DescribesEveryOptionAndNamesNoOther) {
  std::set<std::string> options;
  for (const UsageLine& line : ToolUsage()) options.insert(line.options.begin(), line.options.end());
  ASSERT_TRUE(options.contains("--encoding"));
  const std::string page = Rendered("marvetta-tool.1");
  EXPECT_EQ(Names(Tags(Section(page, "OPTIONS"))), options);
  // Nowhere in the page, not in its prose nor its examples, is there an
  // option the tool does not take.
  for (const std::string& named : OptionsNamed(page))
    EXPECT_TRUE(options.contains(named)) << named << " is named in the page";
}

// `marvetta --help`'s entries: "FILE", "-h", "--help", "--version".
std::set<std::string> WindowHelpEntries(const std::string& help) {
  std::vector<std::string> entries;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("  ")) entries.push_back(line.substr(2, line.find("  ", 2) - 2));
  return Names(entries);
}

TEST(WindowManualPage, DescribesWhatTheHelpDoesAndNoMore) {
  const ToolRun help = Shell(std::string("'") + MARVETTA_BIN_DIR + "/marvetta' --help");
  ASSERT_EQ(help.status, 0);
  const std::set<std::string> entries = WindowHelpEntries(help.out);
  ASSERT_TRUE(entries.contains("--help"));
  const std::string page = Rendered("marvetta.1");
  EXPECT_EQ(Names(Tags(Section(page, "OPTIONS"))), entries);
  for (const std::string& named : OptionsNamed(Joined(Section(page, "SYNOPSIS"))))
    EXPECT_TRUE(entries.contains(named)) << named << " is in the synopsis";
  // The help's usage line is the page's first synopsis.
  const std::string usage = help.out.substr(0, help.out.find('\n'));
  ASSERT_TRUE(usage.starts_with("Usage: "));
  EXPECT_NE(Joined(Section(page, "SYNOPSIS")).find(usage.substr(7)), std::string::npos);
}

// The keys and mouse actions in the first column of README.md's table
// under "## Keys and mouse".
std::vector<std::string> ReadmeKeys() {
  std::ifstream in(std::string(MARVETTA_SOURCE_DIR) + "/README.md");
  std::vector<std::string> keys;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) inside = line == "## Keys and mouse";
    if (!inside || !line.starts_with("| ") || line.starts_with("| Key ")) continue;
    std::string key = line.substr(2, line.find(" |", 2) - 2);
    key.erase(std::remove(key.begin(), key.end(), '`'), key.end());
    keys.push_back(key);
  }
  return keys;
}

TEST(WindowManualPage, HoldsEveryKeyOfTheReadmesTable) {
  const std::vector<std::string> keys = ReadmeKeys();
  ASSERT_GT(keys.size(), 10u);
  const std::string page = Joined(Section(Rendered("marvetta.1"), "KEYS"));
  for (const std::string& key : keys)
    EXPECT_NE(page.find(key), std::string::npos) << key << " is not in the page's KEYS";
}

}  // namespace
