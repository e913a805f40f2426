#include "core/source/rotation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace marvetta {
namespace {

constexpr std::array<std::string_view, 4> kCompressedEndings = {".gz", ".zst", ".xz", ".bz2"};
constexpr std::size_t kMostNumberDigits = 6;
constexpr std::size_t kLeastDateDigits = 8;

// Where a rotated file stands in its set: dated before numbered; then by
// its date's digits, or by its number, highest (oldest) first.
struct Age {
  bool numbered = false;
  std::string date;  // the date's digits
  long number = 0;

  bool OlderThan(const Age& other) const {
    if (numbered != other.numbered) return !numbered;
    if (numbered) return number > other.number;
    // The most significant digits first (a year, then its month...), so the
    // digits compare as text: "2026121410" comes before "20261215".
    return date < other.date;
  }
};

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The age a rotation's mark gives: ".N", or '-', '.' or '_' and a date.
std::optional<Age> AgeOfMark(std::string_view mark) {
  if (mark.size() < 2) return std::nullopt;
  const char lead = mark[0];
  const std::string_view rest = mark.substr(1);
  if (lead == '.' && rest.size() <= kMostNumberDigits && std::all_of(rest.begin(), rest.end(), IsDigit))
    return Age{true, {}, std::stol(std::string(rest))};
  if (lead != '-' && lead != '.' && lead != '_') return std::nullopt;
  if (!IsDigit(rest.front()) || !IsDigit(rest.back())) return std::nullopt;
  Age age;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (IsDigit(c))
      age.date.push_back(c);
    else if ((c != '-' && c != '_') || !IsDigit(rest[i + 1]))
      return std::nullopt;
  }
  if (age.date.size() < kLeastDateDigits) return std::nullopt;
  return age;
}

// How old `candidate` is as a rotated file of the log named `log`; nothing
// when it is not one.
std::optional<Age> AgeAsRotated(std::string_view log, std::string_view candidate) {
  for (std::string_view ending : kCompressedEndings)
    if (candidate.ends_with(ending)) {
      candidate.remove_suffix(ending.size());
      break;
    }
  if (candidate.size() > log.size() && candidate.starts_with(log))
    if (std::optional<Age> age = AgeOfMark(candidate.substr(log.size()))) return age;
  // logrotate's `extension`: the mark goes before the log's extension.
  const std::size_t dot = log.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view stem = log.substr(0, dot), extension = log.substr(dot);
  if (candidate.size() <= log.size() || !candidate.starts_with(stem) ||
      !candidate.ends_with(extension))
    return std::nullopt;
  return AgeOfMark(
      candidate.substr(stem.size(), candidate.size() - stem.size() - extension.size()));
}

struct Split {
  std::string folder;  // with its final separator; empty for the current folder
  std::string name;
};
Split SplitPath(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  if (at == std::string::npos) return {"", path};
  return {path.substr(0, at + 1), path.substr(at + 1)};
}

}  // namespace

std::vector<std::string> RotatedSet(const std::string& path) {
  const Split split = SplitPath(path);
  const std::vector<std::string> names =
      platform::NamesInFolder(split.folder.empty() ? "." : split.folder);
  // A rotated file opened stands for the log it was rotated from.
  std::string log = split.name;
  if (std::find(names.begin(), names.end(), log) != names.end())
    for (const std::string& other : names)
      if (other != log && other.size() < log.size() && AgeAsRotated(other, log)) {
        log = other;
        break;
      }

  std::vector<std::pair<Age, std::string>> rotated;
  for (const std::string& name : names)
    if (name != log)
      if (std::optional<Age> age = AgeAsRotated(log, name)) rotated.emplace_back(*age, name);
  if (rotated.empty()) return {path};
  std::sort(rotated.begin(), rotated.end(), [](const auto& a, const auto& b) {
    if (a.first.OlderThan(b.first)) return true;
    if (b.first.OlderThan(a.first)) return false;
    return a.second < b.second;  // "name.1" before "name.1.gz": one order every time
  });
  std::vector<std::string> set;
  for (const auto& [age, name] : rotated) set.push_back(split.folder + name);
  set.push_back(split.folder + log);
  return set;
}

}  // namespace marvetta
