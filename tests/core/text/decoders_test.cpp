/*
 * Holds the decoders reached through DecoderFor to tables of named cases: bytes decoded to UTF-16,
 * the byte length of text encoded back, and the point where a block of bytes may be cut. Each
 * table has a case struct and a parameterised suite that looks up the decoder for the row's
 * encoding, so a new case is one more row. Plain tests cover byte order marks and limits, the
 * WTF-8 conversions that keep lone surrogates, and the encoding names.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/text/encoding.h"

namespace marvetta {
namespace {

// Test texts are written as UTF-8 where they can be; lone surrogates and
// U+FFFE are spelled as code units.
std::u16string U(std::u16string_view s) { return std::u16string(s); }

// One run of bytes with the expected outcome. For a rejected run bytes_used is the length of the
// good part before the first bad sequence: "ab\xE9z" gives 2. For an accepted run it can fall
// short of the input, as when UTF-16 leaves an odd last byte.
struct DecodeCase {
  const char* name;
  Encoding encoding;
  std::string bytes;
  bool ok;
  std::u16string text;  // when ok
  std::size_t bytes_used;
};

// gtest finds this overload through the argument's type and prints the row's name in messages
// instead of a dump of the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, DecodesCountsAndRejectsAsTheEncodingSays) {
  const DecodeCase& c = GetParam();
  const Decoder& decoder = DecoderFor(c.encoding);
  // The mark put in first shows that Decode appends to what the caller already holds, and that a
  // rejected run leaves it as it was.
  std::u16string out = u"<";
  const DecodeResult r = decoder.Decode(c.bytes, out);
  EXPECT_EQ(r.ok, c.ok);
  EXPECT_EQ(r.bytes_used, c.bytes_used);
  if (c.ok) {
    EXPECT_EQ(out, u"<" + c.text);
    // Characters are counted in UTF-16 units, so U+1F600 counts as two. CountCharacters must agree
    // with Decode, including the 0 for a run that is rejected.
    EXPECT_EQ(r.characters, c.text.size());
    EXPECT_EQ(decoder.CountCharacters(c.bytes), c.text.size());
  } else {
    EXPECT_EQ(out, u"<") << "a rejected run appends nothing";
    EXPECT_EQ(r.characters, 0u);
    EXPECT_EQ(decoder.CountCharacters(c.bytes), 0u);
  }
}

// Rows holding NUL bytes pass an explicit length, as a plain literal would end at the first NUL.
// In the lenient rows a cut but so far valid sequence becomes one U+FFFD, while an encoded
// surrogate gives one for each of its three bytes. In UTF-7 a base64 digit carries 6 bits: "+AGE."
// has 18, which make one unit, 'a', and two zero bits of padding; "+AGEA-" has 24, and the 8 left
// over become U+FFFD.
const DecodeCase kDecodeCases[] = {
    // The system code page: UTF-8, lenient.
    {"default_ascii", Encoding::Default, "abc", true, u"abc", 3},
    {"default_empty_run_yields_nothing", Encoding::Default, "", true, u"", 0},
    {"default_two_byte_character", Encoding::Default, "caf\xC3\xA9", true, u"café", 5},
    {"default_four_byte_character_is_a_pair", Encoding::Default, "\xF0\x9F\x98\x80", true,
     u"\U0001F600", 4},
    {"default_lone_e9_becomes_fffd", Encoding::Default, "a\xE9z", true, u"a\uFFFDz", 3},
    {"default_truncated_sequence_is_one_fffd", Encoding::Default, "a\xE2\x82", true, u"a\uFFFD", 3},
    {"default_overlong_is_replaced", Encoding::Default, "\xC0\xAF", true, u"\uFFFD\uFFFD", 2},
    {"default_encoded_surrogate_is_replaced", Encoding::Default, "\xED\xA0\x80", true,
     u"\uFFFD\uFFFD\uFFFD", 3},
    {"default_utf8_mark_is_text", Encoding::Default, "\xEF\xBB\xBFx", true, u"\uFEFFx", 4},
    {"ansi_is_the_same_decoder", Encoding::Ansi, "a\xE9\xC3\xA9", true, u"a\uFFFDé", 4},
    // US-ASCII.
    {"ascii_high_bytes_become_fffd", Encoding::Ascii, "a\x80\xFF", true, u"a\uFFFD\uFFFD", 3},
    {"ascii_nul_is_a_character", Encoding::Ascii, std::string("a\0b", 3), true, U({u"a\0b", 3}), 3},
    // UTF-8, strict.
    {"utf8_valid", Encoding::Utf8, "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC", true, u"déjà €", 10},
    {"utf8_pair", Encoding::Utf8, "\xF0\x9F\x98\x80", true, u"\U0001F600", 4},
    {"utf8_mark_is_a_character_when_decoded", Encoding::Utf8, "\xEF\xBB\xBF", true, u"\uFEFF", 3},
    {"utf8_empty", Encoding::Utf8, "", true, u"", 0},
    {"utf8_lone_e9_rejects", Encoding::Utf8, "ab\xE9z", false, u"", 2},
    {"utf8_lone_continuation_rejects", Encoding::Utf8, "\x80", false, u"", 0},
    {"utf8_truncated_at_the_end_rejects", Encoding::Utf8, "abc\xE2\x82", false, u"", 3},
    {"utf8_overlong_two_bytes_rejects", Encoding::Utf8, "\xC0\xAF", false, u"", 0},
    {"utf8_overlong_three_bytes_rejects", Encoding::Utf8, "x\xE0\x80\xAF", false, u"", 1},
    {"utf8_encoded_surrogate_rejects", Encoding::Utf8, "\xED\xA0\x80", false, u"", 0},
    {"utf8_above_10ffff_rejects", Encoding::Utf8, "\xF4\x90\x80\x80", false, u"", 0},
    {"utf8_f5_lead_rejects", Encoding::Utf8, "\xF5\x80\x80\x80", false, u"", 0},
    // UTF-16.
    {"utf16le_pairs", Encoding::Utf16LE, std::string("a\0b\0", 4), true, u"ab", 4},
    {"utf16le_odd_last_byte_not_used", Encoding::Utf16LE, std::string("a\0b", 3), true, u"a", 2},
    {"utf16le_single_byte_rejects", Encoding::Utf16LE, "a", false, u"", 0},
    {"utf16le_lone_surrogate_passes", Encoding::Utf16LE, std::string("\0\xD8", 2), true,
     U({u"\xD800", 1}), 2},
    {"utf16le_reads_be_mark_as_fffe", Encoding::Utf16LE, "\xFE\xFF", true, u"\uFFFE", 2},
    {"utf16be_pairs", Encoding::Utf16BE, std::string("\0a\0b", 4), true, u"ab", 4},
    {"utf16be_surrogate_pair", Encoding::Utf16BE, std::string("\xD8\x3D\xDE\x00", 4), true,
     u"\U0001F600", 4},
    {"utf16be_single_byte_rejects", Encoding::Utf16BE, "\xFE", false, u"", 0},
    // UTF-7 (RFC 2152 examples first).
    {"utf7_rfc_hi_mom", Encoding::Utf7, "Hi Mom -+Jjo--!", true, u"Hi Mom -\u263A-!", 15},
    {"utf7_rfc_not_identical_alpha", Encoding::Utf7, "A+ImIDkQ.", true, u"A\u2262\u0391.", 9},
    {"utf7_rfc_japanese", Encoding::Utf7, "+ZeVnLIqe-", true, u"日本語", 10},
    {"utf7_plus_minus_is_plus", Encoding::Utf7, "1+-1", true, u"1+1", 4},
    {"utf7_lone_plus_at_end_is_plus", Encoding::Utf7, "a+", true, u"a+", 2},
    {"utf7_plus_before_space_is_plus", Encoding::Utf7, "+ a", true, u"+ a", 3},
    {"utf7_run_ends_at_non_base64_which_stays", Encoding::Utf7, "+AGE.", true, u"a.", 5},
    {"utf7_leftover_bits_become_fffd", Encoding::Utf7, "+AGEA-x", true, u"a\uFFFDx", 7},
    {"utf7_single_base64_digit_is_fffd", Encoding::Utf7, "+A-", true, u"\uFFFD", 3},
    {"utf7_high_byte_becomes_fffd", Encoding::Utf7, "a\xE9", true, u"a\uFFFD", 2},
    {"utf7_lone_surrogate_passes", Encoding::Utf7, "+2AA-", true, U({u"\xD800", 1}), 5},
};

// The row's name becomes the end of the test's name, so it must be unique in its table and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Decoders, DecodeTable, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A text and the number of bytes it takes in the encoding. The count rests on the text alone: a
// U+FFFD that stood for one bad byte still counts three in UTF-8.
struct LengthCase {
  const char* name;
  Encoding encoding;
  std::u16string text;
  std::size_t bytes;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class EncodedLengthTable : public ::testing::TestWithParam<LengthCase> {};

TEST_P(EncodedLengthTable, CountsTheBytesOfTheTextEncodedBack) {
  const LengthCase& c = GetParam();
  EXPECT_EQ(DecoderFor(c.encoding).EncodedLength(c.text), c.bytes);
}

// The UTF-8 row adds 1 + 2 + 3 + 4 to 10. A UTF-7 run costs its '+' and '-' and one digit for each
// 6 bits begun: one unit of 16 bits needs 3 digits, 5 bytes in all, and three units of 48 bits
// need 8, so 10. A literal plus is written "+-", which makes "a+b" four bytes. In UTF-16 a pair is
// two units, so "a" and the emoji take 6.
const LengthCase kLengthCases[] = {
    {"default_ascii", Encoding::Default, u"abc", 3},
    {"default_two_and_three_bytes", Encoding::Default, u"é€", 5},
    {"default_pair_takes_four", Encoding::Default, u"\U0001F600", 4},
    {"default_lone_surrogate_takes_fffd_three", Encoding::Default, U({u"\xDC00", 1}), 3},
    {"default_fffd_of_one_bad_byte_takes_three", Encoding::Default, u"\uFFFD", 3},
    {"utf8_same_as_default", Encoding::Utf8, u"aé€\U0001F600", 10},
    {"ascii_one_byte_per_unit", Encoding::Ascii, u"aé\uFFFD", 3},
    {"utf16le_two_bytes_per_unit", Encoding::Utf16LE, u"a\U0001F600", 6},
    {"utf16be_two_bytes_per_unit", Encoding::Utf16BE, u"ab", 4},
    {"utf7_direct_characters", Encoding::Utf7, u"Hi Mom", 6},
    {"utf7_plus_takes_two", Encoding::Utf7, u"a+b", 4},
    {"utf7_run_of_one_unit", Encoding::Utf7, u"\u263A", 5},      // +Jjo-
    {"utf7_run_of_three_units", Encoding::Utf7, u"日本語", 10},  // +ZeVnLIqe-
};

INSTANTIATE_TEST_SUITE_P(Decoders, EncodedLengthTable, ::testing::ValuesIn(kLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows share one test, so what is checked per encoding sits in a loop rather than in a
// parameterised suite.
TEST(Decoders, MarksAndExtraByteLimits) {
  struct Row {
    Encoding encoding;
    std::string_view mark;
    std::size_t limit;
  };
  // Default and Ansi have no mark although they decode UTF-8, in line with the decode row where EF
  // BB BF comes out as text.
  const Row rows[] = {
      {Encoding::Default, "", 8},
      {Encoding::Ansi, "", 8},
      {Encoding::Ascii, "", 2},
      {Encoding::Utf7, "", 5},
      {Encoding::Utf8, "\xEF\xBB\xBF", 6},
      {Encoding::Utf16BE, "\xFE\xFF", 4},
      {Encoding::Utf16LE, "\xFF\xFE", 4},
  };
  for (const Row& row : rows) {
    // Adds the encoding's number to a failure in this pass, as the rows carry no names of their
    // own.
    SCOPED_TRACE(static_cast<int>(row.encoding));
    EXPECT_EQ(DecoderFor(row.encoding).ByteOrderMark(), row.mark);
    EXPECT_EQ(DecoderFor(row.encoding).ExtraByteLimit(), row.limit);
  }
  // Compares addresses: both encodings must be served by the very same decoder object, not by two
  // that behave alike.
  EXPECT_EQ(&DecoderFor(Encoding::Default), &DecoderFor(Encoding::Ansi));
}

// `end` is the number of leading bytes the block keeps; the bytes from there on belong to the next
// block.
struct BlockEndCase {
  const char* name;
  Encoding encoding;
  std::string bytes;
  std::size_t end;
};

void PrintTo(const BlockEndCase& c, std::ostream* os) { *os << c.name; }

class BlockEndTable : public ::testing::TestWithParam<BlockEndCase> {};

TEST_P(BlockEndTable, EndsTheBlockOnAWholeCharacter) {
  const BlockEndCase& c = GetParam();
  EXPECT_EQ(DecoderFor(c.encoding).BlockEnd(c.bytes), c.end);
}

// Strict UTF-8 ends after the last well-formed character, so trailing garbage moves on too, but a
// block with nothing well-formed is kept whole. Default holds back only a sequence that more bytes
// could complete: "\xE2\x82" waits, "\xE0\x80" and a stray "\x80" stay. UTF-7 cuts before the '+'
// of an open run; in "a.+AG+E" the second '+' is a digit, so the cut is at 2. An end of 0 is a
// valid answer, meaning that the whole block is one unfinished piece.
const BlockEndCase kBlockEndCases[] = {
    {"utf8_ascii_keeps_all", Encoding::Utf8, "abc", 3},
    {"utf8_whole_character_at_the_end_kept", Encoding::Utf8, "ab\xC3\xA9", 4},
    {"utf8_cut_character_goes_to_the_next_block", Encoding::Utf8, "ab\xE2\x82", 2},
    {"utf8_cut_four_byte_character", Encoding::Utf8, "ab\xF0\x9F\x98", 2},
    {"utf8_trailing_garbage_goes_too", Encoding::Utf8, "ab\x80\x80", 2},
    {"utf8_garbage_inside_is_not_cut", Encoding::Utf8, "a\xE9z", 3},
    {"utf8_nothing_well_formed_keeps_all", Encoding::Utf8, "\x80\x80\xE9", 3},
    {"utf8_mark_is_a_whole_character", Encoding::Utf8, "\xEF\xBB\xBF\x80", 3},
    {"default_ascii_keeps_all", Encoding::Default, "abc", 3},
    {"default_cut_character_goes_to_the_next_block", Encoding::Default, "ab\xE2\x82", 2},
    {"default_cut_four_byte_character", Encoding::Default, "ab\xF0\x9F\x98", 2},
    {"default_lead_alone_at_the_end_goes", Encoding::Default, "ab\xE9", 2},
    {"default_whole_character_kept", Encoding::Default, "ab\xC3\xA9", 4},
    {"default_ill_formed_tail_kept", Encoding::Default, "ab\xE0\x80", 4},
    {"default_stray_continuation_kept", Encoding::Default, "ab\x80", 3},
    {"default_only_an_open_character_is_unfinished", Encoding::Default, "\xE2\x82", 0},
    {"utf7_direct_text_keeps_all", Encoding::Utf7, "a-b", 3},
    {"utf7_open_run_goes_to_the_next_block", Encoding::Utf7, "a+AGE", 1},
    {"utf7_plus_inside_a_run_is_a_digit", Encoding::Utf7, "a.+AG+E", 2},
    {"utf7_closed_run_kept", Encoding::Utf7, "a+AGE-b", 7},
    {"utf7_plus_minus_kept", Encoding::Utf7, "a+-", 3},
    {"utf7_lone_plus_at_the_end_goes", Encoding::Utf7, "x+", 1},
    {"utf7_run_from_the_start_is_unfinished", Encoding::Utf7, "+AGE", 0},
    {"ascii_keeps_all", Encoding::Ascii, "ab\xE2", 3},
    {"utf16le_keeps_all", Encoding::Utf16LE, "abc", 3},
    {"utf16be_keeps_all", Encoding::Utf16BE, "ab", 2},
};

INSTANTIATE_TEST_SUITE_P(Decoders, BlockEndTable, ::testing::ValuesIn(kBlockEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lone surrogates have no form in UTF-8 but must survive here, so the texts place one in the
// middle, two in reversed order and one at the end, beside ordinary text and a true pair.
TEST(Wtf8, KeepsLoneSurrogatesAndRoundTrips) {
  const std::u16string texts[] = {
      u"",
      u"plain",
      u"é€\U0001F600",
      U({u"a\xD800z", 3}),
      U({u"\xDC00\xD800", 2}),  // reversed halves are two lone surrogates
      U({u"x\xDBFF", 2}),
  };
  for (const std::u16string& text : texts) {
    std::string bytes;
    AppendWtf8(text, bytes);
    EXPECT_EQ(Wtf8ToUtf16(bytes), text);
  }
  // A round trip alone would accept any reversible form, so the bytes are pinned as well: 0xD800
  // split into 4, 6 and 6 bits gives ED A0 80, the very sequence the strict UTF-8 decoder rejects.
  std::string bytes;
  AppendWtf8(U({u"\xD800", 1}), bytes);
  EXPECT_EQ(bytes, "\xED\xA0\x80");
}

// Tolerance for surrogates does not extend to other ill-formed input. E9 opens a three-byte
// sequence that 'z' cannot continue, so E9 alone is replaced and 'z' is kept.
TEST(Wtf8, IllFormedBytesBecomeFffd) { EXPECT_EQ(Wtf8ToUtf16("a\xE9z"), u"a\uFFFDz"); }

TEST(EncodingNames, ParsesTheCommandLineNames) {
  Encoding e{};
  // The same variable serves all the calls, and each successful parse has to overwrite the value
  // left by the one before.
  EXPECT_TRUE(ParseEncodingName("utf-16le", e));
  EXPECT_EQ(e, Encoding::Utf16LE);
  EXPECT_TRUE(ParseEncodingName("utf-7", e));
  EXPECT_EQ(e, Encoding::Utf7);
  EXPECT_TRUE(ParseEncodingName("ansi", e));
  EXPECT_EQ(e, Encoding::Ansi);
  // Names are matched with their case, so the capital spelling is refused just like an unknown
  // name.
  EXPECT_FALSE(ParseEncodingName("UTF-8", e));
  EXPECT_FALSE(ParseEncodingName("latin1", e));
}

}  // namespace
}  // namespace marvetta
