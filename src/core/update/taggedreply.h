// Reading the publisher's tagged replies: a few lines of text, some of the
// form "<tag>value</tag>". Which line carries which tag is the caller's
// business (see checkreply.h for the update check).
//
// Pure functions over UTF-8 text; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvetta {

// The reply split into lines at CR, LF or CR LF. A NUL character ends the
// text; a final line break adds no empty line; an empty text has no lines.
std::vector<std::string> SplitReplyLines(std::string_view text);

// The value `line` holds for `tag`: when the line begins with "<tag>" and
// ends with "</tag>" (tag folded to lower case, ASCII letters only; the line
// must match exactly), everything between the marks, untouched. Otherwise,
// or when either argument is empty, the empty text.
std::string ExtractTagValue(std::string_view line, std::string_view tag);

}  // namespace marvetta
