/*
 * Turns a log's rows and a query into the request for a find step, compiling the pattern here so
 * that a bad one throws to the caller.
 */
#include "app/session/findquery.h"

#include <memory>

#include "app/session/logrows.h"
#include "core/search/regex.h"

StepJob::Request StepRequest(const LogRows& rows, qint64 from_line, bool forward,
                             const FindQuery& query) {
  StepJob::Request request;
  request.files = rows.files;
  request.index = rows.index;
  request.from_line = from_line;
  request.direction =
      forward ? marvetta::StepDirection::kForward : marvetta::StepDirection::kBackward;
  request.text = query.text.toStdU16String();
  request.case_sensitive = query.case_sensitive;
  // Compiles request.text, which must be set by now; a plain text leaves the pattern unset.
  if (query.pattern)
    request.pattern = std::make_shared<const marvetta::Regex>(request.text, request.case_sensitive);
  request.encoding = query.encoding;
  return request;
}
