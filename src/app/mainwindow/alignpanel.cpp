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
    x += slot.margins.left();
    int width = slot.width;
    if (width == 0) {
      const int room = this->width() - x - slot.margins.right();
      width = qMax(0, qMin(slot.widget->sizeHint().width(), room));
    }
    slot.widget->setGeometry(x, slot.margins.top(), width,
                             height() - slot.margins.top() - slot.margins.bottom());
    x += width + slot.margins.right();
  }
}
