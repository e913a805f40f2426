// A panel that lines its children up from the left edge, each with its own
// width and margins, stretched to the panel's height less the margins: the
// left alignment of the form designer the layout is drawn in. A few may sit
// at the right edge instead.
#pragma once

#include <QMargins>
#include <QWidget>
#include <vector>

class AlignPanel : public QWidget {
 public:
  AlignPanel(int height, QWidget* parent = nullptr);

  // Adds `child` after the ones before it. A width of 0 takes the child's
  // preferred width, so a label grows with its text, up to the panel's
  // right edge.
  void addLeft(QWidget* child, int width, QMargins margins = QMargins(3, 3, 3, 3));
  // Adds `child` at the right edge, at its preferred width, left of the
  // ones added there before it. A hidden child takes no room, and the
  // children at the left end before the ones shown at the right.
  void addRight(QWidget* child, QMargins margins = QMargins(3, 3, 3, 3));

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Slot {
    QWidget* widget;
    int width;
    QMargins margins;
  };
  void arrange();
  std::vector<Slot> slots_;
  std::vector<Slot> right_slots_;
};
