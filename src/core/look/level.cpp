#include "core/look/level.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "core/text/byteclasses.h"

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
constexpr std::size_t kCopiedUnits = kLevelPrefixUnits;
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

// A line's bytes read where they lie, a look at or past the first
// kCopiedUnits giving a zero as a copy's padding does, so a scan of them
// sees what a scan of the copy sees.
class InPlace {
 public:
  InPlace(const char* data, std::size_t size)
      : bytes_(reinterpret_cast<const unsigned char*>(data)), size_(std::min(size, kCopiedUnits)) {}
  unsigned operator[](std::size_t i) const { return i < size_ ? bytes_[i] : 0; }

 private:
  const unsigned char* bytes_;
  std::size_t size_;
};

// The rules over a line's units as `Line` reads them (Units or InPlace).
template <typename Line>
class Scan {
 public:
  // `window`: the units looked at, from the line's start.
  template <typename Unit>
  Scan(const Unit* line, std::size_t size, std::size_t window)
      : line_(line, size), window_(window) {}

  Level Run() const {
    return Run([this](bool keys_only) { return Words(keys_only); });
  }

  // The same with the words' levels found by `words(keys_only)`, which
  // must give what Words gives.
  template <typename WordsOf>
  Level Run(const WordsOf& words) const {
    if (std::optional<Level> level = SyslogPrefix()) return *level;
    if (std::optional<Level> level = GlogPrefix()) return *level;
    // A JSON line's level key counts before any word of its message.
    if (StartsAsJson()) {
      if (std::optional<Level> level = words(/*keys_only=*/true)) return *level;
    }
    return words(/*keys_only=*/false).value_or(Level::kNone);
  }

  // The level the word line[start, end) gives, or the value of the key it
  // is; with `keys_only`, only a key's.
  std::optional<Level> WordAt(std::size_t start, std::size_t end, bool keys_only) const {
    if (end - start == 1) return keys_only ? std::nullopt : Bracketed(start);
    return TableWordAt(start, end, Lookup(start, end), keys_only);
  }

  // The same for a word of more than one unit whose entry in the table
  // is `word` (null for none).
  std::optional<Level> TableWordAt(std::size_t start, std::size_t end, const Word* word,
                                   bool keys_only) const {
    if (!word) return std::nullopt;
    if (word->key != Key::kNone) return ValueOf(*word, end);
    if (keys_only || !StandsAlone(start, end)) return std::nullopt;
    return word->level;
  }

  // Where the word that starts at `start` ends, or window + 1 when it runs
  // past the window.
  std::size_t WordEnd(std::size_t start) const {
    std::size_t i = start;
    while (i <= window_ && IsWord(line_[i])) ++i;
    return i;
  }

  std::size_t window() const { return window_; }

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

  Line line_;
  std::size_t window_;
};

// The table's words of each first letter and length, at most two: the
// few a word is compared with.
struct WordsOfStart {
  std::uint8_t word[2];  // 1 + their indices in kWords; 0 for none
};
using WordsByStart = std::array<std::array<WordsOfStart, kLongestWord + 1>, 26>;
constexpr WordsByStart ByStart() {
  WordsByStart by_start{};
  for (std::size_t w = 0; w < std::size(kWords); ++w) {
    WordsOfStart& of =
        by_start[static_cast<std::size_t>(kWords[w].folded[0] - 'a')][kWords[w].folded.size()];
    of.word[of.word[0] == 0 ? 0 : 1] = static_cast<std::uint8_t>(w + 1);
  }
  return by_start;
}
constexpr WordsByStart kWordsByStart = ByStart();
static_assert([] {
  // No third word of one first letter and length would find a place.
  std::size_t placed = 0;
  for (const auto& letter : kWordsByStart)
    for (const WordsOfStart& of : letter) placed += (of.word[0] != 0) + (of.word[1] != 0);
  return placed == std::size(kWords);
}());

// kPackedWords after a first entry for the slots of no word, which no
// folded word can be: a folded word's bytes past its length are zeros.
constexpr std::array<Packed, std::size(kWords) + 1> PackedSlots() {
  std::array<Packed, std::size(kWords) + 1> slots{};
  slots[0] = {~std::uint64_t{0}, ~std::uint64_t{0}};
  for (std::size_t w = 0; w < std::size(kWords); ++w) slots[w + 1] = kPackedWords[w];
  return slots;
}
constexpr std::array<Packed, std::size(kWords) + 1> kPackedSlots = PackedSlots();

// The low `bytes` bytes of a number (bytes <= 8).
constexpr std::uint64_t LowBytes(std::size_t bytes) {
  return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
}

// Scan::Lookup of the word of `length` units at `word`, one of `of`'s,
// folded 16 bytes at once, of which all must be readable. OR 0x20 folds a
// capital as Fold does and makes no other word byte a small letter.
const Word* LookupInPlace(const unsigned char* word, std::size_t length, const WordsOfStart& of) {
  Packed folded;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kFold = 0x2020202020202020u;
    std::memcpy(&folded.low, word, 8);
    std::memcpy(&folded.high, word + 8, 8);
    folded.low = (folded.low | kFold) & LowBytes(length);
    folded.high = (folded.high | kFold) & LowBytes(length > 8 ? length - 8 : 0);
  } else {
    for (std::size_t i = 0; i < length; ++i) folded.Put(i, word[i] | 0x20u);
  }
  if (kPackedSlots[of.word[0]] == folded) return &kWords[of.word[0] - 1u];
  if (kPackedSlots[of.word[1]] == folded) return &kWords[of.word[1] - 1u];
  return nullptr;
}

// The first bytes of what Scan::Run looks for before the words: a syslog
// priority, a glog prefix, a JSON line's "{" and the blanks before it.
constexpr std::array<bool, 256> PrefixStarts() {
  std::array<bool, 256> starts{};
  for (const unsigned char c : std::string_view("<IWEF \t{")) starts[c] = true;
  return starts;
}
constexpr std::array<bool, 256> kPrefixStarts = PrefixStarts();

// What Scan::StandsAlone looks for right before or after a word.
constexpr std::array<bool, 256> NearSigns() {
  std::array<bool, 256> signs{};
  for (const unsigned char c : std::string_view("/\\.-=\"")) signs[c] = true;
  return signs;
}
constexpr std::array<bool, 256> kNearSigns = NearSigns();

// The words of line[0, window) that begin with an ASCII letter, in order,
// found kClassifiedBytes bytes at a time: the only words that can be a
// level word, a key or "[E]". A byte at or past the line's end is no word
// byte, as InPlace reads it.
class LetterWords {
 public:
  struct Found {
    std::size_t start;  // window when no word is left
    std::size_t end;    // 0 when it lies past the block: the scan tells it
  };

  // `readable`: the bytes from `line` on that may be read, at least `size`.
  LetterWords(const unsigned char* line, std::size_t size, std::size_t readable,
              std::size_t window)
      : line_(line), size_(size), readable_(readable), window_(window) {}

  Found Next() {
    while (starts_ == 0) {
      if (next_block_ >= window_) return {window_, 0};
      Classify();
    }
    const auto offset = static_cast<unsigned>(std::countr_zero(starts_));
    starts_ &= starts_ - 1;
    const std::size_t start = next_block_ - kClassifiedBytes + offset;
    // The first byte after the word within the block, if the block has one.
    const std::uint32_t after = ~word_ >> offset;
    if (after == 0) return {start, 0};
    return {start, start + static_cast<unsigned>(std::countr_zero(after))};
  }

 private:
  void Classify() {
    const unsigned char* block = line_ + next_block_;
    // Near the end of what may be read the line's rest is copied out.
    unsigned char copy[kClassifiedBytes];
    if (readable_ - next_block_ < kClassifiedBytes) {
      std::memset(copy, 0, sizeof copy);
      std::memcpy(copy, block, size_ - next_block_);
      block = copy;
    }
    const ByteClasses classes = ClassifyBytes(block);
    const std::uint32_t in_line = BitsBelow(size_ - next_block_);
    word_ = classes.word & in_line;
    starts_ = word_ & ~(word_ << 1 | word_before_) & classes.letter &
              BitsBelow(window_ - next_block_);
    word_before_ = word_ >> (kClassifiedBytes - 1);
    next_block_ += kClassifiedBytes;
  }

  static std::uint32_t BitsBelow(std::size_t n) {
    return n >= kClassifiedBytes ? ~0u : (1u << n) - 1;
  }

  const unsigned char* line_;
  std::size_t size_;
  std::size_t readable_;
  std::size_t window_;
  std::size_t next_block_ = 0;
  std::uint32_t word_ = 0;         // the word bytes of the block before next_block_
  std::uint32_t starts_ = 0;       // its letter words' starts not yet given
  std::uint32_t word_before_ = 0;  // 1 when the block before it ends in a word byte
};

// Scan::Words over the words LetterWords finds: the others give no level,
// and once a word runs past the window no other starts within it.
std::optional<Level> WordsInPlace(const Scan<InPlace>& scan, const unsigned char* line,
                                  std::size_t size, std::size_t readable, bool keys_only) {
  const std::size_t window = scan.window();
  LetterWords words(line, size, readable, window);
  for (LetterWords::Found word; (word = words.Next()).start < window;) {
    const std::size_t end = word.end != 0 ? word.end : scan.WordEnd(word.start);
    if (end > window) return std::nullopt;
    const std::size_t length = end - word.start;
    if (length == 1) {
      if (std::optional<Level> level = scan.WordAt(word.start, end, keys_only)) return level;
      continue;
    }
    // Most words are passed over on their first letter and length alone.
    if (length > kLongestWord) continue;
    const WordsOfStart& of = kWordsByStart[(line[word.start] | 0x20u) - 'a'][length];
    if (of.word[0] == 0) continue;
    // The word's 16 bytes, copied out near the end of what may be read.
    const unsigned char* at = line + word.start;
    unsigned char copy[16];
    if (readable - word.start < sizeof copy) {
      std::memset(copy, 0, sizeof copy);
      std::memcpy(copy, at, std::min(sizeof copy, size - word.start));
      at = copy;
    }
    const Word* table_word = LookupInPlace(at, length, of);
    if (!table_word) continue;
    // A level word between bytes that no rule of Scan::StandsAlone looks
    // for stands alone.
    const unsigned before = word.start > 0 ? line[word.start - 1] : kNothing;
    const unsigned after = end < size ? line[end] : kNothing;
    if (table_word->key == Key::kNone && !keys_only && !kNearSigns[before] && !kNearSigns[after])
      return table_word->level;
    if (std::optional<Level> level = scan.TableWordAt(word.start, end, table_word, keys_only))
      return level;
  }
  return std::nullopt;
}

}  // namespace

Level LevelOf(std::string_view line) {
  return Scan<Units<char>>(line.data(), line.size(), std::min(line.size(), kLevelScanBytes)).Run();
}

Level FastLevelOf(std::string_view line, std::size_t readable) {
  const Scan<InPlace> scan(line.data(), line.size(), std::min(line.size(), kLevelScanBytes));
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  // Past kCopiedUnits the line reads as its end, as InPlace reads it.
  const std::size_t size = std::min(line.size(), kCopiedUnits);
  readable = std::max(readable, line.size());
  const auto words = [&](bool keys_only) {
    return WordsInPlace(scan, bytes, size, readable, keys_only);
  };
  // The prefixes and JSON are only looked for after a first byte that can
  // begin one.
  if (size > 0 && kPrefixStarts[bytes[0]]) return scan.Run(words);
  return words(/*keys_only=*/false).value_or(Level::kNone);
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
  return Scan<Units<char16_t>>(line.data(), line.size(), window).Run();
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
