// What find next (F3) and the quick find bar look for: a text, or a
// pattern, case-sensitive or not, in the encoding the search reads the log
// in; and the step beside the window (StepJob) that looks for it in a
// log's rows.
#pragma once

#include <QString>

#include "app/session/stepjob.h"
#include "core/text/encoding.h"

class LogRows;

struct FindQuery {
  QString text;
  bool case_sensitive = false;
  bool pattern = false;  // the text is a regular expression
  marvetta::Encoding encoding = marvetta::Encoding::Default;
};

// The step from line `from_line` of the log of `rows` to the next (with
// `forward`) or previous line that holds `query`. A pattern that does not
// compile throws marvetta::RegexError.
StepJob::Request StepRequest(const LogRows& rows, qint64 from_line, bool forward,
                             const FindQuery& query);
