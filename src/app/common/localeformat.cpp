/*
 * Hands the default QLocale's separators to the marvetta formatters as UTF-8 and turns their
 * results back into QString.
 */
#include "app/common/localeformat.h"

#include <QLocale>

#include "core/text/format.h"

QString FormatCount(qint64 count) {
  return QString::fromStdString(
      marvetta::FormatCount(count, QLocale().groupSeparator().toStdString()));
}

QString FormatElapsed(double seconds) {
  return QString::fromStdString(
      marvetta::FormatSeconds(seconds, QLocale().decimalPoint().toStdString()));
}
