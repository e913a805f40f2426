// Up and Down in a search box bring back the texts searched for before,
// from a SearchHistory, with the Case-Sensitive and Regular Expression
// state each was searched with: Up an older one, Down a newer one, and
// Down past the newest the text that was being typed. The box's history
// is kept in the settings by its owner (Remember, when a search starts).
#pragma once

#include <QObject>
#include <QString>

#include "app/services/searchhistory.h"

class QCheckBox;
class QLineEdit;

class HistoryBrowser : public QObject {
 public:
  // Browses `history` in `box`, whose options are `case_sensitive` and
  // `pattern`; all outlive it.
  HistoryBrowser(SearchHistory& history, QLineEdit* box, QCheckBox* case_sensitive,
                 QCheckBox* pattern, QObject* parent);

  // The box's text and options, searched for now: first in the history.
  // A history that cannot be kept is kept for this run.
  void Remember();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(int entry);

  SearchHistory& history_;
  QLineEdit* box_;
  QCheckBox* case_sensitive_;
  QCheckBox* pattern_;
  int at_ = -1;    // the entry shown; -1: the text being typed
  QString typed_;  // that text, while an entry is shown
};
