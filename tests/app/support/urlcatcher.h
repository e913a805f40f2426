// Records the web addresses a window asks the desktop to open, in place of
// the browser: QDesktopServices::setUrlHandler(scheme, &catcher, "open").
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};
