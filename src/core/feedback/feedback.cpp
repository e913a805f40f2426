#include "core/feedback/feedback.h"

namespace marvetta {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::string TrimmedText(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string ComposeFeedbackText(FeedbackChoice choice, std::string_view memo) {
  std::string text;
  if (choice == FeedbackChoice::kLike) text = std::string(kLikeLabel) + '\r';
  if (choice == FeedbackChoice::kDislike) text = std::string(kDislikeLabel) + '\r';
  text += TrimmedText(memo);
  return text;
}

std::vector<std::string> FeedbackRequestLines(std::string_view app_caption,
                                              std::string_view app_version,
                                              std::string_view feedback_text,
                                              std::string_view email) {
  std::vector<std::string> lines = {
      "cmd=feedback",
      "appname=" + std::string(app_caption),
      "version=" + std::string(app_version),
      "feedback=" + std::string(feedback_text),
  };
  if (!email.empty()) lines.push_back("email=" + std::string(email));
  return lines;
}

bool IsFeedbackDelivered(std::string_view reply) {
  reply = reply.substr(0, reply.find('\0'));
  // Rejoining the reply's lines with CR LF only rewrites the breaks between
  // lines; a reply whose trimmed text is "OK" has none left after trimming,
  // and one with a break inside keeps it either way, so trimming the text as
  // it came gives the same verdict.
  return TrimmedText(reply) == "OK";
}

}  // namespace marvetta
