#include "app/mainwindow/linedetailspane.h"

#include <QLabel>
#include <QMimeData>
#include <QTextBlock>
#include <QVBoxLayout>

#include "app/mainwindow/localeformat.h"

namespace {

// The longest paragraph the view is given; a piece ends after a space in
// its last kPieceSlack characters when there is one.
constexpr int kPieceLength = 2048;
constexpr int kPieceSlack = 256;

// Where the piece that starts at `start` ends.
int PieceEnd(const QString& line, int start) {
  int end = start + kPieceLength;
  if (end >= line.size()) return line.size();
  for (int i = end - 1; i > end - kPieceSlack; --i)
    if (line[i] == u' ') return i + 1;
  if (line[end].isLowSurrogate()) --end;  // never between the halves of a pair
  return end;
}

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
  QString shown;
  shown.reserve(line.size() + line.size() / kPieceLength + 1);
  for (int start = 0; start < line.size();) {
    const int end = PieceEnd(line, start);
    if (start > 0) shown += u'\n';
    for (int i = start; i < end; ++i) shown += Shown(line[i]);
    start = end;
  }
  setPlainText(shown);
}

int LineTextView::LineIndexOf(int position) const {
  // Each paragraph before the position's adds one break that is not in the line.
  return position - document()->findBlock(position).blockNumber();
}

QMimeData* LineTextView::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  const int first = LineIndexOf(cursor.selectionStart());
  const int end = LineIndexOf(cursor.selectionEnd());
  auto* data = new QMimeData;
  data->setText(line_.mid(first, end - first));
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
