/*
 * FormBody splits each line before FormEncode escapes the parts, so the "=" and "&" it adds stay
 * distinct from those inside a name or value, which become %3D and %26.
 */
#include "core/update/form.h"

namespace marvetta {
namespace {

bool KeptAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string FormEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127.
  for (unsigned char c : text) {
    if (KeptAsIs(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string FormBody(const std::vector<std::string>& fields) {
  std::string body;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) body += '&';
    std::string_view view = fields[i];
    std::size_t eq = view.find('=');
    // Without "=", eq is npos and substr takes the whole line.
    body += FormEncode(view.substr(0, eq));
    body += '=';
    if (eq != std::string::npos) body += FormEncode(view.substr(eq + 1));
  }
  return body;
}

}  // namespace marvetta
