#include "app/common/desktop.h"

#include <QDesktopServices>
#include <QUrl>

void OpenWebAddress(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

void OpenLocalFile(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
