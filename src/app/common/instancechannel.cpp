#include "app/common/instancechannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <optional>

namespace {

constexpr char kMark[] = "MVTW";
constexpr int kMarkSize = 4;
constexpr char kVersion = 1;
constexpr int kHeaderSize = kMarkSize + 1 + 4;
constexpr qsizetype kMaxPaths = 1 << 20;
constexpr char kTaken = 0x06;

// How long a new start waits for the running window to answer; a window
// busy for longer is taken for one that hangs.
constexpr int kAnswerMilliseconds = 1500;

// The paths of a message's body, each ended by a NUL; none when one is
// not UTF-8, not absolute or empty, or the last is not ended.
std::optional<QStringList> PathsOf(const QByteArray& body) {
  if (!body.isEmpty() && !body.endsWith('\0')) return std::nullopt;
  QStringList paths;
  for (qsizetype at = 0; at < body.size();) {
    const qsizetype end = body.indexOf('\0', at);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = utf8(QByteArrayView(body).sliced(at, end - at));
    if (utf8.hasError() || path.isEmpty() || !QDir::isAbsolutePath(path)) return std::nullopt;
    paths << path;
    at = end + 1;
  }
  return paths;
}

}  // namespace

QByteArray FilesMessage(const QStringList& files) {
  QByteArray body;
  for (const QString& file : files) body += file.toUtf8() + '\0';
  if (body.size() > kMaxPaths) return {};
  QByteArray message(kMark, kMarkSize);
  message += kVersion;
  char length[4];
  qToBigEndian(static_cast<quint32>(body.size()), length);
  message += QByteArray(length, 4);
  return message + body;
}

ChannelMessage ReadChannelMessage(const QByteArray& bytes) {
  ChannelMessage message;
  using State = ChannelMessage::State;
  // What has come so far must begin as a message begins.
  const QByteArray header(kMark, kMarkSize);
  if (!header.startsWith(bytes.left(kMarkSize)) ||
      (bytes.size() > kMarkSize && bytes[kMarkSize] != kVersion)) {
    message.state = State::kMalformed;
    return message;
  }
  if (bytes.size() < kHeaderSize) return message;
  const quint32 length = qFromBigEndian<quint32>(bytes.constData() + kMarkSize + 1);
  if (length > kMaxPaths || bytes.size() > kHeaderSize + qsizetype(length)) {
    message.state = State::kMalformed;
    return message;
  }
  if (bytes.size() < kHeaderSize + qsizetype(length)) return message;
  const std::optional<QStringList> paths = PathsOf(bytes.sliced(kHeaderSize));
  message.state = paths ? State::kWhole : State::kMalformed;
  if (paths) message.files = *paths;
  return message;
}

QString InstanceChannel::UserChannelName() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("marvetta-window"));
}

InstanceChannel::InstanceChannel(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* connection = server_.nextPendingConnection()) {
      connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
      connect(connection, &QLocalSocket::readyRead, this, [this, connection] { Read(connection); });
      // A peer that says nothing, or not all, is not waited for.
      QTimer::singleShot(2 * kAnswerMilliseconds, connection, &QLocalSocket::abort);
      Read(connection);
    }
  });
}

void InstanceChannel::Read(QLocalSocket* connection) {
  // One byte past the longest message is enough to tell that it is too long.
  const ChannelMessage message = ReadChannelMessage(connection->peek(
      std::min<qint64>(connection->bytesAvailable(), kHeaderSize + kMaxPaths + 1)));
  switch (message.state) {
    case ChannelMessage::State::kIncomplete:
      return;
    case ChannelMessage::State::kMalformed:
      connection->abort();
      return;
    case ChannelMessage::State::kWhole:
      connection->readAll();
      connection->write(&kTaken, 1);
      connection->disconnectFromServer();
      if (!message.files.isEmpty()) emit filesPassed(message.files);
      return;
  }
}

bool InstanceChannel::Pass(const QStringList& files) const {
  const QByteArray message = FilesMessage(files);
  if (name_.isEmpty() || message.isEmpty()) return false;
  const QDeadlineTimer deadline(kAnswerMilliseconds);
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(int(deadline.remainingTime()))) return false;
  socket.write(message);
  while (socket.bytesAvailable() < 1) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
      return false;
  }
  char answer = 0;
  return socket.read(&answer, 1) == 1 && answer == kTaken;
}

bool InstanceChannel::Listen() {
  // Asked first: with an access option, listen() puts its socket in place
  // of any socket at the name, a live window's too.
  if (name_.isEmpty() || Pass({})) return false;
  QLocalServer::removeServer(name_);
  return server_.listen(name_);
}
