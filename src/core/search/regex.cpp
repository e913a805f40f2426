#include "core/search/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <new>

#include "core/text/utf.h"

namespace marvetta {

namespace {

// The match limit bounds the time one line may take: on lines of a few
// dozen characters where "(a+)+$", "(a|ab|b)*$" or "^(\w+\s?)*$" backtrack
// without end, the JIT stops after 30 to 90 ms (a busy two-core machine).
// Depth and heap bound the interpreter, which runs when there is no JIT.
constexpr std::uint32_t kMatchLimit = 5'000'000;
// Marking the matches of a row being painted: a tenth of that, a few
// milliseconds at most, so that a paint's own time limit (checked between
// matches) holds.
constexpr std::uint32_t kMarkMatchLimit = 500'000;
constexpr std::uint32_t kDepthLimit = 10'000;
constexpr std::uint32_t kHeapLimitKiB = 64 << 10;
constexpr std::size_t kJitStackFirst = 32 << 10;
constexpr std::size_t kJitStackMax = 8 << 20;

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (length < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// Characters (code points) in the first `bytes` bytes of UTF-8 text.
std::size_t CharactersBefore(std::string_view text, std::size_t bytes) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < bytes && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

struct Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

Regex::Regex(std::u16string_view pattern, bool case_sensitive)
    : code_(std::make_unique<Code>()),
      pattern_(Utf16ToUtf8(pattern)),
      case_sensitive_(case_sensitive) {
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (!case_sensitive) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                              options, &error, &offset, nullptr);
  if (code_->code == nullptr) {
    if (error == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
    throw RegexError("Invalid regular expression at character " +
                     std::to_string(CharactersBefore(pattern_, offset)) + ": " + ErrorText(error));
  }
  // Without a JIT (another processor, or no executable memory) the
  // interpreter gives the same answers.
  pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

struct RegexMatcher::Scratch {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* stack = nullptr;
  ~Scratch() {
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
  }
};

RegexMatcher::RegexMatcher(const Regex& regex)
    : regex_(&regex), scratch_(std::make_unique<Scratch>()) {
  scratch_->data = pcre2_match_data_create(1, nullptr);
  scratch_->context = pcre2_match_context_create(nullptr);
  scratch_->stack = pcre2_jit_stack_create(kJitStackFirst, kJitStackMax, nullptr);
  if (!scratch_->data || !scratch_->context || !scratch_->stack) throw std::bad_alloc();
  pcre2_set_match_limit(scratch_->context, kMatchLimit);
  pcre2_set_depth_limit(scratch_->context, kDepthLimit);
  pcre2_set_heap_limit(scratch_->context, kHeapLimitKiB);
  pcre2_jit_stack_assign(scratch_->context, nullptr, scratch_->stack);
}

RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(RegexMatcher&&) noexcept = default;
RegexMatcher& RegexMatcher::operator=(RegexMatcher&&) noexcept = default;

std::optional<std::vector<TextSpan>> RegexMatcher::FindAll(std::u16string_view line,
                                                           const Deadline& deadline) {
  // The line as WTF-8, and for each byte the code unit its character starts at.
  std::string bytes;
  std::vector<std::size_t> unit_of;
  for (std::size_t i = 0; i < line.size();) {
    char32_t cp = line[i];
    std::size_t units = 1;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < line.size() && line[i + 1] >= 0xDC00 &&
        line[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (line[i + 1] - 0xDC00);
      units = 2;
    }
    AppendUtf8CodePoint(cp, bytes);
    unit_of.resize(bytes.size(), i);
    i += units;
  }
  unit_of.push_back(line.size());

  std::vector<TextSpan> spans;
  PCRE2_SIZE* found = pcre2_get_ovector_pointer(scratch_->data);
  pcre2_set_match_limit(scratch_->context, kMarkMatchLimit);
  int result = 0;
  for (std::size_t from = 0; from <= bytes.size();) {
    if (deadline.Passed()) {
      result = PCRE2_ERROR_MATCHLIMIT;
      break;
    }
    result = pcre2_match(regex_->code_->code, reinterpret_cast<PCRE2_SPTR>(bytes.data()),
                         bytes.size(), from, 0, scratch_->data, scratch_->context);
    if (result < 0) break;
    const std::size_t begin = found[0], end = found[1];
    if (end > begin) {
      spans.push_back({unit_of[begin], unit_of[end] - unit_of[begin]});
      from = end;
    } else {
      // An empty match: go on from the next character.
      from = end + 1;
      while (from < bytes.size() && (static_cast<unsigned char>(bytes[from]) & 0xC0) == 0x80)
        ++from;
    }
  }
  pcre2_set_match_limit(scratch_->context, kMatchLimit);
  if (result < 0 && result != PCRE2_ERROR_NOMATCH) return std::nullopt;
  return spans;
}

bool RegexMatcher::Matches(std::string_view line) {
  int result = pcre2_match(regex_->code_->code, reinterpret_cast<PCRE2_SPTR>(line.data()),
                           line.size(), 0, 0, scratch_->data, scratch_->context);
  if (result >= 0) return true;
  if (result == PCRE2_ERROR_NOMATCH) return false;
  // A limit (match, depth, heap, JIT stack) or no memory for the match:
  // undecided, so not a match.
  ++limit_hits_;
  return false;
}

std::string LimitHitsMessage(std::uint64_t lines, std::string_view lines_text) {
  return "The regular expression reached its match limit on " + std::string(lines_text) +
         (lines == 1 ? " line, which counts" : " lines, which count") + " as not matching.";
}

}  // namespace marvetta
