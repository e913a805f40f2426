// Standard input copied, as it arrives, into a spool file of the user's
// own, so that a log piped in (`journalctl -f | marvetta -`) is shown as
// any followed log: its follower sees the file grow.
//
// The file lies in a folder of the user's cache folder that only the user
// may enter, is readable and writable by its owner alone (0600), and is
// removed when the spool goes (its tab closes, the program ends); the files
// of programs that ended without removing theirs go when the next spool is
// made. A thread
// of the spool's own copies the bytes exactly as they come, text or not,
// whether or not the input ends with a line feed. The signals are emitted
// on the thread the spool lives on; growth is told at most once per turn of
// its event loop.
#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryFile>
#include <atomic>
#include <thread>

#include "platform/platform.h"

class StdinSpool : public QObject {
  Q_OBJECT

 public:
  // The cache folder's "standard-input" folder.
  static QString DefaultFolder();

  // Makes the spool file in `folder` (made for the user alone when it is
  // missing) and starts copying standard input into it. Throws
  // std::runtime_error when the file cannot be made there:
  // "Cannot keep standard input in "<folder>". <reason>"
  explicit StdinSpool(const QString& folder = DefaultFolder(), QObject* parent = nullptr);

  // Stops the copy at once, even while the input gives nothing, and
  // removes the file.
  ~StdinSpool() override;

  // The spool file's full path.
  QString path() const { return file_.fileName(); }

 signals:
  // The file holds `size` bytes now.
  void grew(qint64 size);
  // The copy is over: "" when the input ended; otherwise why it stopped
  // (a full disk, a failed read), as a message for the error box.
  void ended(const QString& problem);

 private:
  void Copy();
  void TellGrowth();

  QString folder_;
  QTemporaryFile file_;
  marvetta::platform::InputReader input_;
  std::atomic<qint64> size_{0};
  std::atomic<bool> growth_told_{true};  // false while a told growth waits to be emitted
  std::thread copier_;
};
