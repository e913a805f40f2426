/*
 * Checks the text side of sending feedback, from what the user typed to the server's answer. A
 * choice and a memo are composed into one text, that text goes into the request lines, and the
 * reply is judged as delivered or not. Composing and judging both depend on the trimming tested
 * first.
 */
#include "core/feedback/feedback.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace marvetta {
namespace {

TEST(TrimmedText, RemovesSpacesAndControlCharactersAtBothEndsOnly) {
  // 0x7F is not trimmed, so it stops the trim from the right and shields the 0x1F before it.
  EXPECT_EQ(TrimmedText(" \t\r\n\x01word  inner \x1F\x7F \r\n"), "word  inner \x1F\x7F");
  EXPECT_EQ(TrimmedText(" \r\n\t "), "");
  EXPECT_EQ(TrimmedText(""), "");
  // The last byte, 0xA9, is negative where char is signed; a plain signed comparison with the
  // space would trim it and cut the character in half.
  EXPECT_EQ(TrimmedText("caf\xC3\xA9 "), "caf\xC3\xA9");
}

struct ComposeCase {
  const char* name;
  FeedbackChoice choice;
  std::string memo;
  std::string text;
};

void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }

class ComposeTable : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeTable, LabelAndOneCarriageReturnThenTheTrimmedMemo) {
  EXPECT_EQ(ComposeFeedbackText(GetParam().choice, GetParam().memo), GetParam().text);
}

// A choice keeps its carriage return even when the memo trims to nothing, so the text is empty
// only for kNone with a blank memo.
const ComposeCase kComposeCases[] = {
    {"LikeWithEmptyMemo", FeedbackChoice::kLike, "", "I like it!\r"},
    {"LikeWithBlankMemo", FeedbackChoice::kLike, "  \r\n ", "I like it!\r"},
    {"DislikeWithWordBetweenSpaces", FeedbackChoice::kDislike, "   slow  ", "I dislike it!\rslow"},
    {"NoChoiceKeepsInnerLineBreaks", FeedbackChoice::kNone, "\r\n first\r\nsecond \r\n",
     "first\r\nsecond"},
    {"NoChoiceAndBlankMemoIsNothingToSend", FeedbackChoice::kNone, " \r\n\t", ""},
    {"NoChoiceAndEmptyMemoIsNothingToSend", FeedbackChoice::kNone, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Texts, ComposeTable, ::testing::ValuesIn(kComposeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The carriage return inside the text stays as it is, so one entry of the vector may hold a line
// break.
TEST(FeedbackRequestLines, AllFiveLinesInWireOrder) {
  EXPECT_EQ(FeedbackRequestLines("QUILLON - Marvetta", "2.2", "I like it!\rfast", "a@b.c"),
            (std::vector<std::string>{"cmd=feedback", "appname=QUILLON - Marvetta", "version=2.2",
                                      "feedback=I like it!\rfast", "email=a@b.c"}));
}

// The text "x=y" shows that an equals sign in a value is not escaped.
TEST(FeedbackRequestLines, EmptyAddressLeavesTheEmailLineOut) {
  EXPECT_EQ(FeedbackRequestLines("QUILLON - Marvetta", "2.2", "x=y", ""),
            (std::vector<std::string>{"cmd=feedback", "appname=QUILLON - Marvetta", "version=2.2",
                                      "feedback=x=y"}));
}

struct ReplyCase {
  const char* name;
  std::string reply;
  bool delivered;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTable, DeliveredOnlyWhenTheTrimmedReplyIsExactlyOK) {
  EXPECT_EQ(IsFeedbackDelivered(GetParam().reply), GetParam().delivered);
}

// The reply counts only up to its first NUL: "OK\0 and more" is read as "OK", while "\0OK" is read
// as empty. The explicit lengths, 12 and 3, keep the bytes after the NUL in the string.
const ReplyCase kReplyCases[] = {
    {"Bare", "OK", true},
    {"FollowedByCrLf", "OK\r\n", true},
    {"FollowedByLf", "OK\n", true},
    {"SurroundedByBlankLines", "\r\n\r\n  OK \r\n\n\r", true},
    {"FollowedByNulAndGarbage", std::string("OK\0 and more", 12), true},
    {"NulBeforeIt", std::string("\0OK", 3), false},
    {"LowerCase", "ok", false},
    {"MixedCase", "Ok", false},
    {"FullStop", "OK.", false},
    {"SecondLineOfText", "OK\nmore", false},
    {"SecondLineAfterLoneCr", "OK\rmore", false},
    {"LettersOnTwoLines", "O\r\nK", false},
    {"Empty", "", false},
    {"ErrorPage", "<html><body>500 Internal Server Error</body></html>", false},
    {"ByteOrderMarkFirst", "\xEF\xBB\xBFOK", false},
};

INSTANTIATE_TEST_SUITE_P(Replies, ReplyTable, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvetta
