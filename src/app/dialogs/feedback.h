// TFeedbackForm: the feedback window. The user marks "I like it!" or
// "I dislike it!", writes a few words, may add an e-mail address and
// presses Send; the feedback goes to the publisher's feedback service as one
// form post, over https first and over http when that attempt fails.
//
// Created for one showing and shown modally; the opener sets
// WA_DeleteOnClose so that every close frees it. Its state lives in its
// controls. User-interface thread only; the post blocks the window until
// the reply arrives or the attempts fail.
#pragma once

#include <QDialog>
#include <QFrame>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A choice panel: a raised panel with a picture at its left and a caption.
// Its colour says whether it is selected (anything but the button face);
// it paints its own colour and caption colour whatever the style, and it
// never takes the keyboard focus. A left click on it or on its picture
// calls `onClick`.
class TChoicePanel : public QFrame {
 public:
  TChoicePanel(const QString& caption, const QString& picture, QWidget* parent);

  QColor Color() const;
  void SetLook(const QColor& color, const QColor& font_color, QFrame::Shadow bevel);

  QLabel* Picture;
  QLabel* Caption;
  std::function<void()> onClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TFeedbackForm : public QDialog {
  Q_OBJECT

 public:
  explicit TFeedbackForm(QWidget* parent = nullptr);

  // ---- controls, named as in the form definition ----
  QWidget* Panel3;       // the strip of the two choices
  TChoicePanel* Panel4;  // "I like it!"
  QLabel* Image1;        // its smiling face
  TChoicePanel* Panel5;  // "I dislike it!"
  QLabel* Image2;        // its sad face
  QLabel* Label1;        // "We would really appreciate your feedback."
  QLabel* Label2;        // "What did you like or dislike?"
  QPlainTextEdit* Memo1;
  QWidget* Panel1;  // the e-mail strip
  QLabel* Label3;   // "Include my e-mail:"
  QLineEdit* Edit1;
  QWidget* Panel2;       // the strip of the Send button
  QPushButton* BitBtn1;  // "Send", the default button

  // ---- handlers ----
  void Image1Click();  // selects "I like it!"
  void Image2Click();  // selects "I dislike it!"
  // Sends the feedback; see the steps in feedback.cpp.
  void BitBtn1Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void FormCreate();
  // Selects `chosen` unless it is already, then unselects `other`.
  void SelectChoice(TChoicePanel* chosen, TChoicePanel* other);
  bool IsSelected(const TChoicePanel* panel) const;
  // The memo's text with its line breaks as CR LF.
  QString MemoText() const;
  // Keeps MemoText() within 10,000 characters by dropping the end of what
  // was just typed or pasted.
  void LimitMemoLength();
};
