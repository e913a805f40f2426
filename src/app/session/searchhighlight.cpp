/*
 * Builds the function that finds a query's places in a row, by regex or as plain text, within a
 * deadline.
 */
#include "app/session/searchhighlight.h"

#include <memory>

#include "core/search/occurrences.h"
#include "core/search/regex.h"

namespace {

std::u16string_view View(const QString& row) {
  return {reinterpret_cast<const char16_t*>(row.utf16()), static_cast<std::size_t>(row.size())};
}

}  // namespace

LogView::Highlighter SearchHighlighter(const QString& text, bool case_sensitive, bool pattern) {
  if (text.isEmpty()) return {};
  if (pattern) {
    auto regex = std::make_shared<marvetta::Regex>(text.toStdU16String(), case_sensitive);
    auto matcher = std::make_shared<marvetta::RegexMatcher>(*regex);
    // Copies of the highlighter share one regex and one matcher; the regex is captured too, so
    // that it lives as long as the matcher made from it.
    return [regex, matcher](const QString& row, const marvetta::Deadline& deadline) {
      return matcher->FindAll(View(row), deadline);
    };
  }
  return [needle = text.toStdU16String(), case_sensitive](const QString& row,
                                                          const marvetta::Deadline& deadline) {
    return marvetta::FindOccurrences(View(row), needle, case_sensitive, deadline);
  };
}
