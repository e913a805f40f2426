// UTF-16 rows from the Encoding menu: a file shown as bytes can be read as
// UTF-16 lines, and back; and the Encoding item a file's UTF-16 mark checks.
#include <QAction>
#include <utility>

#include "app/mainwindow/mainform.h"

void TAppForm::RowsFollowEncoding(QAction* item) {
  EncodingBeforeMark = nullptr;     // the user's choice stands from now on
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

void TAppForm::CheckEncodingOfMark(marvetta::LineEncoding rows) {
  using marvetta::LineEncoding;
  QAction* marked = rows == LineEncoding::kUtf16LE   ? Unicode1
                    : rows == LineEncoding::kUtf16BE ? BigEndianUnicode1
                                                     : nullptr;
  if (marked) {
    if (!EncodingBeforeMark)
      for (QAction* each : {Default1, ANSI1, ASCII1, UTF71, UTF81, BigEndianUnicode1, Unicode1})
        if (each->isChecked()) EncodingBeforeMark = each;
    MarkEncodingItem(marked);
  } else if (EncodingBeforeMark) {
    MarkEncodingItem(std::exchange(EncodingBeforeMark, nullptr));
  }
}
