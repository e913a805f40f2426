/*
 * Edits a working copy of the rule sets and stores it only when OK passes the checks and the write
 * succeeds. An edit goes from a control's signal to a handler that changes `sets_`, then redraws
 * only what depends on it. The Show methods go the other way and nest: the sets fill the set list,
 * then one set's fields, then its rule list, then one rule's fields with the preview. `set_` and
 * the current row of `RuleList` are the sole record of what is selected. `showing_` is raised
 * while controls are filled, so their signals are not taken for edits.
 */
#include "app/dialogs/highlightrulesdialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "app/common/messagebox.h"
#include "app/services/looksettings.h"

namespace {

using marvetta::HighlightRule;
using marvetta::Rgb;
using marvetta::RuleSet;

// A new rule's colours, so that typing its text shows at once: a text
// colour of its own keeps its matches readable in a dark palette too.
constexpr Rgb kNewRuleForeground{0, 0, 0};
constexpr Rgb kNewRuleBackground{255, 224, 160};

// Set names, patterns and error messages are UTF-8 std::strings, while a rule's text is UTF-16 and
// is converted apart from this with fromStdU16String.
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Used only to find the set at construction. From then on it is known by its index `default_`,
// since another set may be given the same name while editing.
bool IsNamedDefault(const RuleSet& set) { return set.name == marvetta::kDefaultRuleSetName; }

QColor ToColor(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

// QColor gives each component as 0 to 255, so the narrowing loses nothing; any transparency is
// dropped.
Rgb ToRgb(const QColor& colour) {
  return Rgb{static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
             static_cast<std::uint8_t>(colour.blue())};
}

// A square of the colour, or an empty frame for none.
QIcon Swatch(const std::optional<Rgb>& colour) {
  QPixmap pixmap(16, 16);
  // Filled before the painter opens, because QPixmap::fill is undefined while the pixmap is being
  // painted on.
  pixmap.fill(colour ? ToColor(*colour) : QColor(Qt::transparent));
  QPainter painter(&pixmap);
  painter.setPen(Qt::gray);
  // A one-pixel pen draws the right and bottom edges at x + width and y + height, so 15 by 15
  // outlines all 16 by 16 pixels.
  painter.drawRect(0, 0, 15, 15);
  return QIcon(pixmap);
}

// Returns the widget in its own type, so that creating, naming and storing it in a typed member
// fit in one expression.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A button that Enter in a field does not press: Enter is OK's.
QPushButton* MakeButton(const QString& caption, const char* name, QWidget* parent) {
  auto* button = Named(new QPushButton(caption, parent), name);
  // Push buttons in a QDialog are auto-default unless told otherwise, and one of them could then
  // take Enter in place of OK.
  button->setAutoDefault(false);
  return button;
}

// Borrows the string's UTF-16 buffer without copying it: the view holds only while `text` lives
// unchanged. The spans found through it count UTF-16 units, which is also what QString::mid
// counts.
std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// The time starts when this is called, so it must be called afresh for each row; one deadline
// shared by the loop would leave the later rows with nothing.
marvetta::Deadline RowDeadline() {
  using Clock = marvetta::Deadline::Clock;
  return {Clock::now() + std::chrono::milliseconds(HighlightRulesDialog::kPreviewRowMs),
          [] { return Clock::now(); }};
}

// The rules that colour the preview: those whose expression compiles.
marvetta::RowHighlighter PreviewHighlighter(std::vector<HighlightRule> rules) {
  // `rules` is a copy, so switching off a broken rule here leaves its check box and its stored
  // `enabled` as the user set them.
  for (HighlightRule& rule : rules)
    if (marvetta::RuleError(rule)) rule.enabled = false;
  return marvetta::RowHighlighter(rules);
}

// Writes `text` at the cursor in its colours: the row's, and over them
// its coloured places.
void InsertColouredRow(QTextCursor& cursor, const QString& text,
                       const std::optional<marvetta::RowColours>& colours) {
  // The block format is set for every row, even a plain one, because insertBlock carries the
  // previous block's format on and a coloured row would otherwise tint those after it. As a block
  // format, the background also fills the line beyond the end of the text.
  QTextBlockFormat block;
  QTextCharFormat plain;
  if (colours && colours->background) block.setBackground(ToColor(*colours->background));
  if (colours && colours->foreground) plain.setForeground(ToColor(*colours->foreground));
  cursor.setBlockFormat(block);
  // `at` is the end of what is already written, so the spans must come in ascending order without
  // overlap. For "GET /x 500" with spans (0, 3) and (7, 3) the pieces are "", "GET", " /x ", "500"
  // and "". A start below `at` would make the length given to mid negative, and mid would then
  // return the whole rest of the row.
  qsizetype at = 0;
  if (colours) {
    for (const marvetta::ColouredSpan& place : colours->spans) {
      const auto start = static_cast<qsizetype>(place.span.start);
      const auto length = static_cast<qsizetype>(place.span.length);
      cursor.insertText(text.mid(at, start - at), plain);
      // Starts from the row's format, so a span that has only a background keeps the row's text
      // colour.
      QTextCharFormat coloured = plain;
      if (place.foreground) coloured.setForeground(ToColor(*place.foreground));
      if (place.background) coloured.setBackground(ToColor(*place.background));
      cursor.insertText(text.mid(start, length), coloured);
      at = start + length;
    }
  }
  cursor.insertText(text.mid(at), plain);
}

}  // namespace

HighlightRulesDialog::HighlightRulesDialog(std::vector<RuleSet> sets, const QString& log_path,
                                           const QStringList& rows, QWidget* parent)
    : QDialog(parent), sets_(std::move(sets)), rows_(rows.mid(0, kPreviewRows)) {
  const auto named_default = std::find_if(sets_.begin(), sets_.end(), IsNamedDefault);
  // When no set has the name, this is the old size, which is the index the push_back below fills:
  // with two sets, `default_` becomes 2 and the new set lands at 2.
  default_ = static_cast<int>(named_default - sets_.begin());
  if (named_default == sets_.end())
    sets_.push_back({std::string(marvetta::kDefaultRuleSetName), {}, {}});
  for (QString& row : rows_) row.truncate(kPreviewRowLength);
  CreateControls();
  // Asked only after the default set is in place, since push_back may move the sets, and the
  // returned pointer is turned into an index by its distance from the start of `sets_`.
  const RuleSet* chosen = marvetta::ChooseRuleSet(sets_, log_path.toStdString());
  ShowSets(static_cast<int>(chosen - sets_.data()));
}

void HighlightRulesDialog::CreateControls() {
  setObjectName(QStringLiteral("HighlightRulesDialog"));
  setWindowTitle(QStringLiteral("Highlight Rules"));

  auto* sets_label = new QLabel(QStringLiteral("Rule Sets:"), this);
  SetList = Named(new QListWidget(this), "SetList");
  SetList->setMaximumWidth(200);
  AddSetButton = MakeButton(QStringLiteral("Add Set"), "AddSetButton", this);
  RemoveSetButton = MakeButton(QStringLiteral("Remove Set"), "RemoveSetButton", this);

  SetNameEdit = Named(new QLineEdit(this), "SetNameEdit");
  PatternsEdit = Named(new QLineEdit(this), "PatternsEdit");
  PatternsEdit->setPlaceholderText(QStringLiteral("*nginx* *.log"));
  PatternsEdit->setToolTip(
      QStringLiteral("The logs this set is for: file-name patterns separated by spaces; * stands "
                     "for any characters, ? for one"));

  RuleList = Named(new QListWidget(this), "RuleList");
  AddRuleButton = MakeButton(QStringLiteral("Add Rule"), "AddRuleButton", this);
  RemoveRuleButton = MakeButton(QStringLiteral("Remove Rule"), "RemoveRuleButton", this);
  MoveUpButton = MakeButton(QStringLiteral("Move Up"), "MoveUpButton", this);
  MoveDownButton = MakeButton(QStringLiteral("Move Down"), "MoveDownButton", this);

  RuleTextEdit = Named(new QLineEdit(this), "RuleTextEdit");
  RuleRegexBox = Named(new QCheckBox(QStringLiteral("Regular Expression"), this), "RuleRegexBox");
  RuleCaseBox = Named(new QCheckBox(QStringLiteral("Case-Sensitive"), this), "RuleCaseBox");
  RuleWholeRowBox = Named(new QCheckBox(QStringLiteral("Whole Row"), this), "RuleWholeRowBox");
  RuleWholeRowBox->setToolTip(QStringLiteral("Colours the whole row of a match"));
  ForegroundButton = MakeButton(QStringLiteral("Text Colour..."), "ForegroundButton", this);
  ForegroundNoneButton = MakeButton(QStringLiteral("None"), "ForegroundNoneButton", this);
  BackgroundButton = MakeButton(QStringLiteral("Background..."), "BackgroundButton", this);
  BackgroundNoneButton = MakeButton(QStringLiteral("None"), "BackgroundNoneButton", this);
  RuleErrorLabel = Named(new QLabel(this), "RuleErrorLabel");
  RuleErrorLabel->setWordWrap(true);
  // A message may quote parts of an expression such as "<b>", which automatic format detection
  // could render as markup instead of showing.
  RuleErrorLabel->setTextFormat(Qt::PlainText);

  auto* preview_label = new QLabel(QStringLiteral("Preview:"), this);
  Preview = Named(new QPlainTextEdit(this), "Preview");
  Preview->setReadOnly(true);
  Preview->setLineWrapMode(QPlainTextEdit::NoWrap);
  Preview->setPlaceholderText(QStringLiteral("No rows to show"));

  ButtonBox = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this),
                    "ButtonBox");

  auto* set_buttons = new QHBoxLayout;
  set_buttons->addWidget(AddSetButton);
  set_buttons->addWidget(RemoveSetButton);
  auto* sets_column = new QVBoxLayout;
  sets_column->addWidget(sets_label);
  sets_column->addWidget(SetList);
  sets_column->addLayout(set_buttons);

  auto* rule_buttons = new QVBoxLayout;
  for (QPushButton* button : {AddRuleButton, RemoveRuleButton, MoveUpButton, MoveDownButton})
    rule_buttons->addWidget(button);
  rule_buttons->addStretch();
  auto* rules_row = new QHBoxLayout;
  rules_row->addWidget(RuleList, 1);
  rules_row->addLayout(rule_buttons);

  auto* options = new QHBoxLayout;
  for (QCheckBox* box : {RuleRegexBox, RuleCaseBox, RuleWholeRowBox}) options->addWidget(box);
  options->addStretch();
  auto* colours = new QHBoxLayout;
  for (QPushButton* button :
       {ForegroundButton, ForegroundNoneButton, BackgroundButton, BackgroundNoneButton})
    colours->addWidget(button);
  colours->addStretch();

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Name:"), SetNameEdit);
  form->addRow(QStringLiteral("File Names:"), PatternsEdit);
  form->addRow(QStringLiteral("Rules:"), rules_row);
  form->addRow(QStringLiteral("Text:"), RuleTextEdit);
  form->addRow(QString(), options);
  form->addRow(QString(), colours);
  form->addRow(QString(), RuleErrorLabel);

  auto* set_column = new QVBoxLayout;
  set_column->addLayout(form, 1);
  set_column->addWidget(preview_label);
  set_column->addWidget(Preview, 1);

  auto* columns = new QHBoxLayout;
  columns->addLayout(sets_column);
  columns->addLayout(set_column, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addWidget(ButtonBox);
  resize(820, 620);

  // Row -1 is ignored so that `set_` stays a valid index. ShowSet is enough here, as the list
  // itself has not changed.
  connect(SetList, &QListWidget::currentRowChanged, this, [this](int row) {
    if (showing_ || row < 0) return;
    set_ = row;
    ShowSet();
  });
  connect(AddSetButton, &QPushButton::clicked, this, &HighlightRulesDialog::AddSet);
  connect(RemoveSetButton, &QPushButton::clicked, this, &HighlightRulesDialog::RemoveSet);
  // textEdited fires for typing but not for setText, so filling the name, pattern and text fields
  // never comes back as an edit.
  connect(SetNameEdit, &QLineEdit::textEdited, this, &HighlightRulesDialog::RenameSet);
  connect(PatternsEdit, &QLineEdit::textEdited, this, &HighlightRulesDialog::EditPatterns);
  connect(RuleList, &QListWidget::currentRowChanged, this, [this] {
    if (showing_) return;
    ShowRule();
  });
  // The box ticked may belong to a row that is not selected, so the row is taken from the item and
  // not from the current row.
  connect(RuleList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (showing_) return;
    EnableRule(RuleList->row(item), item->checkState() == Qt::Checked);
  });
  connect(AddRuleButton, &QPushButton::clicked, this, &HighlightRulesDialog::AddRule);
  connect(RemoveRuleButton, &QPushButton::clicked, this, &HighlightRulesDialog::RemoveRule);
  connect(MoveUpButton, &QPushButton::clicked, this, [this] { MoveRule(-1); });
  connect(MoveDownButton, &QPushButton::clicked, this, [this] { MoveRule(1); });
  connect(RuleTextEdit, &QLineEdit::textEdited, this, &HighlightRulesDialog::EditRule);
  // Unlike textEdited, toggled also fires when the program calls setChecked, which is why EditRule
  // has to test `showing_`.
  for (QCheckBox* box : {RuleRegexBox, RuleCaseBox, RuleWholeRowBox})
    connect(box, &QCheckBox::toggled, this, &HighlightRulesDialog::EditRule);
  connect(ForegroundButton, &QPushButton::clicked, this, [this] { ChooseColour(true); });
  connect(BackgroundButton, &QPushButton::clicked, this, [this] { ChooseColour(false); });
  connect(ForegroundNoneButton, &QPushButton::clicked, this, [this] { ClearColour(true); });
  connect(BackgroundNoneButton, &QPushButton::clicked, this, [this] { ClearColour(false); });
  connect(ButtonBox, &QDialogButtonBox::accepted, this, &HighlightRulesDialog::accept);
  connect(ButtonBox, &QDialogButtonBox::rejected, this, &HighlightRulesDialog::reject);
}

// `set_` is always valid because the default set cannot be removed, so `sets_` is never empty. The
// reference is lost when sets are added or removed.
RuleSet& HighlightRulesDialog::CurrentSet() { return sets_[static_cast<std::size_t>(set_)]; }

// Relies on row n of `RuleList` standing for rule n of the current set, so whatever adds, removes
// or reorders rules must rebuild the list with ShowRules. The pointer goes into the vector and
// does not outlive such a change.
HighlightRule* HighlightRulesDialog::CurrentRule() {
  const int row = RuleList->currentRow();
  if (row < 0) return nullptr;
  return &CurrentSet().rules[static_cast<std::size_t>(row)];
}

// Rebuilds the list from `sets_`. Clearing and refilling it moves the current row, which
// `showing_` keeps from changing `set_`; ShowSet is therefore called by hand at the end.
void HighlightRulesDialog::ShowSets(int selected) {
  showing_ = true;
  SetList->clear();
  for (const RuleSet& set : sets_) SetList->addItem(FromUtf8(set.name));
  set_ = selected;
  SetList->setCurrentRow(selected);
  showing_ = false;
  ShowSet();
}

// Until ShowRules has run, `RuleList` still holds the previous set's rows, so CurrentRule must not
// be used before that.
void HighlightRulesDialog::ShowSet() {
  const RuleSet& set = CurrentSet();
  QStringList patterns;
  for (const std::string& pattern : set.file_patterns) patterns.append(FromUtf8(pattern));
  SetNameEdit->setText(FromUtf8(set.name));
  SetNameEdit->setReadOnly(set_ == default_);
  PatternsEdit->setText(patterns.join(u' '));
  ShowRules(set.rules.empty() ? -1 : 0);
}

// Rebuilds the rows and selects `selected`, or nothing for -1. Each item is added blank first
// because ShowRuleRow fills a row that already exists.
void HighlightRulesDialog::ShowRules(int selected) {
  showing_ = true;
  RuleList->clear();
  for (std::size_t r = 0; r < CurrentSet().rules.size(); ++r) {
    RuleList->addItem(QString());
    ShowRuleRow(static_cast<int>(r));
  }
  RuleList->setCurrentRow(selected);
  showing_ = false;
  ShowRule();
}

// With no rule selected, the fields take the values of a default-constructed rule instead of
// keeping those of the last one.
void HighlightRulesDialog::ShowRule() {
  const HighlightRule* rule = CurrentRule();
  const HighlightRule none;
  const HighlightRule& shown = rule ? *rule : none;
  // Without this, the first check box to change would make EditRule copy all the fields into the
  // rule, including boxes that still show the previous rule.
  showing_ = true;
  RuleTextEdit->setText(QString::fromStdU16String(shown.text));
  RuleRegexBox->setChecked(shown.regex);
  RuleCaseBox->setChecked(shown.case_sensitive);
  RuleWholeRowBox->setChecked(shown.whole_row);
  ForegroundButton->setIcon(Swatch(shown.foreground));
  BackgroundButton->setIcon(Swatch(shown.background));
  showing_ = false;
  ShowRuleError();
  UpdateButtons();
  DrawPreview();
}

// The rule's row: its text in its own colours, checked when enabled.
void HighlightRulesDialog::ShowRuleRow(int row) {
  const HighlightRule& rule = CurrentSet().rules[static_cast<std::size_t>(row)];
  QListWidgetItem* item = RuleList->item(row);
  // Each change to the item below would raise itemChanged, and so EnableRule and a full preview
  // redraw. Callers such as EditRule come here with `showing_` false, so the list is silenced
  // itself.
  const QSignalBlocker quiet(RuleList);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
  item->setText(rule.text.empty() ? QStringLiteral("(no text)")
                                  : QString::fromStdU16String(rule.text));
  item->setForeground(rule.foreground ? QBrush(ToColor(*rule.foreground)) : QBrush());
  item->setBackground(rule.background ? QBrush(ToColor(*rule.background)) : QBrush());
  const std::optional<std::string> error = marvetta::RuleError(rule);
  item->setToolTip(error ? FromUtf8(*error) : QString());
}

void HighlightRulesDialog::ShowRuleError() {
  const HighlightRule* rule = CurrentRule();
  const std::optional<std::string> error = rule ? marvetta::RuleError(*rule) : std::nullopt;
  RuleErrorLabel->setText(error ? FromUtf8(*error) : QString());
  RuleErrorLabel->setVisible(error.has_value());
}

// Must run after a change of selection or of a rule's colours. With three rules and row 2
// selected, 2 + 1 < 3 fails and Move Down is off; with no selection, row is -1 and every rule
// button is off.
void HighlightRulesDialog::UpdateButtons() {
  const int row = RuleList->currentRow();
  const int rules = RuleList->count();
  RemoveSetButton->setEnabled(set_ != default_);
  RemoveRuleButton->setEnabled(row >= 0);
  MoveUpButton->setEnabled(row > 0);
  MoveDownButton->setEnabled(row >= 0 && row + 1 < rules);
  const HighlightRule* rule = CurrentRule();
  for (QWidget* field :
       std::initializer_list<QWidget*>{RuleTextEdit, RuleRegexBox, RuleCaseBox, RuleWholeRowBox,
                                       ForegroundButton, BackgroundButton})
    field->setEnabled(rule != nullptr);
  ForegroundNoneButton->setEnabled(rule && rule->foreground);
  BackgroundNoneButton->setEnabled(rule && rule->background);
}

void HighlightRulesDialog::DrawPreview() {
  marvetta::RowHighlighter highlighter = PreviewHighlighter(CurrentSet().rules);
  Preview->clear();
  QTextCursor cursor(Preview->document());
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    // A cleared document already has one empty block, so breaks go only between rows: three rows
    // need two.
    if (i > 0) cursor.insertBlock();
    InsertColouredRow(cursor, rows_[i], highlighter.Colour(View(rows_[i]), RowDeadline()));
  }
}

// Tries names until one is free: with "New Set" and "New Set 2" taken, the third test settles on
// "New Set 3". The name is left selected so that typing replaces it.
void HighlightRulesDialog::AddSet() {
  QString name = QStringLiteral("New Set");
  for (int n = 2; std::any_of(sets_.begin(), sets_.end(),
                              [&](const RuleSet& set) { return FromUtf8(set.name) == name; });
       ++n)
    name = QStringLiteral("New Set %1").arg(n);
  sets_.push_back({name.toStdString(), {}, {}});
  ShowSets(static_cast<int>(sets_.size()) - 1);
  SetNameEdit->setFocus();
  SetNameEdit->selectAll();
}

void HighlightRulesDialog::RemoveSet() {
  if (set_ == default_) return;
  sets_.erase(sets_.begin() + set_);
  // Sets after the removed one move down by one: with the default at 2, removing set 0 puts it at
  // 1.
  if (set_ < default_) --default_;
  // Selects the set that moved into the gap, or the new last one when the last was removed.
  ShowSets(std::min(set_, static_cast<int>(sets_.size()) - 1));
}

// Changes the list item in place, as ShowSets would refill the name field under the user's cursor.
// Blank or repeated names are let through while typing; Check catches them on OK.
void HighlightRulesDialog::RenameSet(const QString& name) {
  if (set_ == default_) return;
  CurrentSet().name = name.toStdString();
  SetList->item(set_)->setText(name);
}

// Rebuilds the patterns from the whole field: "*nginx*  *.log" gives two, and a blank field none.
// The preview does not depend on patterns, so it is not redrawn.
void HighlightRulesDialog::EditPatterns(const QString& text) {
  std::vector<std::string>& patterns = CurrentSet().file_patterns;
  patterns.clear();
  for (const QString& pattern : text.split(u' ', Qt::SkipEmptyParts))
    patterns.push_back(pattern.toStdString());
}

void HighlightRulesDialog::AddRule() {
  std::vector<HighlightRule>& rules = CurrentSet().rules;
  HighlightRule rule;
  rule.foreground = kNewRuleForeground;
  rule.background = kNewRuleBackground;
  rules.push_back(rule);
  ShowRules(static_cast<int>(rules.size()) - 1);
  RuleTextEdit->setFocus();
}

void HighlightRulesDialog::RemoveRule() {
  const int row = RuleList->currentRow();
  if (row < 0) return;
  std::vector<HighlightRule>& rules = CurrentSet().rules;
  rules.erase(rules.begin() + row);
  // Removing the only rule gives min(0, -1) = -1, which selects nothing.
  ShowRules(std::min(row, static_cast<int>(rules.size()) - 1));
}

void HighlightRulesDialog::MoveRule(int step) {
  const int row = RuleList->currentRow();
  const int to = row + step;
  std::vector<HighlightRule>& rules = CurrentSet().rules;
  // The test of `row` is needed besides that of `to`: with nothing selected, a step of 1 gives -1
  // + 1 = 0, which looks like a valid target.
  if (row < 0 || to < 0 || to >= static_cast<int>(rules.size())) return;
  std::swap(rules[static_cast<std::size_t>(row)], rules[static_cast<std::size_t>(to)]);
  // Selection follows the moved rule, so repeated clicks carry it further.
  ShowRules(to);
}

void HighlightRulesDialog::EnableRule(int row, bool enabled) {
  CurrentSet().rules[static_cast<std::size_t>(row)].enabled = enabled;
  DrawPreview();
}

// Serves the text field and the three check boxes alike by reading all four each time. It
// refreshes the row, the error and the preview but does not call ShowRule, which would reset the
// text field and its cursor during typing.
void HighlightRulesDialog::EditRule() {
  HighlightRule* rule = CurrentRule();
  if (showing_ || !rule) return;
  rule->text = RuleTextEdit->text().toStdU16String();
  rule->regex = RuleRegexBox->isChecked();
  rule->case_sensitive = RuleCaseBox->isChecked();
  rule->whole_row = RuleWholeRowBox->isChecked();
  ShowRuleRow(RuleList->currentRow());
  ShowRuleError();
  DrawPreview();
}

void HighlightRulesDialog::ChooseColour(bool foreground) {
  HighlightRule* rule = CurrentRule();
  if (!rule) return;
  // Refers to the rule's own colour, so the assignment after the dialog changes the rule directly.
  // The colour dialog is modal, so the rules are not edited here while it is open.
  std::optional<Rgb>& colour = foreground ? rule->foreground : rule->background;
  const QColor chosen = QColorDialog::getColor(
      colour ? ToColor(*colour) : QColor(Qt::white), this,
      foreground ? QStringLiteral("Text Colour") : QStringLiteral("Background Colour"));
  if (!chosen.isValid()) return;  // the colour dialog was cancelled
  colour = ToRgb(chosen);
  ShowRuleRow(RuleList->currentRow());
  // ShowRule brings the swatch, the None buttons and the preview up to date with the new colour.
  ShowRule();
}

void HighlightRulesDialog::ClearColour(bool foreground) {
  HighlightRule* rule = CurrentRule();
  if (!rule) return;
  (foreground ? rule->foreground : rule->background).reset();
  ShowRuleRow(RuleList->currentRow());
  ShowRule();
}

// Returns the first problem found, going through the sets in order and the rules within each.
// Disabled rules are passed to RuleError too.
HighlightRulesDialog::Refusal HighlightRulesDialog::Check() const {
  for (std::size_t s = 0; s < sets_.size(); ++s) {
    const RuleSet& set = sets_[s];
    const int at = static_cast<int>(s);
    const QString name = FromUtf8(set.name);
    if (name.trimmed().isEmpty()) return {QStringLiteral("Give the rule set a name"), at};
    // Comparing with earlier sets only meets each pair once. Names are compared exactly, so case
    // and outer spaces count. If the default is set 2 and set 0 was renamed to match it, set 0 is
    // reported, as the default's name field is read-only.
    for (std::size_t other = 0; other < s; ++other)
      if (sets_[other].name == set.name)
        return {QStringLiteral("There are two rule sets named \"%1\": give each set a name of its "
                               "own")
                    .arg(name),
                at == default_ ? static_cast<int>(other) : at};  // the one that can be renamed
    // Name and message go into the text through one two-argument arg call, so a "%3" inside a
    // set's name is not taken for the message's place.
    for (std::size_t r = 0; r < set.rules.size(); ++r)
      if (const std::optional<std::string> error = marvetta::RuleError(set.rules[r]))
        return {QStringLiteral("Rule %1 of the set \"%2\" cannot be kept. %3")
                    .arg(static_cast<int>(r) + 1)
                    .arg(name, FromUtf8(*error)),
                at, static_cast<int>(r)};
  }
  return {};
}

void HighlightRulesDialog::accept() {
  if (const Refusal refusal = Check(); !refusal.message.isEmpty()) {
    // ShowSets comes first because it selects the set's first rule; ShowRules then moves to the
    // one refused. Both precede the error box, so the place at fault is already in view behind it.
    ShowSets(refusal.set);
    if (refusal.rule >= 0) ShowRules(refusal.rule);
    return ShowErrorBox(refusal.message);
  }
  // A failed write must return before QDialog::accept, which would close the window and lose the
  // edits. The exception is caught here because Qt does not support exceptions passing out of a
  // signal handler.
  try {
    WriteRuleSets(sets_);
  } catch (const std::exception& e) {
    return ShowErrorBox(QString::fromStdString(e.what()));
  }
  QDialog::accept();
}
