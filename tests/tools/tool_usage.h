// marvetta-tool's usage as its --help prints it, taken apart, so that the
// manual page and the shell completion can be held to it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/tool_run.h"

// One line of the usage, as in
// "marvetta-tool rows FILE FIRST LAST [--encoding default|utf-16le|utf-16be]".
struct UsageLine {
  std::string text;                    // the line, without its indent
  std::string command;                 // "rows"; empty on "--help | --version"
  std::vector<std::string> options;    // "--encoding", in their order
  std::vector<std::string> encodings;  // what --encoding takes here
};

inline std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

inline std::string WithoutBrackets(std::string word) {
  if (!word.empty() && word.front() == '[') word.erase(0, 1);
  if (!word.empty() && word.back() == ']') word.pop_back();
  return word;
}

inline std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// The lines after "usage:" of `marvetta-tool --help`.
inline std::vector<UsageLine> ToolUsage() {
  std::istringstream in(Tool("--help").out);
  std::vector<UsageLine> usage;
  std::string line;
  std::getline(in, line);  // "usage:"
  while (std::getline(in, line)) {
    UsageLine entry;
    const std::vector<std::string> words = Words(line);
    for (std::size_t i = 0; i < words.size(); ++i) {
      entry.text += (i ? " " : "") + words[i];
      const std::string word = WithoutBrackets(words[i]);
      if (i == 1 && !word.starts_with("--")) entry.command = word;
      if (word.starts_with("--")) entry.options.push_back(word);
      if (word == "--encoding" && i + 1 < words.size())
        entry.encodings = SplitAt(WithoutBrackets(words[i + 1]), '|');
    }
    usage.push_back(entry);
  }
  return usage;
}
