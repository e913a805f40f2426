/*
 * Lays out a one-row find bar and turns what the user does in it into signals, leaving the finding
 * to whoever connects to them. Outcome text comes back through showMessage.
 */
#include "app/mainwindow/quickfindbar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

QuickFindBar::QuickFindBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("QuickFind"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(3, 2, 3, 2);
  row->addWidget(new QLabel(QStringLiteral("Find:"), this));
  Text = new QLineEdit(this);
  Text->setObjectName(QStringLiteral("QuickFindText"));
  Text->setClearButtonEnabled(true);
  Text->installEventFilter(this);
  row->addWidget(Text, 1);
  CaseSensitive = new QCheckBox(QStringLiteral("Case-Sensitive"), this);
  row->addWidget(CaseSensitive);
  Pattern = new QCheckBox(QStringLiteral("Regular Expression"), this);
  row->addWidget(Pattern);
  Message = new QLabel(this);
  // Keeps a message that looks like HTML from being rendered as markup.
  Message->setTextFormat(Qt::PlainText);
  Message->setMinimumWidth(120);
  row->addWidget(Message);
  Close = new QToolButton(this);
  Close->setText(QStringLiteral("\u00D7"));  // ×
  Close->setToolTip(QStringLiteral("Close (Escape)"));
  Close->setAutoRaise(true);
  row->addWidget(Close);

  // textEdited fires for the user's edits but not for setText, whereas toggled also fires when
  // code changes a check box.
  connect(Text, &QLineEdit::textEdited, this, &QuickFindBar::edited);
  connect(CaseSensitive, &QCheckBox::toggled, this, &QuickFindBar::edited);
  connect(Pattern, &QCheckBox::toggled, this, &QuickFindBar::edited);
  connect(Close, &QToolButton::clicked, this, &QuickFindBar::closeRequested);
}

void QuickFindBar::showMessage(const QString& text) { Message->setText(text); }

bool QuickFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Text) return QWidget::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // The bar's own keys come before the window's shortcuts (Escape there
  // stops the work under way).
  if (key->key() != Qt::Key_Escape && !enter) return false;
  // One key press passes here twice: accepting the override makes Qt deliver it as a KeyPress
  // instead of firing a shortcut, and that second pass emits the signal.
  if (type == QEvent::ShortcutOverride) {
    event->accept();
    return false;
  }
  // Enter sends true, Shift+Enter false.
  if (enter)
    emit stepRequested(!(key->modifiers() & Qt::ShiftModifier));
  else
    emit closeRequested();
  // Consumes the key, so the line edit does not handle it as well.
  return true;
}
