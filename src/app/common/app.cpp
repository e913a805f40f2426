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
  // folders; elsewhere the platform's fallback for "Tahoma" serves.
  for (const char* path :
       {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
    if (QFile::exists(QString::fromLatin1(path)))
      QFontDatabase::addApplicationFont(QString::fromLatin1(path));
}
