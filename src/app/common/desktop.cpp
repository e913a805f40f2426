/*
 * Hands both targets to QDesktopServices as URLs; fromLocalFile keeps a '#' in a path from
 * starting a fragment.
 */
#include "app/common/desktop.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenWebAddress(const QString& address) { return QDesktopServices::openUrl(QUrl(address)); }

void OpenLocalFile(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
