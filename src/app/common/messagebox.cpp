#include "app/common/messagebox.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>

namespace {

// A longer text is not measured as a label: laying it out whole could hold
// the thread for seconds.
constexpr qsizetype kMeasuredTextLimit = 2000;

// The longest line the scrolling area is given. Qt lays out a line as a
// whole, and one of a million characters holds the thread for a minute;
// short lines are laid out only as they come into view.
constexpr qsizetype kAreaLineLength = 500;

// `text` with a line break put in where a line would be longer than
// kAreaLineLength: after the last space before that point, or at it when
// there is none (never inside a surrogate pair).
QString WithShortLines(const QString& text) {
  QString lines;
  lines.reserve(text.size() + text.size() / kAreaLineLength + 1);
  QStringView rest(text);
  while (rest.size() > kAreaLineLength) {
    const QStringView ahead = rest.first(kAreaLineLength + 1);
    qsizetype cut = ahead.indexOf(u'\n') + 1;
    if (cut > 0) {
      lines += rest.first(cut);
    } else {
      cut = ahead.lastIndexOf(u' ') + 1;
      if (cut == 0)
        cut = rest[kAreaLineLength - 1].isHighSurrogate() ? kAreaLineLength - 1 : kAreaLineLength;
      lines += rest.first(cut);
      lines += u'\n';
    }
    rest = rest.mid(cut);
  }
  lines += rest;
  return lines;
}

// The part of the screen a box's text may take.
QSize TextRoom(const QWidget& box) {
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
  return QSize(qMin(600, available.width() / 2), qMin(400, available.height() / 2));
}

// True when `text` written in the box's label, wrapped as the box wraps
// it, stays within `room`.
bool FitsInLabel(const QString& text, const QFont& font, QSize room) {
  if (text.size() > kMeasuredTextLimit) return false;
  const QRect needed = QFontMetrics(font).boundingRect(
      QRect(0, 0, room.width(), 0), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
  return needed.height() <= room.height();
}

// Shows the box's text in a scrolling, read-only text area instead of its
// label, sized to fit on the screen; the text stays the box's text(). Long
// lines are broken for the area alone.
void ShowTextInScrollingArea(QMessageBox& box, const QString& text, QSize room) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!label || !grid) return;
  int row = 0, column = 0, rows = 1, columns = 1;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
  label->hide();
  auto* area = new QPlainTextEdit(&box);
  area->setObjectName(QStringLiteral("MessageText"));
  area->setReadOnly(true);
  area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  area->setPlainText(WithShortLines(text));
  area->setMinimumSize(room);
  grid->addWidget(area, row, column, rows, columns);
}

}  // namespace

QString ErrorBoxText(const QString& message) {
  if (message.isEmpty() || message.endsWith(u'.')) return message;
  return message + u'.';
}

void ShowMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  const QSize room = TextRoom(box);
  if (!FitsInLabel(text, box.font(), room)) ShowTextInScrollingArea(box, text, room);
  box.exec();
}

void ShowErrorBox(const QString& message) {
  ShowMessageBox(QMessageBox::Critical, QApplication::applicationName(), ErrorBoxText(message));
}
