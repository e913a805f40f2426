// What the feedback window sends and how it reads the answer: the feedback
// text made of the chosen opinion and the user's words, the request lines
// posted to the feedback service, and the rule that tells a delivered
// feedback from any other reply.
//
// All text is UTF-8. *Trimmed* means with every leading and trailing
// character at or below U+0020 removed (spaces and control characters);
// those are single bytes in UTF-8, so trimming bytes trims characters.
//
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvetta {

// The two choice panels of the window; at most one is selected.
enum class FeedbackChoice { kNone, kLike, kDislike };

inline constexpr std::string_view kLikeLabel = "I like it!";
inline constexpr std::string_view kDislikeLabel = "I dislike it!";

// The path of the feedback service under the publisher's host.
inline constexpr std::string_view kFeedbackPath = "/php/feedback.php";

std::string TrimmedText(std::string_view text);

// The label of the selected choice followed by one CR, then the trimmed
// memo text with its inner line breaks as they are. Empty when nothing is
// chosen and the memo holds only blanks: there is nothing to send.
std::string ComposeFeedbackText(FeedbackChoice choice, std::string_view memo);

// The request lines, in wire order: "cmd=feedback", "appname=" + caption,
// "version=" + version, "feedback=" + text, and "email=" + email only when
// `email` (already trimmed) is not empty.
std::vector<std::string> FeedbackRequestLines(std::string_view app_caption,
                                              std::string_view app_version,
                                              std::string_view feedback_text,
                                              std::string_view email);

// True when the service's reply says the feedback arrived: the reply, cut
// at its first NUL, with its lines rejoined by CR LF and trimmed, is
// exactly "OK" (case-sensitive).
bool IsFeedbackDelivered(std::string_view reply);

}  // namespace marvetta
