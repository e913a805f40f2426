#include "app/mainwindow/alignpanel.h"

#include <QEvent>

AlignPanel::AlignPanel(int height, QWidget* parent) : QWidget(parent) { setFixedHeight(height); }

void AlignPanel::addLeft(QWidget* child, int width, QMargins margins) {
  child->setParent(this);
  slots_.push_back({child, width, margins});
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

void AlignPanel::arrange() {
  int x = 0;
  for (const Slot& slot : slots_) {
    int width = slot.width > 0 ? slot.width : slot.widget->sizeHint().width();
    x += slot.margins.left();
    slot.widget->setGeometry(x, slot.margins.top(), width,
                             height() - slot.margins.top() - slot.margins.bottom());
    x += width + slot.margins.right();
  }
}
