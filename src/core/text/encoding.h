// The decoders the line search reads a log file with: one per entry of the
// Encoding menu. A decoder turns a run of bytes into UTF-16 text, counts the
// UTF-16 code units ("characters") a run yields, tells how many bytes a text
// takes when encoded back, names its byte-order mark, and says where a block
// read from the middle of a file should end so that no character, and no
// UTF-7 encoded run, is cut in two.
//
//   choice       decoder                         mark      rejects a run when
//   Default      system code page (UTF-8,        none      never (a non-empty run
//   Ansi           lenient: ill-formed -> U+FFFD)            always yields text)
//   Ascii        US-ASCII (byte > 127 -> U+FFFD) none      never
//   Utf7         UTF-7, RFC 2152, lenient        none      never
//   Utf8         UTF-8, strict                   EF BB BF  any ill-formed sequence
//                                                          (overlong, surrogate,
//                                                          > U+10FFFF, truncated)
//   Utf16BE      UTF-16 big-endian               FE FF     a single byte
//   Utf16LE      UTF-16 little-endian            FF FE     a single byte
//
// Every decoder also rejects a non-empty run that yields no character at all
// (for the UTF-16 ones, exactly a run of one byte). UTF-16 surrogates are not
// validated: a lone surrogate passes through as it is. An odd last byte of a
// UTF-16 run is not part of any character and is not consumed.
//
// Decoders are stateless singletons: DecoderFor returns a reference that lives
// for the whole process and may be used from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvetta {

enum class Encoding { Default, Ansi, Ascii, Utf7, Utf8, Utf16BE, Utf16LE };

struct DecodeResult {
  bool ok = false;             // false: the decoder rejects the run, nothing appended
  std::size_t characters = 0;  // UTF-16 code units appended to the output
  std::size_t bytes_used = 0;  // ok: bytes that form characters (the whole run, but the
                               // odd last byte of UTF-16); rejected: offset of the first
                               // ill-formed byte (0 when the run yields no character)
};

class Decoder {
 public:
  virtual ~Decoder() = default;

  // Decodes the run and appends its text to `out` (left unchanged when the
  // run is rejected). An empty run is accepted and yields nothing.
  virtual DecodeResult Decode(std::string_view bytes, std::u16string& out) const = 0;

  // The number of code units Decode would append; 0 when it would reject.
  virtual std::size_t CountCharacters(std::string_view bytes) const = 0;

  // The number of bytes `text` takes when encoded with this encoding. A
  // character the encoding cannot represent takes one substitute byte.
  virtual std::size_t EncodedLength(std::u16string_view text) const = 0;

  // The encoding's byte-order mark; empty when it has none.
  virtual std::string_view ByteOrderMark() const = 0;

  // How many bytes a reader may add, one at a time, to complete a block
  // whose text does not encode back to the block's length.
  virtual std::size_t ExtraByteLimit() const = 0;

  // Where a block cut out of a longer stream should end: the number of
  // leading bytes of `bytes` to decode now; the rest is read again as the
  // start of the next block. `bytes` is the whole block as read (a mark
  // included). 0 means the whole block is one unfinished piece (a UTF-7 run
  // or a character still open at its end): the reader adds bytes and asks
  // again.
  //   strict UTF-8: after the last complete well-formed character; bytes
  //     after it that form no character go to the next block; the whole
  //     block when it holds no well-formed character at all.
  //   lenient UTF-8: before a trailing proper prefix of a well-formed
  //     character.
  //   UTF-7: before the '+' that opens a base64 run still open at the end.
  //   ASCII, UTF-16: the whole block.
  virtual std::size_t BlockEnd(std::string_view bytes) const = 0;
};

// The decoder of a choice. Default and Ansi are the same decoder.
const Decoder& DecoderFor(Encoding encoding);

// UTF-16 text to UTF-8, keeping a lone surrogate as its own three-byte form
// (WTF-8), so that nothing a decoder produced is lost.
void AppendWtf8(std::u16string_view text, std::string& out);

// The inverse of AppendWtf8 for well-formed input; lenient like Utf8ToUtf16
// otherwise (an ill-formed byte becomes U+FFFD).
std::u16string Wtf8ToUtf16(std::string_view bytes);

// "default", "ansi", "ascii", "utf-7", "utf-8", "utf-16be", "utf-16le" (the
// command-line names); false for any other name.
bool ParseEncodingName(std::string_view name, Encoding& out);

}  // namespace marvetta
