// HighlightRulesDialog: the window that edits the highlight rule sets kept
// in the settings (core/look/highlightrules.h says how rules colour rows).
//
// At its left the list of sets: "Add Set" adds one named "New Set" (then
// "New Set 2", ...), "Remove Set" removes the one selected; the set named
// "Default", which a log gets when no other fits, is always there (one is
// added when the sets given have none), cannot be removed and keeps its
// name. At its right the set selected: its name (typing there renames it),
// its file-name patterns, separated by spaces ("*nginx* *.log"; "?" stands
// for one character, a space too), and its ordered rules, the higher
// winning where two colour one place. Each rule row has a check box that
// enables it; "Add Rule" adds one at the end, black on light orange, and
// "Remove Rule", "Move Up" and "Move Down" act on the rule selected; the
// fields under the list edit it: its text, "Regular Expression",
// "Case-Sensitive", "Whole Row" (colours the row of a match rather than
// the match), a text colour and a background colour, each chosen in a
// colour dialog or "None".
//
// A regular expression that does not compile is shown under the fields
// with PCRE2's message as it is typed; the rule keeps its text, colours
// nothing in the preview, and OK refuses it (the error box names the rule
// and the message), so it never reaches the settings. OK refuses as well a
// set without a name and two sets of one name.
//
// The preview shows the rows given (at most kPreviewRows, each cut at
// kPreviewRowLength characters, so that no row can hold the window) in the
// selected set's colours, drawn again at every change; each row is
// coloured within kPreviewRowMs, and a row not done by then stays plain.
//
// OK writes every set (WriteRuleSets) and closes with Accepted; a settings
// file that cannot be written shows the standard error box and the window
// stays open with all that was edited. Cancel, Escape and closing the
// window write nothing. User-interface thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

#include "core/look/highlightrules.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class HighlightRulesDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPreviewRows = 100;
  static constexpr int kPreviewRowLength = 500;
  static constexpr int kPreviewRowMs = 5;

  // Edits `sets` (as ReadRuleSets gives them). The set first selected is
  // the one ChooseRuleSet gives `log_path` ("" for none: "Default"); the
  // preview shows `rows`, the rows of that log the user sees.
  HighlightRulesDialog(std::vector<marvetta::RuleSet> sets, const QString& log_path,
                       const QStringList& rows, QWidget* parent = nullptr);

  // The sets as edited; once the window closed with Accepted, as written.
  const std::vector<marvetta::RuleSet>& Sets() const { return sets_; }

  // ---- controls, each with its name as object name ----
  QListWidget* SetList;
  QPushButton* AddSetButton;
  QPushButton* RemoveSetButton;
  QLineEdit* SetNameEdit;
  QLineEdit* PatternsEdit;
  QListWidget* RuleList;  // a row per rule, checked when enabled
  QPushButton* AddRuleButton;
  QPushButton* RemoveRuleButton;
  QPushButton* MoveUpButton;
  QPushButton* MoveDownButton;
  QLineEdit* RuleTextEdit;
  QCheckBox* RuleRegexBox;
  QCheckBox* RuleCaseBox;
  QCheckBox* RuleWholeRowBox;
  QPushButton* ForegroundButton;  // "Text Colour...", a swatch of it
  QPushButton* ForegroundNoneButton;
  QPushButton* BackgroundButton;  // "Background...", a swatch of it
  QPushButton* BackgroundNoneButton;
  QLabel* RuleErrorLabel;  // why the rule's expression cannot be used
  QPlainTextEdit* Preview;
  QDialogButtonBox* ButtonBox;  // OK and Cancel

  // Checks the sets, writes them and closes; see above.
  void accept() override;

 private:
  void CreateControls();
  marvetta::RuleSet& CurrentSet();
  // The rule selected; null when none is.
  marvetta::HighlightRule* CurrentRule();

  void ShowSets(int selected);
  void ShowSet();
  void ShowRules(int selected);
  void ShowRule();
  void ShowRuleRow(int row);
  void ShowRuleError();
  void UpdateButtons();
  void DrawPreview();

  void AddSet();
  void RemoveSet();
  void RenameSet(const QString& name);
  void EditPatterns(const QString& text);
  void AddRule();
  void RemoveRule();
  void MoveRule(int step);
  void EnableRule(int row, bool enabled);
  // Takes the fields into the rule selected.
  void EditRule();
  void ChooseColour(bool foreground);
  void ClearColour(bool foreground);

  // What OK refuses, with the set and rule to select; empty when nothing.
  struct Refusal {
    QString message;
    int set = 0;
    int rule = -1;
  };
  Refusal Check() const;

  std::vector<marvetta::RuleSet> sets_;
  QStringList rows_;
  int set_ = 0;           // the set shown
  int default_ = 0;       // the set named "Default" at the start, kept
  bool showing_ = false;  // the fields are being filled, not edited
};
