// Opening a log file and feeding the list with its rows.
#include "app/mainform.h"

void TAppForm::SetupBrowsing() {}

void TAppForm::DosyaAc(const QString& str) {
  ShowingResults = false;
  LogFileName = str;
  Label1->setText(str);
}
