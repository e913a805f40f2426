// What the list marks of a search in the rows it paints: every place that
// holds the text (case-sensitive or not), or that the pattern matches.
#pragma once

#include <QString>

#include "app/list/logview.h"

// None for an empty text. A pattern that does not compile throws
// marvetta::RegexError.
LogView::Highlighter SearchHighlighter(const QString& text, bool case_sensitive, bool pattern);
