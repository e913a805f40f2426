// The quick find bar under the list: a text found as it is typed in the
// rows of the current view, with its own Case-Sensitive and Regular
// Expression boxes, and a word on how the last find went ("Not found").
// Enter and Shift+Enter ask for the next and previous row; Escape, or the
// close button, asks to close it. The window does the finding
// (QuickFinder) and shows the bar.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

class QuickFindBar : public QWidget {
  Q_OBJECT

 public:
  explicit QuickFindBar(QWidget* parent = nullptr);

  QLineEdit* Text;
  QCheckBox* CaseSensitive;
  QCheckBox* Pattern;
  QLabel* Message;
  QToolButton* Close;

  void showMessage(const QString& text);

 signals:
  // The text or one of the boxes changed.
  void edited();
  void stepRequested(bool forward);
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
