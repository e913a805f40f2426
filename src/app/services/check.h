// The update check: once per run, shortly after start-up, a background
// thread (TChecker) asks the publisher's check service whether a newer
// version exists, records what it learned in the settings store, may show
// the service's "IMPORTANT" message, and sets the results below, which the
// main window polls (mainform_update.cpp). A failed check is silent.
//
// Threads: the check thread writes every result and creates SettingsStore,
// then sets CheckDone last with release ordering. The user-interface thread
// reads CheckDone with acquire ordering and touches the other results, and
// SettingsStore, only after it has seen it true. One lock matters only when
// the program ends: the check thread holds it while it touches shared
// state, not while it waits for the network or the user, and the ending
// program takes it for good (EndCheckWithTheProgram).
#pragma once

#include <QLocale>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

#include "app/services/settingsstore.h"

// ---- results of the check, shared with the main window ----
extern std::atomic<bool> CheckDone;  // the check has finished; written last
extern bool UpdateSwitchAllowed;     // a usable reply arrived
extern bool NewVersionFound;         // the notice is to be shown
extern qint32 ShowUpdateValue;       // the ShowUpdate entry as this check read it
extern QString ServerVersion;        // the newest version's text
extern QString DownloadAddress;      // what the notice's link opens
extern std::unique_ptr<TSettingsStore> SettingsStore;

// The section every entry lives in.
inline const QString kSettingsSection = QStringLiteral("Settings");

// PublisherHost() + "/php/check2.php", without a scheme.
QString CheckServiceAddress();

// The check thread. The main window starts one per run (StartCheck), lets
// it delete itself when it ends and never waits for it.
class TChecker : public QThread {
  Q_OBJECT
 public:
  using QThread::QThread;

 protected:
  void run() override { Execute(); }

 private:
  // Clears CheckDone, then runs RunCheck; an error that leaves it is
  // dropped (CheckDone then stays false for this run).
  void Execute();
};

// Starts the check thread; it deletes itself when it ends.
void StartCheck();

// Called once the message loop has ended, with the program's exit status.
// While the check thread is still at work, the process ends here and at
// once, after a settings write under way has finished, so the thread can
// never run into what the process takes down on its way out, nor leave a
// settings file half written; the call then does not return. Otherwise it
// returns when the thread has finished.
void EndCheckWithTheProgram(int code);

// The body of the check, in order: create SettingsStore; write
// InstalledVersion (unguarded: a failure ends the check by throwing); read
// CurrentURL into DownloadAddress and ShowUpdate into ShowUpdateValue; post
// the request to "https://" then "http://" + CheckServiceAddress(); on a
// usable reply record version and address, show a non-blank important
// message and wait for it to be closed, and decide about the notice; set
// CheckDone last. Runs on the check thread, or on the user-interface thread
// in tests.
void RunCheck();

// Machine facts for the request.
QString ReadComputerName();
QString ReadUserName();
// An identifier of this machine for this program: a keyed hash of the
// machine's own identifier, so that identifier never leaves the machine;
// "" when the machine has none.
QString ReadMachineGuid();
QString OSDescription();
// A locale as the check names it, language-COUNTRY ("en-US"): "en-US" for
// the C and POSIX locales, which name neither; "" for a locale without a
// two-letter language and country.
QString LocaleName(const QLocale& locale);
// LocaleName of the user's locale.
QString UserLocaleName();

// The results as they are when the program starts (tests run the check
// more than once per process).
void ResetCheckResults();
