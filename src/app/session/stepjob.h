// StepJob: one find next or previous on a thread beside the window
// (BackgroundJob), so that a step that reads far through a large log, or
// must search all of it, never holds the window. It takes the current
// line's place from a copy of the window's index, in the index's units,
// and steps to the next or previous line that holds the text or that the
// pattern matches (core/search/findnext.h); its end comes back on the
// window's thread.
//
// A step cannot be stopped part way; the window drops the end of one it
// no longer wants.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session/backgroundjob.h"
#include "core/browse/lineindex.h"
#include "core/search/findnext.h"
#include "core/search/regex.h"
#include "core/text/encoding.h"

class StepJob : public BackgroundJob {
 public:
  struct Request {
    std::vector<std::string> files;  // of the log, the oldest first
    marvetta::LineIndex index;  // of the file's rows, which count lines as the search does
    std::int64_t from_line = 0;
    marvetta::StepDirection direction = marvetta::StepDirection::kForward;
    std::u16string text;
    bool case_sensitive = false;
    std::shared_ptr<const marvetta::Regex> pattern;  // when set, the text is not used
    marvetta::Encoding encoding = marvetta::Encoding::Default;
  };
  struct End {
    std::optional<marvetta::LineStep> step;  // none: no line holds the text
    std::string error;                       // not empty: the step failed so
  };

  StepJob(Request request, QObject* parent);

  std::function<void(const End& end)> onFinished;

  void Start();

 private:
  Request request_;  // until Start() hands it to the work
};
