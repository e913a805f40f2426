#include "app/common/app.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>

void SetUpApplication(QApplication& app) {
  app.setApplicationName(QStringLiteral("Marvetta"));
  app.setOrganizationName(QStringLiteral("QUILLON"));
  app.setWindowIcon(QIcon(QStringLiteral(":/icons/marvetta.svg")));
  // Debian's fonts-wine ships a free Tahoma-metric face outside fontconfig's
  // folders; elsewhere the platform's fallback for "Tahoma" serves. Only its
  // regular face is taken: its "bold" face draws regular strokes on wider
  // spacing, while the platform emboldens the regular face truly.
  const QString regular = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
  if (QFile::exists(regular)) QFontDatabase::addApplicationFont(regular);
}
