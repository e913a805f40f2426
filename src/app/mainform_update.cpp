// The update-check timer and the notification switch.
#include "app/mainform.h"

#include <QTimer>

void TAppForm::SetupUpdateCheck() { TimerChecker->start(); }
