// Saving the lines a search found to a text file: in the system code page,
// which here is UTF-8 (a lone surrogate becomes U+FFFD), without a
// byte-order mark, every line followed by CR LF.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "core/search/resultstore.h"
#include "core/work/progress.h"
#include "platform/platform.h"

namespace marvetta {

// A results file while it is written. The lines go to a working name
// beside the chosen file (beside the file a link names), with the
// permissions of the file they will replace, and take the chosen name on
// Commit(); until then the chosen name is untouched, and a ResultsFile
// dropped uncommitted removes its working file. A device, or a folder where
// no new name can be made, is written in place.
class ResultsFile {
 public:
  // Throws std::runtime_error "Cannot create file "<path>". <reason>".
  explicit ResultsFile(const std::string& path);
  ~ResultsFile();
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;

  // Writes `lines` and closes the file; false when `stop` ended it first.
  // `progress` is told lines written out of lines to write. Throws
  // std::runtime_error "Stream write error" when writing fails part way;
  // what was written stays, and Commit() gives it the chosen name.
  bool Write(const ResultStore& lines, std::stop_token stop = {},
             const ProgressReport& progress = {});

  // Gives the file written the chosen name. Throws std::runtime_error
  // "Cannot create file "<path>". <reason>" when it cannot (the working
  // file is then removed).
  void Commit();

 private:
  std::string path_;     // the chosen name
  std::string target_;   // what takes the text: the chosen file, or the file its link names
  std::string working_;  // the working name; empty when written in place
  std::optional<platform::NewFile> file_;
  bool committed_ = false;
};

// Writes the lines to `path` at once: ResultsFile's Write and Commit, the
// file taking the chosen name even when writing fails part way (it then
// holds what was written, and "Stream write error" is thrown).
void WriteResultsFile(const ResultStore& lines, const std::string& path);

}  // namespace marvetta
