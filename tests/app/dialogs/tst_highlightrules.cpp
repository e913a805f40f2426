// The highlight rules window driven offscreen: sets and rules edited with
// its controls, what OK writes and Cancel leaves, an expression that does
// not compile refused, and the preview's colours.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <memory>

#include "app/dialogs/highlightrulesdialog.h"
#include "app/services/looksettings.h"
#include "support/modalwatcher.h"
#include "support/windowsuite.h"

using marvetta::HighlightRule;
using marvetta::Rgb;
using marvetta::RuleSet;

// Lets a rule travel inside a QVariant, which the "rule" column of previewFormats_data() and its
// QFETCH need. The macro specialises a Qt template, so it has to stand at global scope, outside
// the unnamed namespace below.
Q_DECLARE_METATYPE(HighlightRule)

namespace {

// What Add Rule gives a new rule.
const Rgb kNewRuleForeground{0, 0, 0};
// A QColor because it is compared with the preview's formats. A rule holds the same colour as
// Rgb{255, 224, 160}, which rulesAreAddedReorderedEnabledAndKept() spells out.
const QColor kNewRuleBackground(255, 224, 160);

// An empty optional means the rule sets no such colour. The other fields keep HighlightRule's own
// defaults, and the tests count on those being enabled, plain text and blind to case; a test that
// needs otherwise sets the field afterwards.
HighlightRule Rule(std::u16string text, std::optional<Rgb> foreground,
                   std::optional<Rgb> background, bool whole_row = false) {
  HighlightRule rule;
  rule.text = std::move(text);
  rule.foreground = foreground;
  rule.background = background;
  rule.whole_row = whole_row;
  return rule;
}

QColor Color(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// Replaces the field's text as typing would.
void Type(QLineEdit* field, const QString& text) {
  // With everything selected the first key replaces the old text. Real key events also make the
  // field emit textEdited, which setText() would not.
  field->selectAll();
  // An empty string holds no key to send, so the selection has to be deleted or the old text would
  // stay.
  if (text.isEmpty())
    QTest::keyClick(field, Qt::Key_Delete);
  else
    QTest::keyClicks(field, text);
}

// Gives the rows in list order, so one comparison checks their number, order and wording.
QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts.append(list->item(i)->text());
  return texts;
}

// The colour a format gives its text or its background; invalid for none.
QColor Foreground(const QTextFormat& format) {
  // A format without the property still returns a brush, and that brush's colour is black. Without
  // this test an uncoloured text would look the same as one coloured with kNewRuleForeground.
  return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
}
QColor Background(const QTextFormat& format) {
  return format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color() : QColor();
}

// The character format of the preview's row `row` at `column`.
QTextCharFormat FormatAt(const QPlainTextEdit* preview, int row, int column) {
  // Walks the pieces of equal format in the row. It sees only formats stored in the document
  // itself, not those a layout adds while drawing.
  const QTextBlock block = preview->document()->findBlockByNumber(row);
  for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    // Fragment positions count from the start of the document, so the block's own start is taken
    // off. With "plain row" above it, "x ERROR y" starts at 10; a fragment at 12 with length 5
    // then covers columns 2 to 6.
    const int start = fragment.position() - block.position();
    if (column >= start && column < start + fragment.length()) return fragment.charFormat();
  }
  // A column past the end of the row also lands here and reads as uncoloured, so a check for no
  // colour needs a column that lies within the row.
  return {};
}

// A whole-row colour is kept in the block's format, apart from the characters' formats, so
// FormatAt() does not report it.
QColor RowBackground(const QPlainTextEdit* preview, int row) {
  return Background(preview->document()->findBlockByNumber(row).blockFormat());
}

// The pixels of `colour` in `area` of `image`.
int PixelsOf(const QImage& image, const QRect& area, const QColor& colour) {
  // Only exact matches count, so the blended edges of glyphs are left out. Both loops run up to
  // and including the last value, because QRect's bottom() and right() are still inside the
  // rectangle.
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y) == colour) ++count;
  return count;
}

// Where the characters [first, last) of the preview's row `row` are drawn,
// in the viewport.
QRect CharactersRect(const QPlainTextEdit* preview, int row, int first, int last) {
  // The cursor starts at column 0 of the row, and both rectangles below are cursor positions
  // between characters.
  QTextCursor cursor(preview->document()->findBlockByNumber(row));
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, first);
  const QRect from = preview->cursorRect(cursor);
  // This move goes on from `first`, so it takes only the difference: for [3, 8) the cursor moves 3
  // and then 5.
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, last - first);
  const QRect to = preview->cursorRect(cursor);
  // One pixel is trimmed on each side to keep the neighbouring characters and rows out. Top and
  // bottom both come from `from`, so the characters have to be drawn on a single line.
  return QRect(QPoint(from.right() + 1, from.top() + 1), QPoint(to.left() - 1, from.bottom() - 1));
}

}  // namespace

// Qt Test runs the private slots in the order declared, with init() before and cleanup() after
// each run. A slot ending in _data fills a table, and the test of the same name then runs once for
// each of its rows, with a fresh settings folder each time.
class TestHighlightRules : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { SetUpWindowSuite(); }
  void init();
  void cleanup();

  void theDefaultSetIsAlwaysThere();
  void setsAreAddedRenamedAndRemoved();
  void setNamesMustBeGivenAndDistinct_data();
  void setNamesMustBeGivenAndDistinct();
  void rulesAreAddedReorderedEnabledAndKept();
  void aBadExpressionIsRefusedWithPcre2sMessage();
  void closingWithoutOkWritesNothing_data();
  void closingWithoutOkWritesNothing();
  void patternsAreKeptAndChooseTheSetShownFirst();
  void unwritableSettingsShowTheErrorBoxAndKeepTheWindowOpen();
  void previewFormats_data();
  void previewFormats();
  void previewPixels();
  void previewFollowsEdits();
  void coloursAreChosenInTheColourDialog();
  void longAndManyRowsAreCutInThePreview();

 private:
  // The window belongs to dialogs_, so the pointer holds until cleanup(). `path` is the file the
  // rules are shown for and `rows` are the lines of the preview; both may be empty.
  HighlightRulesDialog* Open(std::vector<RuleSet> sets, const QString& path = {},
                             const QStringList& rows = {});
  // A QSettings cannot be copied, so this relies on the returned object being built in place. It
  // is made anew for each call and so follows the path set last with QSettings::setPath().
  static QSettings Settings() { return QSettings("QUILLON", "Marvetta"); }
  static void Ok(HighlightRulesDialog* dialog) {
    dialog->ButtonBox->button(QDialogButtonBox::Ok)->click();
  }
  // Adds a rule through the window and types its text.
  static void AddRule(HighlightRulesDialog* dialog, const QString& text) {
    // The new rule becomes the current one, so the text typed next goes to it and not to the rule
    // selected before.
    dialog->AddRuleButton->click();
    Type(dialog->RuleTextEdit, text);
  }

  // Holds the settings of one test. cleanup() leaves it alone, and the next init() replaces it.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<ModalWatcher> watcher_;
  // Holding pointers keeps each window at its address when the vector grows, so a test can open a
  // second window and still use the first.
  std::vector<std::unique_ptr<HighlightRulesDialog>> dialogs_;
};

void TestHighlightRules::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  // Has to come before any QSettings is made, since existing objects keep their path. It also
  // undoes the path that unwritableSettingsShowTheErrorBoxAndKeepTheWindowOpen() sets for the
  // whole process.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_->path());
  watcher_ = std::make_unique<ModalWatcher>();
}

void TestHighlightRules::cleanup() {
  // The windows go first, while the watcher is still there.
  dialogs_.clear();
  watcher_.reset();
}

HighlightRulesDialog* TestHighlightRules::Open(std::vector<RuleSet> sets, const QString& path,
                                               const QStringList& rows) {
  dialogs_.push_back(std::make_unique<HighlightRulesDialog>(std::move(sets), path, rows));
  HighlightRulesDialog* dialog = dialogs_.back().get();
  // show() does not block as exec() would, so the test goes on and works the controls itself. The
  // window has to be on screen for the isVisible() checks and for grabbing the preview.
  dialog->show();
  return dialog;
}

void TestHighlightRules::theDefaultSetIsAlwaysThere() {
  HighlightRulesDialog* empty = Open({});
  QCOMPARE(empty->windowTitle(), QStringLiteral("Highlight Rules"));
  QCOMPARE(Texts(empty->SetList), QStringList{"Default"});
  QVERIFY(!empty->RemoveSetButton->isEnabled());
  QVERIFY(empty->SetNameEdit->isReadOnly());
  // Without a rule the rule's fields are off.
  QVERIFY(!empty->RuleTextEdit->isEnabled());
  QVERIFY(!empty->RemoveRuleButton->isEnabled());

  HighlightRulesDialog* web = Open({{"Web", {"*nginx*"}, {}}});
  // Default is added behind the sets given. No path was given that could match Web's pattern, so
  // the window opens on Default in row 1 and not on the first row.
  QCOMPARE(Texts(web->SetList), (QStringList{"Web", "Default"}));
  QCOMPARE(web->SetList->currentRow(), 1);
  // Selecting another set shows that the locked name and the disabled button belong to Default and
  // not to the window.
  web->SetList->setCurrentRow(0);
  QVERIFY(web->RemoveSetButton->isEnabled());
  QVERIFY(!web->SetNameEdit->isReadOnly());
}

void TestHighlightRules::setsAreAddedRenamedAndRemoved() {
  HighlightRulesDialog* dialog = Open({});
  dialog->AddSetButton->click();
  QCOMPARE(dialog->SetList->currentItem()->text(), QStringLiteral("New Set"));
  QCOMPARE(dialog->SetNameEdit->text(), QStringLiteral("New Set"));
  dialog->AddSetButton->click();
  // "New Set" is taken by now, so the second set gets a number.
  QCOMPARE(dialog->SetList->currentItem()->text(), QStringLiteral("New Set 2"));
  Type(dialog->SetNameEdit, "Syslog");
  QCOMPARE(Texts(dialog->SetList), (QStringList{"Default", "New Set", "Syslog"}));
  dialog->SetList->setCurrentRow(1);
  // Row 1 is "New Set". With it gone, "Syslog" moves up into row 1 and is selected.
  dialog->RemoveSetButton->click();
  QCOMPARE(Texts(dialog->SetList), (QStringList{"Default", "Syslog"}));
  QCOMPARE(dialog->SetNameEdit->text(), QStringLiteral("Syslog"));
  // The last set removed selects the one before it.
  dialog->RemoveSetButton->click();
  QCOMPARE(Texts(dialog->SetList), QStringList{"Default"});
  QVERIFY(!dialog->RemoveSetButton->isEnabled());
  dialog->AddSetButton->click();
  Type(dialog->SetNameEdit, "Web");
  Ok(dialog);
  QCOMPARE(dialog->result(), int(QDialog::Accepted));
  // Reads the settings back through the application's own reader, so writing and reading are
  // checked together.
  const KeptRuleSets kept = ReadRuleSets();
  QVERIFY(kept.problems.isEmpty());
  QCOMPARE(kept.sets.size(), std::size_t{2});
  QCOMPARE(kept.sets[0].name, std::string("Default"));
  QCOMPARE(kept.sets[1].name, std::string("Web"));
  QVERIFY(watcher_->boxes.isEmpty());
}

void TestHighlightRules::setNamesMustBeGivenAndDistinct_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("message");
  QTest::newRow("a set without a name") << ""
                                        << "Give the rule set a name.";
  QTest::newRow("a name of spaces is none") << "  "
                                            << "Give the rule set a name.";
  // Open() gets only "Web" and the window adds Default, so renaming "Web" to this makes two of the
  // same name.
  QTest::newRow("a second set named Default")
      << "Default"
      << "There are two rule sets named \"Default\": give each set a name of its own.";
}

void TestHighlightRules::setNamesMustBeGivenAndDistinct() {
  QFETCH(QString, name);
  QFETCH(QString, message);
  HighlightRulesDialog* dialog = Open({{"Web", {}, {}}});
  // Without a path the window opens on Default, whose name is read-only, so the typing below would
  // change nothing there.
  dialog->SetList->setCurrentRow(0);
  Type(dialog->SetNameEdit, name);
  Ok(dialog);
  QCOMPARE(watcher_->boxes.size(), 1);
  QCOMPARE(watcher_->boxes[0].text, message);
  QCOMPARE(watcher_->boxes[0].caption, QApplication::applicationName());
  QCOMPARE(watcher_->boxes[0].icon, QMessageBox::Critical);
  QVERIFY(dialog->isVisible());
  // The folder was empty at the start, so a missing count shows that the refused OK wrote nothing
  // at all.
  QVERIFY(!Settings().contains("HighlightRules/Count"));
  // The set named is selected, and a name of its own lets OK through.
  QCOMPARE(dialog->SetNameEdit->text(), name);
  Type(dialog->SetNameEdit, "Web");
  Ok(dialog);
  QCOMPARE(dialog->result(), int(QDialog::Accepted));
  // The two sets are "Web" and the Default that the window added.
  QCOMPARE(ReadRuleSets().sets.size(), std::size_t{2});
}

void TestHighlightRules::rulesAreAddedReorderedEnabledAndKept() {
  HighlightRulesDialog* dialog = Open({});
  QVERIFY(!dialog->MoveUpButton->isEnabled());
  AddRule(dialog, "alpha");
  AddRule(dialog, "beta");
  AddRule(dialog, "gamma");
  QCOMPARE(Texts(dialog->RuleList), (QStringList{"alpha", "beta", "gamma"}));
  QCOMPARE(dialog->RuleList->currentRow(), 2);
  QVERIFY(!dialog->MoveDownButton->isEnabled());
  // The selection moves along with the rule, so the second click moves gamma again: alpha, gamma,
  // beta and then gamma, alpha, beta.
  dialog->MoveUpButton->click();
  dialog->MoveUpButton->click();
  QCOMPARE(Texts(dialog->RuleList), (QStringList{"gamma", "alpha", "beta"}));
  QCOMPARE(dialog->RuleList->currentRow(), 0);
  QVERIFY(!dialog->MoveUpButton->isEnabled());
  dialog->RuleRegexBox->click();
  dialog->RuleCaseBox->click();
  // Both boxes were ticked for gamma. Going to alpha has to show alpha's own state, or the fields
  // would carry over from rule to rule.
  dialog->RuleList->setCurrentRow(1);
  QCOMPARE(dialog->RuleTextEdit->text(), QStringLiteral("alpha"));
  QVERIFY(!dialog->RuleRegexBox->isChecked());
  dialog->MoveDownButton->click();
  QCOMPARE(Texts(dialog->RuleList), (QStringList{"gamma", "beta", "alpha"}));
  // Alpha is the last rule and the current one, so removing it selects beta, now last in row 1.
  // The edits that follow all go to beta.
  dialog->RemoveRuleButton->click();
  QCOMPARE(Texts(dialog->RuleList), (QStringList{"gamma", "beta"}));
  QCOMPARE(dialog->RuleList->currentRow(), 1);
  dialog->RuleWholeRowBox->click();
  dialog->RuleList->item(1)->setCheckState(Qt::Unchecked);
  dialog->BackgroundNoneButton->click();

  // OK from a running exec(), as the window opens it.
  QTimer::singleShot(0, dialog, [dialog] { Ok(dialog); });
  QCOMPARE(dialog->exec(), int(QDialog::Accepted));
  HighlightRule gamma = Rule(u"gamma", kNewRuleForeground, Rgb{255, 224, 160});
  gamma.regex = true;
  gamma.case_sensitive = true;
  HighlightRule beta = Rule(u"beta", kNewRuleForeground, std::nullopt, true);
  beta.enabled = false;
  const std::vector<RuleSet> expected = {{"Default", {}, {gamma, beta}}};
  // The first check compares what the window holds, the second what the settings give back, so a
  // failure tells which side lost something.
  QVERIFY(dialog->Sets() == expected);
  QVERIFY(ReadRuleSets().sets == expected);

  HighlightRulesDialog* again = Open(ReadRuleSets().sets);
  QCOMPARE(Texts(again->RuleList), (QStringList{"gamma", "beta"}));
  QCOMPARE(again->RuleList->item(0)->checkState(), Qt::Checked);
  QCOMPARE(again->RuleList->item(1)->checkState(), Qt::Unchecked);
  // No row has been chosen yet, so the fields show the first rule, gamma.
  QVERIFY(again->RuleRegexBox->isChecked());
  again->RuleList->setCurrentRow(1);
  QVERIFY(again->RuleWholeRowBox->isChecked());
  QVERIFY(!again->BackgroundNoneButton->isEnabled());
}

void TestHighlightRules::aBadExpressionIsRefusedWithPcre2sMessage() {
  // Row 0 holds the text "a(b" itself. Row 1 lacks the parenthesis and serves as the contrast for
  // the corrected expression below.
  HighlightRulesDialog* dialog = Open({}, {}, {"a(b", "ab"});
  AddRule(dialog, "a(b");
  QVERIFY(dialog->RuleErrorLabel->isHidden());
  // As a text it colours; as an expression it does not compile.
  QCOMPARE(Background(FormatAt(dialog->Preview, 0, 1)), kNewRuleBackground);
  dialog->RuleRegexBox->click();
  HighlightRule broken = dialog->Sets()[0].rules[0];
  // The expected message is worked out from the window's own rule, so the label, the tooltip and
  // the box are compared with the library's full wording and only one phrase of it is fixed here.
  const std::optional<std::string> error = marvetta::RuleError(broken);
  QVERIFY(error);
  QVERIFY2(error->find("missing closing parenthesis") != std::string::npos, error->c_str());
  QVERIFY(dialog->RuleErrorLabel->isVisible());
  QCOMPARE(dialog->RuleErrorLabel->text(), QString::fromStdString(*error));
  QCOMPARE(dialog->RuleList->item(0)->toolTip(), QString::fromStdString(*error));
  QCOMPARE(Background(FormatAt(dialog->Preview, 0, 1)), QColor());

  // A disabled rule is refused too: the settings would lose its set.
  dialog->RuleList->item(0)->setCheckState(Qt::Unchecked);
  // Adding a set moves the selection away from Default. Only then do the checks after OK show that
  // the refusal brings back the set and the rule at fault.
  dialog->AddSetButton->click();
  Ok(dialog);
  QCOMPARE(watcher_->boxes.size(), 1);
  QCOMPARE(watcher_->boxes[0].text,
           "Rule 1 of the set \"Default\" cannot be kept. " + QString::fromStdString(*error) + ".");
  QVERIFY(dialog->isVisible());
  QVERIFY(!Settings().contains("HighlightRules/Count"));
  // The rule is selected, its text as typed.
  QCOMPARE(dialog->SetNameEdit->text(), QStringLiteral("Default"));
  QCOMPARE(dialog->RuleTextEdit->text(), QStringLiteral("a(b"));

  // The field receives a\(b, where the escaped parenthesis is an ordinary character: it matches
  // "a(b" in row 0 but not "ab" in row 1.
  Type(dialog->RuleTextEdit, "a\\(b");
  QVERIFY(dialog->RuleErrorLabel->isHidden());
  // The rule was disabled above and would colour nothing until it is ticked again.
  dialog->RuleList->item(0)->setCheckState(Qt::Checked);
  QCOMPARE(Background(FormatAt(dialog->Preview, 0, 1)), kNewRuleBackground);
  QCOMPARE(Background(FormatAt(dialog->Preview, 1, 1)), QColor());
  Ok(dialog);
  QCOMPARE(dialog->result(), int(QDialog::Accepted));
  QCOMPARE(ReadRuleSets().sets[0].rules[0].text, std::u16string(u"a\\(b"));
}

void TestHighlightRules::closingWithoutOkWritesNothing_data() {
  QTest::addColumn<int>("how");
  QTest::newRow("Cancel") << 0;
  QTest::newRow("Escape") << 1;
  QTest::newRow("closing the window") << 2;
}

void TestHighlightRules::closingWithoutOkWritesNothing() {
  QFETCH(int, how);
  // Default is listed here as well, so the sets read back can equal this list without the window
  // having added one.
  const std::vector<RuleSet> before = {{"Web", {"*.log"}, {Rule(u"GET", Rgb{0, 0, 200}, {})}},
                                       {"Default", {}, {}}};
  WriteRuleSets(before);
  QFile file(Settings().fileName());
  QVERIFY(file.open(QIODevice::ReadOnly));
  // The raw bytes are kept too, since a rewrite with the same meaning would pass the comparison of
  // the sets alone.
  const QByteArray bytes = file.readAll();
  file.close();

  // The path fits "*.log", so the window opens on "Web" and the edits below change a set that has
  // been stored.
  HighlightRulesDialog* dialog = Open(ReadRuleSets().sets, "/srv/app.log");
  QCOMPARE(dialog->SetList->currentRow(), 0);
  AddRule(dialog, "POST");
  dialog->RuleList->item(0)->setCheckState(Qt::Unchecked);
  // Has to come before Add Set, which selects the new set and would take the typing there.
  Type(dialog->PatternsEdit, "*.txt");
  dialog->AddSetButton->click();
  if (how == 0) dialog->ButtonBox->button(QDialogButtonBox::Cancel)->click();
  // The key goes to the list, which has no use for it and passes it up to the window.
  if (how == 1) QTest::keyClick(dialog->SetList, Qt::Key_Escape);
  if (how == 2) dialog->close();
  // Rejected is also the result of a dialog that was never closed, so this check is what shows
  // that the window has gone.
  QVERIFY(!dialog->isVisible());
  QCOMPARE(dialog->result(), int(QDialog::Rejected));
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), bytes);
  QVERIFY(ReadRuleSets().sets == before);
}

void TestHighlightRules::patternsAreKeptAndChooseTheSetShownFirst() {
  HighlightRulesDialog* dialog = Open({});
  dialog->AddSetButton->click();
  Type(dialog->SetNameEdit, "Web");
  // The spaces at both ends and the run in the middle must not turn into empty patterns: two
  // patterns are kept, and the field later shows them with one space between.
  Type(dialog->PatternsEdit, " *nginx*   *.log ");
  Ok(dialog);
  QCOMPARE(dialog->result(), int(QDialog::Accepted));
  const std::vector<RuleSet> kept = ReadRuleSets().sets;
  QCOMPARE(kept.size(), std::size_t{2});
  QVERIFY(kept[1].file_patterns == (std::vector<std::string>{"*nginx*", "*.log"}));
  QVERIFY(kept[0].file_patterns.empty());

  HighlightRulesDialog* nginx = Open(kept, "/var/log/nginx/error.log");
  QCOMPARE(nginx->SetList->currentItem()->text(), QStringLiteral("Web"));
  QCOMPARE(nginx->PatternsEdit->text(), QStringLiteral("*nginx* *.log"));
  // "syslog" ends in "log" but has no dot before it, and the path lacks "nginx", so neither
  // pattern fits and Default is shown.
  HighlightRulesDialog* other = Open(kept, "/var/log/syslog");
  QCOMPARE(other->SetList->currentItem()->text(), QStringLiteral("Default"));
  QCOMPARE(other->PatternsEdit->text(), QString());
  HighlightRulesDialog* none = Open(kept);
  QCOMPARE(none->SetList->currentItem()->text(), QStringLiteral("Default"));
}

void TestHighlightRules::unwritableSettingsShowTheErrorBoxAndKeepTheWindowOpen() {
  // A settings folder below a plain file cannot be created, even by root.
  QFile blocker(dir_->filePath(QStringLiteral("file")));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The settings folder would now have to be created inside a plain file. The path holds for the
  // whole process until the next init().
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker.fileName());
  HighlightRulesDialog* dialog = Open({});
  AddRule(dialog, "ERROR");
  Ok(dialog);
  QCOMPARE(watcher_->boxes.size(), 1);
  QCOMPARE(watcher_->boxes[0].text, QStringLiteral("The settings cannot be written."));
  QCOMPARE(watcher_->boxes[0].caption, QApplication::applicationName());
  QCOMPARE(watcher_->boxes[0].icon, QMessageBox::Critical);
  QVERIFY(dialog->isVisible());
  // The refused write must not cost the user the edits: the rule is still listed and its text is
  // still in the field.
  QCOMPARE(Texts(dialog->RuleList), QStringList{"ERROR"});
  QCOMPARE(dialog->RuleTextEdit->text(), QStringLiteral("ERROR"));
}

void TestHighlightRules::previewFormats_data() {
  QTest::addColumn<HighlightRule>("rule");
  QTest::addColumn<QColor>("rowBackground");
  QTest::addColumn<QColor>("rowForeground");  // before the match
  QTest::addColumn<QColor>("matchForeground");
  QTest::addColumn<QColor>("matchBackground");
  const Rgb red{200, 0, 0}, yellow{255, 255, 128}, blue{200, 220, 255};
  QTest::newRow("a match rule colours the match alone")
      << Rule(u"ERROR", red, yellow) << QColor() << QColor() << Color(red) << Color(yellow);
  // The background belongs to the row's block format, so the match has none of its own, while the
  // text colour reaches every character of the row.
  QTest::newRow("a whole-row rule colours the row")
      << Rule(u"ERROR", red, blue, true) << Color(blue) << Color(red) << Color(red) << QColor();
  // The lower-case "error" still finds "ERROR", because a rule ignores case unless told otherwise.
  // The next rule has the same text with case_sensitive set, and misses.
  QTest::newRow("a whole-row rule without a text colour leaves the text")
      << Rule(u"error", std::nullopt, blue, true) << Color(blue) << QColor() << QColor()
      << QColor();
  HighlightRule sensitive = Rule(u"error", red, yellow);
  sensitive.case_sensitive = true;
  QTest::newRow("a case-sensitive rule misses another case")
      << sensitive << QColor() << QColor() << QColor() << QColor();
  // In "x ERROR y" the class first takes "RROR" and then gives back the last R for the closing R.
  // The word ends there, so columns 2 to 6 match, the same as for the plain text.
  HighlightRule pattern = Rule(u"E[A-Z]+R\\b", red, yellow);
  pattern.regex = true;
  QTest::newRow("an expression colours what it matches")
      << pattern << QColor() << QColor() << Color(red) << Color(yellow);
  HighlightRule off = Rule(u"ERROR", red, yellow, true);
  off.enabled = false;
  QTest::newRow("a disabled rule colours nothing")
      << off << QColor() << QColor() << QColor() << QColor();
}

void TestHighlightRules::previewFormats() {
  QFETCH(HighlightRule, rule);
  QFETCH(QColor, rowBackground);
  QFETCH(QColor, rowForeground);
  QFETCH(QColor, matchForeground);
  QFETCH(QColor, matchBackground);
  // Row 0 matches none of the rules and has to stay plain in every case, which shows that colours
  // do not spill into other rows.
  HighlightRulesDialog* dialog = Open({{"Default", {}, {rule}}}, {}, {"plain row", "x ERROR y"});
  QCOMPARE(dialog->Preview->toPlainText(), QStringLiteral("plain row\nx ERROR y"));
  QCOMPARE(RowBackground(dialog->Preview, 0), QColor());
  QCOMPARE(Foreground(FormatAt(dialog->Preview, 0, 0)), QColor());
  QCOMPARE(RowBackground(dialog->Preview, 1), rowBackground);
  QCOMPARE(Foreground(FormatAt(dialog->Preview, 1, 0)), rowForeground);
  QCOMPARE(Background(FormatAt(dialog->Preview, 1, 0)), QColor());
  // "ERROR" fills columns 2 to 6 of "x ERROR y". Column 0 stands for the text before it and column
  // 8 for the text after it.
  for (int column = 2; column < 7; ++column) {
    QCOMPARE(Foreground(FormatAt(dialog->Preview, 1, column)), matchForeground);
    QCOMPARE(Background(FormatAt(dialog->Preview, 1, column)), matchBackground);
  }
  QCOMPARE(Background(FormatAt(dialog->Preview, 1, 8)), QColor());
}

void TestHighlightRules::previewPixels() {
  const Rgb yellow{255, 255, 0}, blue{0, 0, 255};
  HighlightRulesDialog* dialog =
      Open({{"Default", {}, {Rule(u"MATCH", {}, yellow), Rule(u"whole", {}, blue, true)}}}, {},
           {"xx MATCH xx", "the whole row"});
  // Lets the pending show and layout events run, so the picture is taken of a window that is laid
  // out.
  QApplication::processEvents();
  const QImage image = dialog->Preview->viewport()->grab().toImage();
  const qreal scale = image.devicePixelRatio();
  // CharactersRect() gives widget coordinates, which are used below as image pixels. That holds
  // only at a scale of 1.
  QCOMPARE(scale, 1.0);
  // "MATCH" fills columns 3 to 7 of "xx MATCH xx", so the range ends at 8. The "xx" before it is
  // [0, 2), without the space.
  const QRect match = CharactersRect(dialog->Preview, 0, 3, 8);
  const QRect before = CharactersRect(dialog->Preview, 0, 0, 2);
  // The glyphs cover part of the background, so a third of the area is enough here, while the
  // uncoloured text before the match must have none.
  QVERIFY2(PixelsOf(image, match, Color(yellow)) > match.width() * match.height() / 3,
           qPrintable(QString::number(PixelsOf(image, match, Color(yellow)))));
  QCOMPARE(PixelsOf(image, before, Color(yellow)), 0);
  QCOMPARE(PixelsOf(image, before, Color(blue)), 0);
  // The whole row's background fills the row, beyond its text too.
  const QRect text = CharactersRect(dialog->Preview, 1, 0, 13);
  // Starts 4 pixels past the text's rectangle and is 20 wide. No glyph reaches there, so every
  // pixel has to be blue.
  const QRect beyond(text.right() + 4, text.top(), 20, text.height());
  QVERIFY(PixelsOf(image, text, Color(blue)) > text.width() * text.height() / 3);
  QCOMPARE(PixelsOf(image, beyond, Color(blue)), beyond.width() * beyond.height());
}

void TestHighlightRules::previewFollowsEdits() {
  HighlightRulesDialog* dialog = Open({}, {}, {"GET /a 200", "GET /b 500"});
  QCOMPARE(RowBackground(dialog->Preview, 1), QColor());
  AddRule(dialog, "500");
  // Column 7 is the first digit of the status in both rows: "500" in row 1, which matches, and
  // "200" in row 0, which does not.
  QCOMPARE(Background(FormatAt(dialog->Preview, 1, 7)), kNewRuleBackground);
  QCOMPARE(Foreground(FormatAt(dialog->Preview, 1, 7)), Color(kNewRuleForeground));
  QCOMPARE(Background(FormatAt(dialog->Preview, 0, 7)), QColor());
  dialog->RuleWholeRowBox->click();
  QCOMPARE(RowBackground(dialog->Preview, 1), kNewRuleBackground);
  // Turning the rule into a whole-row rule moves the background from the characters to the block,
  // so the match must lose its own.
  QCOMPARE(Background(FormatAt(dialog->Preview, 1, 7)), QColor());
  dialog->RuleList->item(0)->setCheckState(Qt::Unchecked);
  QCOMPARE(RowBackground(dialog->Preview, 1), QColor());
  dialog->RuleList->item(0)->setCheckState(Qt::Checked);
  QCOMPARE(RowBackground(dialog->Preview, 1), kNewRuleBackground);

  // The higher rule wins where two colour the same place.
  AddRule(dialog, "GET");
  dialog->RuleWholeRowBox->click();
  // "GET" occurs in both rows. Without a background the rule changes only the text colour, so row
  // 0 has none, and row 1 loses its own once the "500" rule is removed.
  dialog->BackgroundNoneButton->click();
  QCOMPARE(RowBackground(dialog->Preview, 0), QColor());
  QVERIFY(!dialog->BackgroundNoneButton->isEnabled());
  dialog->RuleList->setCurrentRow(0);
  dialog->RemoveRuleButton->click();
  QCOMPARE(RowBackground(dialog->Preview, 1), QColor());
  QCOMPARE(Texts(dialog->RuleList), QStringList{"GET"});
}

void TestHighlightRules::coloursAreChosenInTheColourDialog() {
  HighlightRulesDialog* dialog = Open({}, {}, {"disk full"});
  AddRule(dialog, "full");
  QColor chosen(0, 128, 0);
  QString title;
  // The handler is set before the click, because the click does not return until the colour dialog
  // closes. It takes `chosen` and `title` by reference, so the second click picks up the colour
  // assigned in between.
  watcher_->onDialog = [&](QDialog* modal) {
    auto* colours = qobject_cast<QColorDialog*>(modal);
    // Any other dialog is closed too; left open, it would keep the click from returning.
    if (!colours) return modal->reject();
    title = colours->windowTitle();
    colours->setCurrentColor(chosen);
    colours->accept();
  };
  dialog->ForegroundButton->click();
  QCOMPARE(title, QStringLiteral("Text Colour"));
  QVERIFY(dialog->Sets()[0].rules[0].foreground == (Rgb{0, 128, 0}));
  // "full" starts at column 5 of "disk full", so column 6 lies inside the match.
  QCOMPARE(Foreground(FormatAt(dialog->Preview, 0, 6)), chosen);
  QCOMPARE(dialog->RuleList->item(0)->foreground().color(), chosen);
  QVERIFY(dialog->ForegroundNoneButton->isEnabled());

  chosen = QColor(10, 20, 30);
  dialog->BackgroundButton->click();
  QCOMPARE(title, QStringLiteral("Background Colour"));
  QCOMPARE(Background(FormatAt(dialog->Preview, 0, 6)), chosen);

  // A colour dialog cancelled changes nothing.
  watcher_->onDialog = [](QDialog* modal) { modal->reject(); };
  dialog->BackgroundButton->click();
  QVERIFY(dialog->Sets()[0].rules[0].background == (Rgb{10, 20, 30}));

  dialog->ForegroundNoneButton->click();
  QVERIFY(!dialog->Sets()[0].rules[0].foreground);
  QCOMPARE(Foreground(FormatAt(dialog->Preview, 0, 6)), QColor());
  QVERIFY(!dialog->ForegroundNoneButton->isEnabled());
}

void TestHighlightRules::longAndManyRowsAreCutInThePreview() {
  // Five rows more than the preview holds, so the block count below shows the cut. Only row 0 is
  // made too long.
  QStringList rows(HighlightRulesDialog::kPreviewRows + 5, QStringLiteral("row"));
  rows[0] = QString(100000, u'x');
  HighlightRulesDialog* dialog = Open({}, {}, rows);
  QCOMPARE(dialog->Preview->document()->blockCount(), HighlightRulesDialog::kPreviewRows);
  // A block's length counts its closing separator as well, which is not part of the row's text.
  QCOMPARE(dialog->Preview->document()->firstBlock().length() - 1,
           HighlightRulesDialog::kPreviewRowLength);
}

// Makes a main() that creates the QApplication the windows need. The .moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestHighlightRules)
#include "tst_highlightrules.moc"
