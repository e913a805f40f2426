// UTF-7 (RFC 2152), the decoder behind the "UTF-7" choice of encoding.h.
//
// Decoding is lenient and never rejects a non-empty run:
//   - a byte other than "+" stands for itself; one above 127 becomes U+FFFD;
//   - "+-" is "+";
//   - "+" opens a base64 run of 6-bit values, read as big-endian 16-bit code
//     units; the run ends at the first byte outside the base64 alphabet
//     (A-Z a-z 0-9 + /), and a "-" that ends it is dropped;
//   - a run that leaves a partial code unit (6 or more bits, or bits that
//     are not zero) ends with one U+FFFD for them;
//   - a "+" that opens an empty run (followed by neither a base64 byte nor
//     "-", or at the end) stands for itself.
// Code units are not checked: a lone surrogate passes through.
//
// Encoding (EncodedLength): printable ASCII but "+", "\" and "~", space,
// tab, CR and LF as themselves; "+" as "+-"; every other stretch of code
// units as "+", its base64 digits and "-".
#pragma once

#include "core/text/encoding.h"

namespace marvetta {

const Decoder& Utf7Decoder();

}  // namespace marvetta
