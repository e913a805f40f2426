// One window per user. A start of the program that names files hands them
// to the window this user already runs, over a local socket, and ends; the
// running window listens on that socket and tells of the files it is
// handed (filesPassed).
//
// The socket is made for its user alone (QLocalServer::UserAccessOption)
// and lies in the user's runtime folder, which no one else may enter
// (XDG_RUNTIME_DIR on Linux); on Windows it is a named pipe named after
// that folder, so after the user too.
//
// The message, from the new start to the running window:
//   "MVTW"    4 bytes: what the message is
//   version   1 byte: 1
//   length    4 bytes, big-endian: how many bytes follow, at most 1 MiB
//   paths     each an absolute path in UTF-8 followed by a NUL byte
// and the window's answer once it took them: one byte 0x06. A message of
// no paths asks only whether a window listens. A message that breaks any
// of these rules, or holds more bytes than its length says, is dropped:
// no answer, nothing told.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalSocket;

class InstanceChannel : public QObject {
  Q_OBJECT

 public:
  // The name of this user's channel: a socket in the user's runtime
  // folder; "" when there is no such folder.
  static QString UserChannelName();

  // A channel at `name` (any name QLocalServer takes; tests pass their own).
  explicit InstanceChannel(QString name = UserChannelName(), QObject* parent = nullptr);

  // Hands `files` (absolute paths) to the window listening at the name:
  // true once it answered that it took them, false when none answered in
  // time (no window, a socket left by a window that is gone, one that hangs).
  // Blocks for at most about a second and a half.
  bool Pass(const QStringList& files) const;

  // Listens at the name for as long as the object lives; filesPassed tells
  // of each message taken. A name held by a window that answers is left to
  // it (false: this window runs without the channel); one that does not
  // answer (a socket left by a window that is gone, a window that hangs)
  // is taken over.
  bool Listen();

 signals:
  // The files of one message, in order, never none.
  void filesPassed(const QStringList& files);

 private:
  void Read(QLocalSocket* connection);

  QString name_;
  QLocalServer server_{this};  // a child, so that it moves with the channel to a thread
};

// What the bytes of a message received so far say.
struct ChannelMessage {
  enum class State { kIncomplete, kMalformed, kWhole };
  State state = State::kIncomplete;
  QStringList files;  // kWhole: the paths it holds
};

// The message that hands `files` on; empty when they are too many bytes for one.
QByteArray FilesMessage(const QStringList& files);

// Reads the bytes received so far.
ChannelMessage ReadChannelMessage(const QByteArray& bytes);
