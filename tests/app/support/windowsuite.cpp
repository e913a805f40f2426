/*
 * Sets the process-wide state for window tests and writes their logs; the QApplication must exist
 * first, because SetUpWindowSuite dereferences it.
 */
#include "support/windowsuite.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/common/app.h"

void SetUpWindowSuite() {
  // Comes first, so paths looked up during the set-up are already test ones.
  QStandardPaths::setTestModeEnabled(true);
  qputenv("MARVETTA_PUBLISHER_HOST", "127.0.0.1:9");
  SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
}

QString WriteLog(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    qFatal("cannot write %s", qPrintable(path));
  file.write(bytes);
  return path;
}
