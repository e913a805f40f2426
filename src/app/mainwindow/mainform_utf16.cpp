// UTF-16 rows from the Encoding menu: a file shown as bytes can be read as
// UTF-16 lines, and back.
#include <QAction>

#include "app/mainwindow/mainform.h"

void TAppForm::RowsFollowEncoding(QAction* item) {
  if (!LogIndex.file_id()) return;  // no file is shown
  using marvetta::LineEncoding;
  const LineEncoding wanted = item == Unicode1            ? LineEncoding::kUtf16LE
                              : item == BigEndianUnicode1 ? LineEncoding::kUtf16BE
                                                          : LineEncoding::kBytes;
  if (wanted == LogIndex.encoding()) return;
  RowsAskedIn = wanted;
  try {
    DosyaAc(LogFileName);
  } catch (...) {
    RowsAskedIn.reset();  // a failed load leaves nothing for the next one
    throw;
  }
}
