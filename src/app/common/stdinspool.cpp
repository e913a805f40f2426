#include "app/common/stdinspool.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <stdexcept>
#include <vector>

namespace {

QString CannotKeep(const QString& folder, const QString& reason) {
  return QStringLiteral("Cannot keep standard input in \"%1\". %2")
      .arg(QDir::toNativeSeparators(folder), reason);
}

// A spool file's name: its program's process id and machine (a cache
// folder may be shared by several), and what makes it unique.
QString SpoolTemplate(qint64 pid) {
  return QStringLiteral("stdin-%1-%2-XXXXXX.log").arg(pid).arg(QSysInfo::machineHostName());
}

// The spool files of programs of this machine that ended without removing
// theirs (killed, or ended by Ctrl+C with the command they read) go at the
// next start.
void RemoveSpoolsLeftBehind(const QString& folder) {
  static const QRegularExpression kSpoolName(QStringLiteral("^stdin-(\\d+)-(.*)-\\w{6}\\.log$"));
  const QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("stdin-*.log")}, QDir::Files)) {
    const QRegularExpressionMatch match = kSpoolName.match(name);
    if (match.hasMatch() && match.captured(2) == QSysInfo::machineHostName() &&
        !marvetta::platform::ProcessRuns(match.captured(1).toLongLong()))
      QFile::remove(dir.filePath(name));
  }
}

}  // namespace

QString StdinSpool::DefaultFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
      .filePath(QStringLiteral("standard-input"));
}

StdinSpool::StdinSpool(const QString& folder, QObject* parent)
    : QObject(parent),
      folder_(folder),
      file_(QDir(folder).filePath(SpoolTemplate(marvetta::platform::ProcessId()))) {
  // A folder made here is the user's alone; QTemporaryFile makes the file 0600.
  if (!QDir(folder).exists() && QDir().mkpath(folder))
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  RemoveSpoolsLeftBehind(folder);
  if (!file_.open())
    throw std::runtime_error(CannotKeep(folder, file_.errorString()).toStdString());
  copier_ = std::thread([this] { Copy(); });
}

StdinSpool::~StdinSpool() {
  input_.Stop();
  copier_.join();
}

// On the copier's thread.
void StdinSpool::Copy() {
  QString problem;
  try {
    std::vector<char> buffer(1 << 20);
    for (std::size_t n; (n = input_.Read(buffer.data(), buffer.size())) > 0;) {
      // Flushed at once: the follower reads the file, not this buffer.
      if (file_.write(buffer.data(), qint64(n)) != qint64(n) || !file_.flush()) {
        problem = CannotKeep(folder_, file_.errorString());
        break;
      }
      size_ += qint64(n);
      TellGrowth();
    }
  } catch (const std::exception& e) {
    problem = QString::fromStdString(e.what());
  }
  QMetaObject::invokeMethod(
      this, [this, problem] { emit ended(problem); }, Qt::QueuedConnection);
}

// On the copier's thread: growth waiting to be told is told with the size
// of its turn, so a fast pipe costs one signal per turn of the event loop.
void StdinSpool::TellGrowth() {
  if (!growth_told_.exchange(false)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        growth_told_ = true;
        emit grew(size_);
      },
      Qt::QueuedConnection);
}
