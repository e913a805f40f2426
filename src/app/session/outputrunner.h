// OutputRunner: "Save Results..." and "Copy" of one session. A few lines
// are written or copied at once; many on a thread beside the window
// (SaveJob, CopyJob), holding the busy cursor, with their progress in panel
// 0, and Stop (Escape) ends them leaving the chosen file, or the clipboard,
// as it was. Either way the file and the clipboard get the same text. One
// runs at a time: a new one first ends the one under way, as stopped.
//
// Lives on the user-interface thread, owned by its LogSession.
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "app/session/copyjob.h"
#include "core/search/resultstore.h"

class BackgroundJob;
class SessionStatus;

class OutputRunner : public QObject {
  Q_OBJECT

 public:
  OutputRunner(SessionStatus& status, QObject* parent);

  // Writes `lines` to the file at `path`; they must not change until the
  // save ends (Abandon ends it at once). Throws when a save done at once
  // fails.
  void Save(const marvetta::ResultStore& lines, const std::string& path);
  // Puts the rows of `ranges`, read by `read`, on the clipboard, each
  // followed by CR LF. Throws what a copy done at once throws.
  void Copy(const RowRanges& ranges, RowTextReader read);

  BackgroundJob* running() const { return running_; }
  // Stops the Save or Copy under way; its end comes soon.
  void Stop();
  // Ends it now, as stopped: nothing of it runs on, and no working file
  // stays.
  void Abandon();

 signals:
  void saveFailed(const QString& message);
  // The Save or Copy under way ended, however.
  void finished();
  void copyFailed(const QString& message);

 private:
  // `job` becomes the one under way, about to start, with "<caption> N%"
  // in panel 0 until it ends, which it tells End: true when it was stopped.
  void Begin(BackgroundJob* job, const QString& caption);
  bool End(BackgroundJob* job);

  SessionStatus& status_;
  BackgroundJob* running_ = nullptr;
  bool stopped_ = false;  // the one under way was told to stop
  QString panel_before_;  // panel 0 before it began
};
