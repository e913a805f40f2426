#include "app/mainwindow/linedetailspane.h"

#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/common/localeformat.h"

namespace {

// A character the view would take for a paragraph break of its own, as a
// symbol; every other one as it is.
QChar Shown(QChar c) {
  switch (c.unicode()) {
    case u'\r':
      return QChar(0x240D);  // SYMBOL FOR CARRIAGE RETURN
    case QChar::ParagraphSeparator:
    case 0xFDD0:  // the text document's frame marks
    case 0xFDD1:
      return QChar(QChar::ReplacementCharacter);
    default:
      return c;
  }
}

}  // namespace

LineTextView::LineTextView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void LineTextView::SetLine(const QString& line) {
  line_ = line;
  QString shown(line.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < line.size(); ++i) shown[i] = Shown(line[i]);
  // One paragraph, so the view breaks it only where its width does.
  setPlainText(shown);
  moveCursor(QTextCursor::Start);
  verticalScrollBar()->setValue(0);
}

QMimeData* LineTextView::createMimeDataFromSelection() const {
  // The line's own characters, not the symbols shown for some of them.
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  data->setText(
      line_.mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()));
  return data;
}

LineDetailsPane::LineDetailsPane(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 3, 0, 0);
  column->setSpacing(2);
  Header = new QLabel(this);
  Header->setObjectName(QStringLiteral("LineDetailsHeader"));
  Header->setTextFormat(Qt::PlainText);
  Header->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Text = new LineTextView(this);
  Text->setObjectName(QStringLiteral("LineDetailsText"));
  column->addWidget(Header);
  column->addWidget(Text, 1);
}

void LineDetailsPane::ShowLine(const marvetta::LineDetails& details) {
  QString header =
      QStringLiteral("Line: %1    Offset: %2    Length: %3 %4")
          .arg(
              FormatCount(details.line + 1), FormatCount(static_cast<qint64>(details.offset)),
              FormatCount(static_cast<qint64>(details.characters)),
              details.characters == 1 ? QStringLiteral("character") : QStringLiteral("characters"));
  if (details.cut)
    header += QStringLiteral("    (the first %1 bytes shown)")
                  .arg(FormatCount(static_cast<qint64>(marvetta::kMaxDetailBytes)));
  Header->setText(header);
  Text->SetLine(QString::fromStdU16String(details.text));
}

void LineDetailsPane::Clear() { ShowError(QString()); }

void LineDetailsPane::ShowError(const QString& message) {
  Header->setText(message);
  Text->SetLine(QString());
}
