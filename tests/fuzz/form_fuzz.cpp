// HTML-form encoding of fuzzed field lines: the body is plain ASCII of the
// allowed characters, and decoding it (split at "&", then at the one "=",
// "+" a space, "%XX" a byte) gives every field's name and value back.
//
// Input: field lines separated by line feeds.
#include <string>
#include <vector>

#include "core/update/form.h"
#include "fuzz_input.h"

namespace marvetta::fuzz {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // the encoder writes upper-case digits only
}

// The form decoding a web server applies to one name or value.
std::string FormDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      Require(i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0,
              "a % is followed by two upper-case hex digits");
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t cut; (cut = text.find(at)) != std::string_view::npos;) {
    parts.push_back(text.substr(0, cut));
    text.remove_prefix(cut + 1);
  }
  parts.push_back(text);
  return parts;
}

}  // namespace
}  // namespace marvetta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marvetta;
  using fuzz::Require;
  fuzz::FuzzInput input(data, size);
  std::vector<std::string> fields;
  while (!input.empty()) fields.emplace_back(input.TakeUntil('\n'));

  const std::string body = FormBody(fields);
  Require(body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                 "0123456789*-._+%&=") == std::string::npos,
          "the body is ASCII of the allowed characters");
  if (fields.empty()) {
    Require(body.empty(), "no fields give an empty body");
    return 0;
  }
  const std::vector<std::string_view> pairs = fuzz::Split(body, '&');
  Require(pairs.size() == fields.size(), "one pair per field");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::vector<std::string_view> sides = fuzz::Split(pairs[i], '=');
    Require(sides.size() == 2, "a pair has one =");
    const std::size_t eq = fields[i].find('=');
    const std::string name = fields[i].substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : fields[i].substr(eq + 1);
    Require(fuzz::FormDecode(sides[0]) == name && fuzz::FormDecode(sides[1]) == value,
            "decoding gives the field back");
  }
  return 0;
}
