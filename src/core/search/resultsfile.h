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
// beside the chosen file (beside the file a link names, or would name: a
// link to no file yet makes that file, as a shell's ">" does), with the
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
  // std::runtime_error "Stream write error" when writing or closing fails.
  // A stopped or failed write removes its working file at once, so the
  // chosen file stays exactly as it was and a Commit() after it changes
  // nothing (a file written in place keeps what was written).
  bool Write(const ResultStore& lines, std::stop_token stop = {},
             const ProgressReport& progress = {});

  // Gives the file written the chosen name. Where the name cannot be given
  // (the chosen file is a mount point, or its folder lets it be written but
  // not replaced), the text is copied into the chosen file in place. Throws
  // std::runtime_error "Cannot create file "<path>". <reason>" when that
  // file cannot be opened either, and "Stream write error" when the copy
  // fails part way. The working file is gone afterwards in every case.
  void Commit();

 private:
  // Removes the working file, if there is one.
  void Discard() noexcept;
  // Copies the working file into the chosen one in place.
  void CopyInPlace();

  std::string path_;     // the chosen name
  std::string target_;   // what takes the text: the chosen file, or the file its link names
  std::string working_;  // the working name; empty when written in place, or once gone
  std::optional<platform::NewFile> file_;
};

// Writes the lines to `path` at once: ResultsFile's Write and Commit. When
// writing fails ("Stream write error") the chosen file stays as it was.
void WriteResultsFile(const ResultStore& lines, const std::string& path);

}  // namespace marvetta
