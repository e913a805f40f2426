/*
 * Keeps the start-up strings and resolves the publisher's host afresh on each call; an empty
 * override counts as unset.
 */
#include "app/common/appglobals.h"

QString AppProductName;
QString AppCaption;
QString AppVersion;

QString PublisherHost() {
  QString host = qEnvironmentVariable("MARVETTA_PUBLISHER_HOST");
  return host.isEmpty() ? QStringLiteral("www.quillon.example") : host;
}

QString PublisherSiteAddress() { return QStringLiteral("http://") + PublisherHost(); }
