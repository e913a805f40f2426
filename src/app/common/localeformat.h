// The status bar's count and time texts in the user's locale: its thousands
// separator ("Lines: 1,234,567") and its decimal separator ("0.250 sec").
#pragma once

#include <QString>

// `count` with the locale's thousands separator every three digits.
QString FormatCount(qint64 count);

// `seconds` as "0.000": at least one digit, the locale's decimal separator,
// exactly three decimals, rounded.
QString FormatElapsed(double seconds);
