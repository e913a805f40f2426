/*
 * Builds the feedback window, keeps the memo within its limit and sends what was entered. The
 * constructor lays out the controls, and FormCreate then gives them their texts. The chosen
 * opinion is held only in the colours of the two choice panels: SelectChoice sets them and
 * IsSelected reads them back. Send composes the text, checks the e-mail address, builds the
 * request lines and passes them to DeliverFeedback, whose result decides whether the window closes
 * or stays open for another try.
 */
#include "app/dialogs/feedback.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>
#include <exception>
#include <string>
#include <vector>

#include "app/common/appglobals.h"
#include "app/common/messagebox.h"
#include "core/feedback/email.h"
#include "core/feedback/feedback.h"
#include "net/postform.h"

namespace {

constexpr int kClientWidth = 525;
constexpr int kClientHeight = 326;
constexpr int kMemoMaxLength = 10000;
constexpr int kEmailMaxLength = 100;

QFont Tahoma(int pixels, bool bold = false) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// This colour is also the mark of an unselected panel: SelectChoice and IsSelected compare against
// it, so a panel must be given exactly this colour to count as unselected.
QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }

QString FromUtf8(std::string_view text) {
  // A string_view need not end in a null character, so its length is passed along.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Posts the request to the feedback service: https first, and http once
// when that attempt raises. A secure attempt that got any reply is final.
// True when the service answered that the feedback arrived; every failure,
// the plain attempt's included, counts as not delivered.
bool DeliverFeedback(const std::vector<std::string>& lines) {
  const std::string host = PublisherHost().toStdString();
  const std::string path(marvetta::kFeedbackPath);
  try {
    std::string reply;
    try {
      reply = marvetta::net::PostForm("https://" + host + path, lines);
    } catch (const std::exception&) {
      // An exception thrown here, inside the handler, is not caught by the inner try again; it
      // leaves for the outer one, which returns false.
      reply = marvetta::net::PostForm("http://" + host + path, lines);
    }
    return marvetta::IsFeedbackDelivered(reply);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// ---- TChoicePanel ----

TChoicePanel::TChoicePanel(const QString& caption, const QString& picture, QWidget* parent)
    : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  // Without this the frame would not paint its Window colour, and the selection would not show.
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setFont(Tahoma(16));

  Picture = new QLabel(this);
  Picture->setFixedSize(32, 32);
  Picture->setScaledContents(true);
  Picture->setPixmap(QIcon(picture).pixmap(32, 32));
  Caption = new QLabel(caption, this);
  Caption->setAlignment(Qt::AlignCenter);
  Caption->setTextFormat(Qt::PlainText);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(0);
  row->addWidget(Picture);
  row->addWidget(Caption, 1);

  // Starts in the unselected look, with the very colour IsSelected compares with.
  SetLook(ButtonFace(), QApplication::palette().color(QPalette::WindowText), QFrame::Raised);
}

QColor TChoicePanel::Color() const { return palette().color(QPalette::Window); }

void TChoicePanel::SetLook(const QColor& color, const QColor& font_color, QFrame::Shadow bevel) {
  // Only two roles change in a copy of the palette. The caption label has no palette of its own,
  // so it takes its text colour from this one.
  QPalette look = palette();
  look.setColor(QPalette::Window, color);
  look.setColor(QPalette::WindowText, font_color);
  setPalette(look);
  setFrameShadow(bevel);
}

// Accepting the left press makes the panel the receiver of the matching release, on which
// mouseReleaseEvent relies. Other buttons stay unaccepted and go on to the parent.
void TChoicePanel::mousePressEvent(QMouseEvent* event) {
  // The picture and the caption pass their presses on to the panel.
  event->setAccepted(event->button() == Qt::LeftButton);
}

void TChoicePanel::mouseReleaseEvent(QMouseEvent* event) {
  // The click counts on release and only inside the panel, so sliding off cancels it. An empty
  // onClick is skipped, since calling an empty std::function throws.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
    onClick();
}

// ---- TFeedbackForm ----

TFeedbackForm::TFeedbackForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FeedbackForm"));
  setFont(Tahoma(11));
  CreateControls();
  setFixedSize(kClientWidth, kClientHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  FormCreate();
}

void TFeedbackForm::CreateControls() {
  // The strips of 46, 30 and 40 pixels are fixed, which leaves 326 - 116 = 210 for the two labels
  // and the memo; the memo has the stretch and takes what the labels do not need.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  Panel3 = new QWidget(this);
  Panel3->setFixedHeight(46);
  Panel4 = new TChoicePanel(QString(), QStringLiteral(":/icons/smile.svg"), Panel3);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  Image1 = Panel4->Picture;
  Panel5 = new TChoicePanel(QString(), QStringLiteral(":/icons/sad.svg"), Panel3);
  Panel5->setObjectName(QStringLiteral("Panel5"));
  // Panel4 stretches over the rest of the strip: 525 - 256 = 269 pixels.
  Panel5->setFixedWidth(256);
  Image2 = Panel5->Picture;
  auto* choices = new QHBoxLayout(Panel3);
  choices->setContentsMargins(0, 0, 0, 0);
  choices->setSpacing(0);
  choices->addWidget(Panel4, 1);
  choices->addWidget(Panel5);
  // Clicks on the pictures reach the panels too, so Image1 and Image2 need no handlers of their
  // own.
  Panel4->onClick = [this] { Image1Click(); };
  Panel5->onClick = [this] { Image2Click(); };

  Label1 = new QLabel(this);
  Label1->setFont(Tahoma(16));
  Label2 = new QLabel(this);
  Label2->setFont(Tahoma(13, true));
  for (QLabel* label : {Label1, Label2}) label->setContentsMargins(3, 3, 3, 3);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setFont(Tahoma(13));
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to Edit1 instead of writing a tab into the memo.
  Memo1->setTabChangesFocus(true);
  // QPlainTextEdit has no length limit of its own, so the text is trimmed after each change.
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { LimitMemoLength(); });

  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(30);
  Label3 = new QLabel(Panel1);
  Label3->setAlignment(Qt::AlignCenter);
  Edit1 = new QLineEdit(Panel1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setFont(Tahoma(13));
  Edit1->setMaxLength(kEmailMaxLength);
  auto* email_row = new QHBoxLayout(Panel1);
  email_row->setContentsMargins(3, 3, 3, 3);
  email_row->addWidget(Label3);
  email_row->addWidget(Edit1, 1);

  Panel2 = new QWidget(this);
  Panel2->setFixedHeight(40);
  BitBtn1 = new QPushButton(QIcon(QStringLiteral(":/icons/envelope.svg")), QString(), Panel2);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setFont(Tahoma(13, true));
  BitBtn1->setIconSize(QSize(16, 16));
  BitBtn1->setFixedSize(180, 34);
  // Enter in Edit1 presses Send, while in Memo1 it writes a line break.
  BitBtn1->setDefault(true);
  auto* send_row = new QHBoxLayout(Panel2);
  send_row->setContentsMargins(3, 3, 3, 3);
  send_row->addStretch(1);
  send_row->addWidget(BitBtn1);
  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));

  column->addWidget(Panel3);
  column->addWidget(Label1);
  column->addWidget(Label2);
  column->addWidget(Memo1, 1);
  column->addWidget(Panel1);
  column->addWidget(Panel2);

  setTabOrder(Memo1, Edit1);
  setTabOrder(Edit1, BitBtn1);
  // A key press goes to the control with the focus, so the filter sits on each control here that
  // takes it; the choice panels do not.
  for (QWidget* control :
       {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(BitBtn1)})
    control->installEventFilter(this);
  Memo1->setFocus();
}

void TFeedbackForm::FormCreate() {
  setWindowTitle(AppProductName + QStringLiteral(" feedback"));
  Label1->setText(QStringLiteral("We would really appreciate your feedback."));
  Label2->setText(QStringLiteral("What did you like or dislike?"));
  Label3->setText(QStringLiteral("Include my e-mail:"));
  BitBtn1->setText(QStringLiteral("Send"));
  Panel4->Caption->setText(FromUtf8(marvetta::kLikeLabel));
  Panel5->Caption->setText(FromUtf8(marvetta::kDislikeLabel));
}

bool TFeedbackForm::eventFilter(QObject* watched, QEvent* event) {
  // Memo1KeyDown, Edit1KeyDown, BitBtn1KeyDown: Escape closes the window
  // whatever modifier keys are held; every other key goes on as usual.
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    close();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFeedbackForm::Image1Click() { SelectChoice(Panel4, Panel5); }

void TFeedbackForm::Image2Click() { SelectChoice(Panel5, Panel4); }

void TFeedbackForm::SelectChoice(TChoicePanel* chosen, TChoicePanel* other) {
  const QPalette colors = QApplication::palette();
  // Clicking the selected panel again changes nothing, so a choice can be switched but not
  // withdrawn. From the start, a click on Panel4 highlights it and leaves Panel5 alone; a click on
  // Panel5 then highlights that one and turns Panel4 back, so at most one is selected.
  if (chosen->Color() == ButtonFace())
    chosen->SetLook(colors.color(QPalette::Highlight), colors.color(QPalette::HighlightedText),
                    QFrame::Sunken);
  if (other->Color() == colors.color(QPalette::Highlight))
    other->SetLook(ButtonFace(), colors.color(QPalette::WindowText), QFrame::Raised);
}

bool TFeedbackForm::IsSelected(const TChoicePanel* panel) const {
  return panel->Color() != ButtonFace();
}

QString TFeedbackForm::MemoText() const {
  QString text = Memo1->toPlainText();
  // toPlainText separates lines with LF alone, so no CR is doubled: "a", LF, "b" grows from 3
  // characters to 4.
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text;
}

void TFeedbackForm::LimitMemoLength() {
  // The limit counts the characters as they are sent, a line break as the
  // two of CR LF.
  const QString text = Memo1->toPlainText();
  // size() already counts a line break once, and count() adds its second character. A text of 9995
  // characters, 10 of them line breaks, gives 9995 + 10 - 10000 = 5.
  qsizetype excess = text.size() + text.count(u'\n') - kMemoMaxLength;
  if (excess <= 0) return;
  // What was just typed or pasted lies before the cursor: drop its end,
  // never half of a surrogate pair.
  QTextCursor cursor = Memo1->textCursor();
  // Cursor positions and indexes into `text` agree, as a line break takes one place in both. The
  // walk back subtracts what each character costs: with an excess of 5 and "ab", a break and "cd"
  // before the cursor, it takes d, c, the break for 2, and b. Meeting a break with an excess of 1
  // drops one character more than needed.
  int start = cursor.position();
  while (excess > 0 && start > 0) excess -= text[--start] == u'\n' ? 2 : 1;
  // A low surrogate as the first character to go means that its other half lies just before it, so
  // the cut moves back by one.
  if (start > 0 && text[start].isLowSurrogate()) --start;
  // The anchor stays where the cursor stood, so the selection runs from `start` to there and the
  // text after the cursor is kept.
  cursor.setPosition(start, QTextCursor::KeepAnchor);
  // Removing text raises textChanged and so enters this method again; once the excess is gone,
  // that call returns early.
  cursor.removeSelectedText();
}

void TFeedbackForm::BitBtn1Click() {
  // Stays kNone when neither panel is selected.
  marvetta::FeedbackChoice choice = marvetta::FeedbackChoice::kNone;
  if (IsSelected(Panel4)) choice = marvetta::FeedbackChoice::kLike;
  if (IsSelected(Panel5)) choice = marvetta::FeedbackChoice::kDislike;
  const std::string text = marvetta::ComposeFeedbackText(choice, MemoText().toStdString());
  // An empty result means there is nothing to send; the window stays open.
  if (text.empty()) {
    QApplication::beep();
    return;
  }

  // The address is optional: an empty one passes, and any other must be valid before anything is
  // sent.
  const std::string email = marvetta::TrimmedText(Edit1->text().toStdString());
  if (!email.empty() && !marvetta::IsValidEmail(email)) {
    ShowMessageBox(QMessageBox::Critical, QStringLiteral("Failure"),
                   QStringLiteral("Invalid e-mail address!"));
    return;
  }

  const std::vector<std::string> lines = marvetta::FeedbackRequestLines(
      AppCaption.toStdString(), AppVersion.toStdString(), text, email);
  // The boxes' blank line: two line breaks, which Qt's labels write as LF
  // (a CR alone breaks no line there).
  if (DeliverFeedback(lines)) {
    ShowMessageBox(QMessageBox::Information, QStringLiteral("Success"),
                   QStringLiteral("Your feedback is received.\n\nThank you!"));
    // Closes only after the success box has been dismissed.
    close();
  } else {
    // The window stays open with its contents, so the user can press Send again without retyping.
    ShowMessageBox(QMessageBox::Critical, QStringLiteral("Failure"),
                   QStringLiteral("Something went wrong. Your feedback could not be delivered."
                                  "\n\nPlease try again later."));
  }
}
