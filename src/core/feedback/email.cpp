/*
 * Compiles the fixed pattern anew for each call, matches the address once and frees both PCRE2
 * objects through unique_ptr on every return.
 */
#include "core/feedback/email.h"

// Must stand before the include: pcre2.h maps its generic names to the 8-bit functions by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace marvetta {
namespace {

constexpr char kEmailPattern[] = R"(^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$)";

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

bool IsValidEmail(std::string_view address) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  std::unique_ptr<pcre2_code, CodeFree> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kEmailPattern), PCRE2_ZERO_TERMINATED, 0,
                    &error_code, &error_offset, nullptr));
  if (!code) return false;  // only when memory runs out: the pattern is fixed
  std::unique_ptr<pcre2_match_data, MatchDataFree> match(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!match) return false;
  const int result = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(address.data()),
                                 address.size(), 0, 0, match.get(), nullptr);
  // A negative result is no match or a matching error; either way the address is refused.
  if (result <= 0) return false;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
  return ovector[1] > ovector[0];
}

}  // namespace marvetta
