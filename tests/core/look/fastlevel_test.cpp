// FastLevelOf against LevelOf, the plain reference, on lines made to
// reach every rule and every edge: the table's words in every case, keys
// and their values, brackets, syslog, glog and JSON lines, words that end
// on either side of the window's end, bytes of 0x80 and above, and lines
// that lie at the very end of what may be read or with word bytes right
// after them.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/look/level.h"

namespace marvetta {
namespace {

const char* const kTableWords[] = {
    "fatal", "ftl",   "critical", "crit",   "emerg",       "emergency", "alert", "panic",
    "error", "err",   "severe",   "warn",   "warning",     "wrn",       "info",  "inf",
    "information",    "notice",   "debug",  "dbg",         "trace",     "trc",   "verbose",
    "vrb",   "level", "lvl",      "loglevel", "severity",  "priority"};

// Words near the table's: one letter off, longer, shorter, other first
// letters of the same length.
const char* const kNearWords[] = {"errors", "terror", "informations", "warns", "fatality",
                                  "deb",    "tracer", "levels",       "lv",    "prio",
                                  "crits",  "erro",   "emergencies",  "x",     "E",
                                  "I",      "w",      "ERR0R",        "inf0",  "err_"};

// What stands between words.
const std::string kSeparators[] = {" ",  "  ", "\t", "/",  "\\", ".",  "-",  "=",  "\"", ":",
                                   "\":", "=\"", ": ", ":\"", "[",  "]",  "<",  ">",  "(",  ")",
                                   ",",  "|",  "{",  "}",  "\r", "\x01", std::string(1, '\0')};

// Values a key may be given.
const char* const kValues[] = {"warn", "ERROR", "Info", "0",   "3",  "7",  "8",  "10", "30",
                               "50",   "60",    "61",   "70",  "05", "00", "dbg", "level", "x",
                               "",     "\"error\"", "  debug", "\"  trace"};

// Lines as logs write them.
const char* const kLogLines[] = {
    "Jan 12 06:25:01 host CRON[4242]: pam_unix(cron:session): error: session opened",
    "<11>1 2003-10-11T22:14:15.003Z host app - - - disk full",
    "<4>[    0.000000] ACPI: something odd",
    "<191>x",
    "<192>x",
    "<7",
    "PRIORITY=3",
    "E0105 10:00:00.000000    1234 main.go:42] cannot sync",
    "W1234 x",
    "I0000",
    "F12345 x",
    "2024-01-05 10:00:00,123 ERROR [main] c.q.App - Connection refused",
    "2026-01-01 00:00:00.000 [INFO ] [worker-03] c.q.Pool - ok",
    "time=2024-01-05T10:00:00.000Z level=WARN msg=\"slow query\" took=2s",
    R"({"time":"2024-01-05T10:00:00Z","level":"error","msg":"boom"})",
    R"(  {"msg":"retrying after error","level":"info"})",
    R"({"level":50,"time":1704448800000,"msg":"failed"})",
    R"({"severity":"WARNING","message":"quota"})",
    R"({"error":null,"msg":"done"})",
    R"({"msg":"error"})",
    "Level:         Error",
    "[10:00:00 WRN] Slow response",
    "[E] cannot open",
    "12:00 <W> low memory",
    "items[i] = value",
    "stats errors=0 warnings=0",
    "GET /debug/vars HTTP/1.1",
    "opened error.log for writing",
    "a non-error result, error-prone",
    "\xc3\xa9rror and err\xc3\xb6r and \xe6\x9d\xb1 ERROR",
    "\tat c.q.marvetta.pool.Step3(Step3.java:473)",
    "java.lang.IllegalStateException: miss",
};

std::string RandomCase(std::string word, std::mt19937& random) {
  for (char& c : word)
    if (random() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

template <typename T, std::size_t N>
const T& Pick(const T (&items)[N], std::mt19937& random) {
  return items[random() % N];
}

// A line of random pieces: words of the table and near them, keys with
// values, separators, filler words, UTF-8 and stray bytes.
std::string RandomLine(std::mt19937& random) {
  std::string line;
  const std::size_t pieces = random() % 40;
  if (random() % 8 == 0) line += Pick(kLogLines, random);
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (random() % 9) {
      case 0:
      case 1: line += RandomCase(Pick(kTableWords, random), random); break;
      case 2: line += Pick(kNearWords, random); break;
      case 3:
      case 4: line += Pick(kSeparators, random); break;
      case 5: line += std::string(random() % 12, "xy7_"[random() % 4]); break;
      case 6: line += Pick(kValues, random); break;
      case 7: line += "\xe6\x9d\xb1\xc3\xa9\xff\x80"[random() % 7]; break;
      default: line += std::string(random() % 30, ' '); break;
    }
  }
  return line;
}

// The line mutated in place: bytes changed, cut, doubled or swapped in.
std::string Mutated(std::string line, std::mt19937& random) {
  for (std::size_t n = 1 + random() % 4; n > 0 && !line.empty(); --n) {
    const std::size_t at = random() % line.size();
    switch (random() % 5) {
      case 0: line[at] = static_cast<char>(random() % 256); break;
      case 1: line.resize(at); break;
      case 2: line.insert(at, Pick(kSeparators, random)); break;
      case 3: line.insert(at, RandomCase(Pick(kTableWords, random), random)); break;
      default: line[at] = static_cast<char>(line[at] ^ 0x20); break;
    }
  }
  return line;
}

// FastLevelOf of `line` where it is the whole of what may be read (so a
// read past it trips the address sanitizer), and where `after` follows
// it in the buffer.
void ExpectSameAsReference(const std::string& line, const std::string& after = "") {
  const Level want = LevelOf(std::string_view(line));
  const std::size_t size = line.size() + after.size();
  const auto buffer = std::make_unique<char[]>(std::max<std::size_t>(size, 1));
  std::copy(line.begin(), line.end(), buffer.get());
  std::copy(after.begin(), after.end(), buffer.get() + line.size());
  const Level got = FastLevelOf(std::string_view(buffer.get(), line.size()), size);
  ASSERT_EQ(got, want) << "line \"" << line << "\" followed by \"" << after << "\"";
}

// What a line may be followed by where it lies: its line feed and the
// next line, more bytes of a word, nothing.
const std::string kAfters[] = {"", "\n", "\nERROR next", "rror=x:y\"", std::string(300, 'w'),
                               std::string(300, ' ') + "ERROR"};

TEST(FastLevelOfTest, EveryTableWordInEveryCaseAndPlace) {
  std::mt19937 random(1);
  for (const char* word : kTableWords) {
    const std::string lower = word;
    std::string upper = lower;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string title = lower;
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    for (const std::string& form : {lower, upper, title, RandomCase(lower, random)}) {
      for (const std::string& before : kSeparators)
        for (const std::string& after : kSeparators) {
          ExpectSameAsReference(before + form + after);
          ExpectSameAsReference("x" + before + form + after + "y");
        }
      for (const char* value : kValues) {
        ExpectSameAsReference(form + "=" + value);
        ExpectSameAsReference("\"" + form + "\":" + value + ",");
        ExpectSameAsReference("{\"msg\":\"error\",\"" + form + "\": \"" + value + "\"}");
        ExpectSameAsReference(form + ": " + value + " WARN");
      }
    }
  }
}

TEST(FastLevelOfTest, WordsAndKeysEndingAroundTheWindowsEnd) {
  const std::string fillers[] = {" ", "\xc3\xa9", "x", "-", "."};
  for (const char* word : kTableWords) {
    const std::string forms[] = {std::string(word), std::string(word) + "=warn",
                                 "\"" + std::string(word) + "\":\"error\"",
                                 std::string(word) + ": 3", "[E]"};
    for (const std::string& form : forms)
      for (const std::string& filler : fillers)
        for (std::size_t end = kLevelScanBytes - 34; end <= kLevelScanBytes + 34; ++end) {
          if (end < form.size() + 1) continue;
          std::string line;
          while (line.size() + form.size() + 1 < end) line += filler;
          line.resize(end - form.size() - 1, ' ');
          line += ' ' + form;
          for (const std::string& after : kAfters) ExpectSameAsReference(line, after);
          ExpectSameAsReference(line + " tail");
          ExpectSameAsReference(line + "tail");
        }
  }
}

TEST(FastLevelOfTest, LogLinesAndEveryCutOfThem) {
  for (const char* text : kLogLines) {
    const std::string line = text;
    for (std::size_t cut = 0; cut <= line.size(); ++cut)
      for (const std::string& after : kAfters) ExpectSameAsReference(line.substr(0, cut), after);
    // The same line pushed toward and past the window's end.
    for (std::size_t pad = 150; pad < 260; pad += 7)
      ExpectSameAsReference(std::string(pad, ' ') + line);
  }
}

TEST(FastLevelOfTest, RandomLinesAndTheirMutations) {
  std::mt19937 random(2024);
  for (int round = 0; round < 60000; ++round) {
    const std::string line = RandomLine(random);
    ExpectSameAsReference(line, kAfters[random() % std::size(kAfters)]);
    ExpectSameAsReference(Mutated(line, random), kAfters[random() % std::size(kAfters)]);
  }
}

TEST(FastLevelOfTest, RandomBytes) {
  std::mt19937 random(77);
  const std::string alphabet = "eErRoO[]<>=\":/.- \x80\xc3\xa9\t{3_";
  for (int round = 0; round < 30000; ++round) {
    std::string line(random() % 320, ' ');
    for (char& c : line)
      c = random() % 4 ? alphabet[random() % alphabet.size()] : static_cast<char>(random() % 256);
    ExpectSameAsReference(line, kAfters[random() % std::size(kAfters)]);
  }
}

}  // namespace
}  // namespace marvetta
