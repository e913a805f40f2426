// The main window's file-open dialog (OpenDialog1). Two things set it apart
// from a plain QFileDialog:
//   - the default suffix is appended to a typed name only when no file of
//     that name exists, since most logs have none ("syslog", "messages");
//   - Choose() returns only once the dialog and its pop-ups are gone from
//     the screen, so a long load that follows shows the window beneath.
#pragma once

#include <QFileDialog>

class OpenLogDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  // Shows the dialog modally; the chosen file's full path, or "" when the
  // user cancelled.
  QString Choose();

  void accept() override;
  void done(int result) override;

 private:
  QString chosen_;
};
