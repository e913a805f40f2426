#include "core/look/level.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace marvetta {
namespace {

// What a word of the table is: a level, or a key whose value is one.
enum class Key : std::uint8_t { kNone, kLevel, kSyslog, kLevelOrSyslog };

struct Word {
  std::string_view folded;
  Level level;
  Key key = Key::kNone;
};

constexpr Word kWords[] = {
    {"fatal", Level::kFatal},       {"ftl", Level::kFatal},
    {"critical", Level::kFatal},    {"crit", Level::kFatal},
    {"emerg", Level::kFatal},       {"emergency", Level::kFatal},
    {"alert", Level::kFatal},       {"panic", Level::kFatal},
    {"error", Level::kError},       {"err", Level::kError},
    {"severe", Level::kError},      {"warn", Level::kWarn},
    {"warning", Level::kWarn},      {"wrn", Level::kWarn},
    {"info", Level::kInfo},         {"inf", Level::kInfo},
    {"information", Level::kInfo},  {"notice", Level::kInfo},
    {"debug", Level::kDebug},       {"dbg", Level::kDebug},
    {"trace", Level::kTrace},       {"trc", Level::kTrace},
    {"verbose", Level::kTrace},     {"vrb", Level::kTrace},
    {"level", Level::kNone, Key::kLevel},
    {"lvl", Level::kNone, Key::kLevel},
    {"loglevel", Level::kNone, Key::kLevel},
    {"severity", Level::kNone, Key::kLevelOrSyslog},
    {"priority", Level::kNone, Key::kSyslog},
};
constexpr std::size_t kLongestWord = 11;

// For each first letter, the lengths of the table's words that begin with
// it (bit n for length n): most words of a line are passed over on this
// alone.
constexpr std::array<std::uint16_t, 26> LengthsByLetter() {
  std::array<std::uint16_t, 26> lengths{};
  for (const Word& word : kWords)
    lengths[static_cast<std::size_t>(word.folded[0] - 'a')] |=
        static_cast<std::uint16_t>(1u << word.folded.size());
  return lengths;
}
constexpr std::array<std::uint16_t, 26> kLengthsByLetter = LengthsByLetter();

// A folded word of up to 16 letters in two numbers, compared at once.
struct Packed {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  constexpr void Put(std::size_t i, unsigned c) {
    (i < 8 ? low : high) |= std::uint64_t{c} << (8 * (i % 8));
  }
  constexpr bool operator==(const Packed&) const = default;
};

constexpr std::array<Packed, std::size(kWords)> PackedWords() {
  std::array<Packed, std::size(kWords)> packed{};
  for (std::size_t w = 0; w < std::size(kWords); ++w)
    for (std::size_t i = 0; i < kWords[w].folded.size(); ++i)
      packed[w].Put(i, static_cast<unsigned char>(kWords[w].folded[i]));
  return packed;
}
constexpr std::array<Packed, std::size(kWords)> kPackedWords = PackedWords();

// Every byte a non-ASCII character is made of counts as part of a word.
constexpr std::array<bool, 256> WordBytes() {
  std::array<bool, 256> word{};
  for (unsigned c = 0; c < 256; ++c)
    word[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '_' || c >= 128;
  return word;
}
constexpr std::array<bool, 256> kWordBytes = WordBytes();

constexpr unsigned kNothing = 0;  // before a line's start

bool IsWord(unsigned c) { return c < 256 ? kWordBytes[c] : true; }
bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }
unsigned Fold(unsigned c) { return c - 'A' < 26u ? c + ('a' - 'A') : c; }

Level OfSyslogSeverity(unsigned severity) {
  constexpr Level kBySeverity[] = {Level::kFatal, Level::kFatal, Level::kFatal, Level::kError,
                                   Level::kWarn,  Level::kInfo,  Level::kInfo,  Level::kDebug};
  return kBySeverity[severity % 8];
}

// A line's first units, copied and followed by zeros, so that a look past
// the line's end needs no bound check: a zero is no word and no sign the
// scan looks for, as the line's end is none.
constexpr std::size_t kCopiedUnits = kLevelScanBytes + 56;
constexpr std::size_t kPadding = 8;

template <typename Unit>
class Units {
 public:
  Units(const Unit* data, std::size_t size) {
    const std::size_t copied = std::min(size, kCopiedUnits);
    std::memcpy(units_, data, copied * sizeof(Unit));
    std::memset(units_ + copied, 0, (kCopiedUnits + kPadding - copied) * sizeof(Unit));
  }
  // The scan never looks more than a unit past the copy.
  unsigned operator[](std::size_t i) const { return units_[i]; }

 private:
  std::make_unsigned_t<Unit> units_[kCopiedUnits + kPadding];
};

template <typename Unit>
class Scan {
 public:
  // `window`: the units looked at, from the line's start.
  Scan(const Unit* line, std::size_t size, std::size_t window)
      : line_(line, size), window_(window) {}

  Level Run() {
    if (std::optional<Level> level = SyslogPrefix()) return *level;
    if (std::optional<Level> level = GlogPrefix()) return *level;
    // A JSON line's level key counts before any word of its message.
    if (StartsAsJson()) {
      if (std::optional<Level> level = Words(/*keys_only=*/true)) return *level;
    }
    return Words(/*keys_only=*/false).value_or(Level::kNone);
  }

 private:
  // The first level the words give, left to right.
  std::optional<Level> Words(bool keys_only) const {
    std::size_t i = 0;
    for (;;) {
      while (i < window_ && !IsWord(line_[i])) ++i;
      if (i >= window_) return std::nullopt;
      const std::size_t start = i;
      while (IsWord(line_[i])) ++i;
      // Only whole words within the window count.
      if (i > window_) return std::nullopt;
      if (std::optional<Level> level = WordAt(start, i, keys_only)) return level;
    }
  }

  std::optional<Level> WordAt(std::size_t start, std::size_t end, bool keys_only) const {
    const std::size_t length = end - start;
    if (length == 1) return keys_only ? std::nullopt : Bracketed(start);
    const Word* word = Lookup(start, end);
    if (!word) return std::nullopt;
    if (word->key != Key::kNone) return ValueOf(*word, end);
    if (keys_only || !StandsAlone(start, end)) return std::nullopt;
    return word->level;
  }

  // The table's word that line_[start, end) is, folded.
  const Word* Lookup(std::size_t start, std::size_t end) const {
    const std::size_t length = end - start;
    const unsigned first = Fold(line_[start]);
    if (length > kLongestWord || first - 'a' >= 26u ||
        !(kLengthsByLetter[first - 'a'] & (1u << length)))
      return nullptr;
    Packed folded{};
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned c = Fold(line_[start + i]);
      if (c >= 128) return nullptr;
      folded.Put(i, c);
    }
    for (std::size_t i = 0; i < std::size(kWords); ++i)
      if (kPackedWords[i] == folded) return &kWords[i];
    return nullptr;
  }

  // Not a key, nor part of a path, a file name or a hyphenated word.
  bool StandsAlone(std::size_t start, std::size_t end) const {
    const unsigned before = start > 0 ? line_[start - 1] : kNothing;
    const unsigned after = line_[end];
    const unsigned after_next = line_[end + 1];
    if (after == '=' || (after == '"' && after_next == ':')) return false;
    if (before == '/' || before == '\\' || before == '.' || after == '/') return false;
    if (after == '.' && IsWord(after_next)) return false;
    if (before == '-' && start >= 2 && IsWord(line_[start - 2])) return false;
    if (after == '-' && IsWord(after_next)) return false;
    return true;
  }

  // The level a key ending at `end` gives: "key=value", "key: value",
  // "\"key\":\"value\"", the value a level word or a number.
  std::optional<Level> ValueOf(const Word& key, std::size_t end) const {
    std::size_t i = end;
    if (line_[i] == '"') ++i;
    if (line_[i] != '=' && line_[i] != ':') return std::nullopt;
    ++i;
    while (line_[i] == ' ') ++i;
    if (line_[i] == '"') ++i;
    const std::size_t start = i;
    while (IsWord(line_[i])) ++i;
    if (i == start || i > window_) return std::nullopt;
    if (IsDigit(line_[start])) return NumberLevel(key.key, start, i);
    const Word* value = Lookup(start, i);
    if (!value || value->key != Key::kNone) return std::nullopt;
    return value->level;
  }

  std::optional<Level> NumberLevel(Key key, std::size_t start, std::size_t end) const {
    unsigned number = 0;
    for (std::size_t i = start; i < end; ++i) {
      if (!IsDigit(line_[i]) || end - start > 2) return std::nullopt;
      number = number * 10 + (line_[i] - '0');
    }
    if (key != Key::kLevel && end - start == 1 && number <= 7) return OfSyslogSeverity(number);
    if (key == Key::kSyslog || number % 10 != 0 || number < 10 || number > 60)
      return std::nullopt;
    // pino and bunyan: 10 trace, 20 debug, 30 info, 40 warn, 50 error, 60 fatal.
    return static_cast<Level>(number / 10);
  }

  // "[E]" or "<E>".
  std::optional<Level> Bracketed(std::size_t at) const {
    const unsigned before = at > 0 ? line_[at - 1] : kNothing;
    const unsigned after = line_[at + 1];
    if (!((before == '[' && after == ']') || (before == '<' && after == '>')) || at + 1 >= window_)
      return std::nullopt;
    switch (line_[at]) {
      case 'F': return Level::kFatal;
      case 'E': return Level::kError;
      case 'W': return Level::kWarn;
      case 'I': return Level::kInfo;
      case 'D': return Level::kDebug;
      case 'T':
      case 'V': return Level::kTrace;
      default: return std::nullopt;
    }
  }

  // "<PRI>" at the start, PRI 0 to 191.
  std::optional<Level> SyslogPrefix() const {
    if (line_[0] != '<') return std::nullopt;
    unsigned value = 0;
    std::size_t i = 1;
    for (; i <= 3 && IsDigit(line_[i]); ++i) value = value * 10 + (line_[i] - '0');
    if (i == 1 || line_[i] != '>' || value > 191) return std::nullopt;
    return OfSyslogSeverity(value % 8);
  }

  // "E0101 " at the start.
  std::optional<Level> GlogPrefix() const {
    for (std::size_t i = 1; i <= 4; ++i)
      if (!IsDigit(line_[i])) return std::nullopt;
    if (line_[5] != ' ') return std::nullopt;
    switch (line_[0]) {
      case 'F': return Level::kFatal;
      case 'E': return Level::kError;
      case 'W': return Level::kWarn;
      case 'I': return Level::kInfo;
      default: return std::nullopt;
    }
  }

  bool StartsAsJson() const {
    std::size_t i = 0;
    while (line_[i] == ' ' || line_[i] == '\t') ++i;
    return line_[i] == '{';
  }

  Units<Unit> line_;
  std::size_t window_;
};

}  // namespace

Level LevelOf(std::string_view line) {
  return Scan<char>(line.data(), line.size(), std::min(line.size(), kLevelScanBytes)).Run();
}

Level LevelOf(std::u16string_view line) {
  // The units whose UTF-8 lies within the first kLevelScanBytes bytes.
  std::size_t window = 0;
  for (std::size_t bytes = 0; window < line.size(); ++window) {
    const char16_t c = line[window];
    // A surrogate is half of a four-byte character.
    bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c < 0xE000) ? 2 : 3;
    if (bytes > kLevelScanBytes) break;
  }
  return Scan<char16_t>(line.data(), line.size(), window).Run();
}

std::string_view LevelName(Level level) {
  constexpr std::string_view kNames[kLevelCount] = {"none", "trace", "debug", "info",
                                                    "warn", "error", "fatal"};
  return kNames[static_cast<std::size_t>(level)];
}

std::optional<Level> LevelNamed(std::string_view name) {
  for (int i = 0; i < kLevelCount; ++i) {
    const Level level = static_cast<Level>(i);
    const std::string_view known = LevelName(level);
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t c = 0; c < name.size(); ++c)
      same = same && Fold(static_cast<unsigned char>(name[c])) == static_cast<unsigned>(known[c]);
    if (same) return level;
  }
  return std::nullopt;
}

}  // namespace marvetta
