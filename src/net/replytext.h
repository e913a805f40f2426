// Turning a reply body into text by its Content-Type header, for the two
// paths of PostForm (postform.h):
//   - a "charset" parameter names the encoding on both paths ("utf-8" in any
//     case is decoded leniently; other names go to iconv);
//   - without one, the secure path decodes UTF-8; the plain path decodes
//     ISO-8859-1 for a text/* media type, US-ASCII for text/xml and the
//     other XML text types, and byte for byte (Latin-1) for anything else.
// A byte-order mark is kept. Ill-formed input becomes U+FFFD.
//
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace marvetta::net {

enum class ReplyPath { kSecure, kPlain };

// The charset the body is decoded in, lower case (for example "utf-8").
std::string ReplyCharset(std::string_view contentType, ReplyPath path);

// The body decoded to UTF-8. Throws PostError for a charset the system
// does not know.
std::string DecodeReplyBody(std::string_view body, std::string_view contentType, ReplyPath path);

}  // namespace marvetta::net
