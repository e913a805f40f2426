/*
 * Places children by hand, without a Qt layout. Adding a child, a resize, a layout request and a
 * right-hand child being shown or hidden all lead to arrange(), which works out the positions anew
 * from the two slot lists. The right side goes first, since what it leaves limits the left.
 */
#include "app/mainwindow/alignpanel.h"

#include <QEvent>

AlignPanel::AlignPanel(int height, QWidget* parent) : QWidget(parent) { setFixedHeight(height); }

void AlignPanel::addLeft(QWidget* child, int width, QMargins margins) {
  child->setParent(this);
  slots_.push_back({child, width, margins});
  arrange();
}

void AlignPanel::addRight(QWidget* child, QMargins margins) {
  child->setParent(this);
  right_slots_.push_back({child, 0, margins});
  child->installEventFilter(this);  // shown or hidden, it takes room or gives it back
  arrange();
}

void AlignPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

bool AlignPanel::event(QEvent* event) {
  // A child whose text changed asks for a new size.
  if (event->type() == QEvent::LayoutRequest) arrange();
  return QWidget::event(event);
}

bool AlignPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) arrange();
  return QWidget::eventFilter(watched, event);
}

void AlignPanel::arrange() {
  int end = width();  // where the children at the left must end
  for (const Slot& slot : right_slots_) {
    // isHidden() is false for a child merely waiting for its panel to be shown, so it gets its
    // place beforehand.
    if (slot.widget->isHidden()) continue;
    const int width = slot.widget->sizeHint().width();
    end -= slot.margins.right() + width;
    slot.widget->setGeometry(end, slot.margins.top(), width,
                             height() - slot.margins.top() - slot.margins.bottom());
    end -= slot.margins.left();
  }
  int x = 0;
  for (const Slot& slot : slots_) {
    x += slot.margins.left();
    int width = slot.width;
    if (width == 0) {
      const int room = end - x - slot.margins.right();
      // With end at 154, x at 3 and a right margin of 3, a label gets at most 148; without room it
      // gets 0, not a negative width.
      width = qMax(0, qMin(slot.widget->sizeHint().width(), room));
    }
    slot.widget->setGeometry(x, slot.margins.top(), width,
                             height() - slot.margins.top() - slot.margins.bottom());
    x += width + slot.margins.right();
  }
}
