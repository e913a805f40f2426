// The encoding choice, the line search, and saving and copying its results.
#include "app/mainform.h"

void TAppForm::SetupSearch() {}

QString TAppForm::ResultRowText(qint64) const { return QString(); }
