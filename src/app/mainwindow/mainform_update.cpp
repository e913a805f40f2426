// The update-check timer and the notice switch.
#include <QAction>
#include <QTimer>

#include "app/common/messagebox.h"
#include "app/dialogs/newversion.h"
#include "app/mainwindow/mainform.h"
#include "app/services/check.h"

void TAppForm::SetupUpdateCheck() {
  connect(TimerChecker, &QTimer::timeout, this, Guarded([this] { TimerCheckerTimer(); }));
  connect(UpdateNotifications1, &QAction::triggered, this,
          Guarded([this] { UpdateNotifications1Click(); }));
  TimerChecker->start();
}

void TAppForm::TimerCheckerTimer() {
  if (!CheckStarted) {
    CheckStarted = true;
    StartCheck();
    return;
  }
  if (!CheckDone.load(std::memory_order_acquire)) return;
  TimerChecker->stop();
  if (UpdateSwitchAllowed) {
    UpdateNotifications1->setEnabled(true);
    if (ShowUpdateValue == 0) UpdateNotifications1->setChecked(false);
  }
  if (NewVersionFound) new TNewVer();
}

void TAppForm::UpdateNotifications1Click() {
  // A checkable action has already flipped its mark when this runs: the
  // new mark says what to store.
  SettingsStore->WriteInteger(kSettingsSection, QStringLiteral("ShowUpdate"),
                              UpdateNotifications1->isChecked() ? 1 : 0);
}
