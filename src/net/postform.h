// PostForm: one HTML-form style POST to one of the publisher's web services,
// returning the reply body as text. The update check and the feedback window
// both use it; each tries "https://" first and falls back to "http://" by
// itself after an error; PostForm never retries.
//
// Two paths, chosen by the address alone:
//   - secure: the address begins with "https://" (exactly, in lower case).
//     Headers "Content-Type: application/x-www-form-urlencoded; charset=utf-8"
//     and "Connection: close". Connect and reply bounds 3000 ms each. At most
//     5 redirects followed. The body is returned whatever the HTTP status (an
//     error page is reply text, not a failure); a gzip body is decoded; the
//     charset of Content-Type decodes it, UTF-8 when none is named. The
//     server certificate and host name are checked as the system checks them.
//   - plain: any other address. The plain client speaks http:// only, so
//     "HTTPS://..." (scheme in capitals) or any other scheme fails on it
//     without a byte sent. Header
//     "Content-Type: application/x-www-form-urlencoded". Connect and
//     read bounds 3000 ms each. Redirects are not followed: a redirect reply
//     gives the empty text. A 4xx or 5xx status raises a PostError whose
//     message holds the status line ("HTTP/1.1 404 Not Found"). The body is
//     decoded in the charset of Content-Type; without one, ISO-8859-1 for
//     text/* ("us-ascii" for text/xml-like types), else byte for byte
//     (Latin-1).
// On both paths the reply bound runs from the moment a request goes out until
// its whole reply is in (not per read), so a server that trickles bytes
// cannot hold a call longer; a byte-order mark at the start of the body is
// kept (it is the first character of the returned text), and a body larger than
// kMaxReplyBytes (after decompression) is a failure.
//
// The body on the wire: each field line "name=value" is split at its first
// "=", name and value are form-encoded separately (core/form.h) and the pairs
// are joined with "&".
//
// Every call builds and frees its own client: PostForm may run on any
// thread, at the same time as other calls.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace marvetta::net {

// A failed post: no connection, a time-out, a TLS or certificate failure,
// an error status on the plain path, an oversized reply or any other
// transport error. what() is the client's own description.
class PostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest reply body accepted, decoded from gzip or not: 1 MiB.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;

// Posts `fields` (UTF-8 lines "name=value", in wire order) to `address`
// (UTF-8) with exactly one request and returns the reply body decoded to
// UTF-8 text (ill-formed input becomes U+FFFD). Throws PostError on failure.
std::string PostForm(const std::string& address, const std::vector<std::string>& fields);

// For tests: trust the CA certificates in the PEM file at `path` instead of
// the system's store, for every later PostForm call in the process. The
// peer's chain and host name are still verified against it; nothing else
// changes. An empty path returns to the system's store. Thread-safe, but
// meant to be called once, before any post starts.
void SetTrustedCaFile(const std::string& path);

}  // namespace marvetta::net
