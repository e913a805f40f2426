// The "Line Details" pane under the list: the current row's whole line,
// wrapped and selectable for copying, under a header that says which line
// it is, where it starts in the file and how long it is.
//
// The line is one paragraph, broken only where the pane's width breaks it,
// and opens at its first character. Characters the view would take for a
// paragraph break of its own (CR, U+2029) show as symbols, one for one, so
// a position in the view is the same position in the line; a copy takes
// the selected characters from the line itself. Lives on the
// user-interface thread.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include "core/browse/linedetails.h"

class QLabel;

// A read-only view of one line, wrapped, laid out piece by piece.
class LineTextView : public QPlainTextEdit {
 public:
  explicit LineTextView(QWidget* parent = nullptr);

  // Shows `line` and scrolls to its start.
  void SetLine(const QString& line);
  const QString& line() const { return line_; }

 protected:
  QMimeData* createMimeDataFromSelection() const override;

 private:
  QString line_;
};

class LineDetailsPane : public QWidget {
 public:
  explicit LineDetailsPane(QWidget* parent = nullptr);

  // Shows a line of the file.
  void ShowLine(const marvetta::LineDetails& details);
  // Shows nothing: no row is current.
  void Clear();
  // Says why the line cannot be shown.
  void ShowError(const QString& message);

  QLabel* Header;
  LineTextView* Text;
};
