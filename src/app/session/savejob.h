// SaveJob: "Save Results..." of many lines, written on a thread beside the
// window (BackgroundJob) into a working file beside the chosen one
// (ResultsFile). The window gives the file its name when the job ends
// (Commit), so a stop, whenever it comes, leaves the chosen name as it was.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "app/session/backgroundjob.h"
#include "core/search/resultsfile.h"
#include "core/search/resultstore.h"

class SaveJob : public BackgroundJob {
 public:
  struct End {
    // The file written, to be given its name (Commit); none when it could
    // not be created or written (`error`), and then the chosen file is as
    // it was. Dropped uncommitted, it is removed.
    std::shared_ptr<marvetta::ResultsFile> file;
    bool stopped = false;
    QString error;  // "Cannot create file ..." or "Stream write error"
  };

  // `lines` must not change while the job runs.
  SaveJob(const marvetta::ResultStore& lines, std::string path, QObject* parent);

  std::function<void(const End& end)> onFinished;

  void Start();

 private:
  const marvetta::ResultStore& lines_;
  std::string path_;
};
