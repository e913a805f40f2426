/*
 * Filters the box's key presses and steps at_ through the history, where 0 is the first entry and
 * -1 the text being typed. Show puts the chosen entry into the box and its two options; Remember
 * stores them and ends the browsing.
 */
#include "app/mainwindow/historybrowser.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>

HistoryBrowser::HistoryBrowser(SearchHistory& history, QLineEdit* box, QCheckBox* case_sensitive,
                               QCheckBox* pattern, QObject* parent)
    : QObject(parent),
      history_(history),
      box_(box),
      case_sensitive_(case_sensitive),
      pattern_(pattern) {
  box->installEventFilter(this);
  // Typing starts from the text being typed again.
  connect(box, &QLineEdit::textEdited, this, [this] { at_ = -1; });
}

void HistoryBrowser::Remember() {
  try {
    history_.Remember({box_->text(), case_sensitive_->isChecked(), pattern_->isChecked()});
  } catch (const std::exception&) {
    // The settings cannot be written: the history lasts this run.
  }
  at_ = -1;
}

bool HistoryBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (watched != box_ || event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
  const int count = static_cast<int>(history_.entries().size());
  // With three entries, Up goes from -1 to 0, 1, 2 and stays there; with none it stays at -1.
  const int next = key == Qt::Key_Up ? std::min(at_ + 1, count - 1) : std::max(at_ - 1, -1);
  if (next != at_) Show(next);
  return true;
}

void HistoryBrowser::Show(int entry) {
  if (at_ < 0) typed_ = box_->text();
  at_ = entry;
  if (entry < 0) {
    box_->setText(typed_);
    return;
  }
  const SearchHistoryEntry& shown = history_.entries()[static_cast<std::size_t>(entry)];
  // setText does not emit textEdited, so at_ keeps its place in the history.
  box_->setText(shown.text);
  case_sensitive_->setChecked(shown.case_sensitive);
  pattern_->setChecked(shown.regex);
}
