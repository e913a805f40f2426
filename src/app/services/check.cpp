#include "app/services/check.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "app/common/appglobals.h"
#include "app/common/messagebox.h"
#include "core/update/osdescription.h"
#include "core/update/scrambler.h"
#include "core/update/updatecheck.h"
#include "net/postform.h"
#include "platform/platform.h"

std::atomic<bool> CheckDone{false};
bool UpdateSwitchAllowed = false;
bool NewVersionFound = false;
qint32 ShowUpdateValue = 0;
QString ServerVersion;
QString DownloadAddress;
std::unique_ptr<TSettingsStore> SettingsStore;

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Held by the check thread whenever it touches shared state (the settings
// store, the results, the program's facts), and taken for good by the
// user-interface thread once the program ends: from then on the thread can
// touch nothing the process takes down on its way out.
std::mutex SharedStateMutex;
bool CheckRunning = false;  // guarded by SharedStateMutex
// The thread StartCheck started; user-interface thread only.
QPointer<TChecker> StartedChecker;

// Lets go of the shared state for as long as it lives: while the check
// waits for the network or for the user. Taking it back blocks for ever
// once the program has begun to end.
class SharedStateReleased {
 public:
  explicit SharedStateReleased(std::unique_lock<std::mutex>& lock) : lock_(lock) { lock_.unlock(); }
  ~SharedStateReleased() { lock_.lock(); }
  SharedStateReleased(const SharedStateReleased&) = delete;
  SharedStateReleased& operator=(const SharedStateReleased&) = delete;

 private:
  std::unique_lock<std::mutex>& lock_;
};

// The key of the machine identifier's hash: fixed for this program, so the
// service sees one stable identifier per machine.
constexpr char kMachineIdKey[] = "QUILLON Marvetta update check";

// Shows the service's message as plain text and returns when the user has
// closed it. Boxes belong on the user-interface thread; the check waits.
void ShowImportantMessage(const QString& message) {
  auto show = [message] {
    ShowMessageBox(QMessageBox::Warning, QStringLiteral("IMPORTANT"), message);
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    show();
  } else {
    QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
  }
}

// One post to each address in turn: the secure one, then on any error the
// plain one. Both failing gives the empty reply.
std::string PostCheckRequest(const std::vector<std::string>& fields) {
  const std::string address = Utf8(CheckServiceAddress());
  try {
    return marvetta::net::PostForm("https://" + address, fields);
  } catch (const std::exception&) {
  }
  try {
    return marvetta::net::PostForm("http://" + address, fields);
  } catch (const std::exception&) {
  }
  return {};
}

// Runs one sub-step; an error skips only the rest of that sub-step.
template <typename Step>
void Guard(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

QString CheckServiceAddress() { return PublisherHost() + QStringLiteral("/php/check2.php"); }

QString ReadComputerName() { return FromUtf8(marvetta::platform::ComputerName()); }

QString ReadUserName() { return FromUtf8(marvetta::platform::UserName()); }

QString ReadMachineGuid() {
  const QByteArray id = QByteArray::fromStdString(marvetta::platform::MachineId());
  if (id.isEmpty()) return {};
  const QByteArray hash =
      QMessageAuthenticationCode::hash(QByteArray(kMachineIdKey), id, QCryptographicHash::Sha256);
  return QUuid::fromRfc4122(hash.left(16)).toString(QUuid::WithoutBraces);
}

QString OSDescription() {
  const marvetta::platform::SystemFacts facts = marvetta::platform::ReadSystemFacts();
  return FromUtf8(marvetta::FormatOSDescription(marvetta::SystemVersionFacts(facts)));
}

QString LocaleName(const QLocale& locale) {
  // The C and POSIX locales name no language or country: the case of no
  // locale reported, which stands for US English.
  if (locale.language() == QLocale::C) return QStringLiteral("en-US");
  static const QRegularExpression shape(QStringLiteral("^[a-z]{2}-[A-Z]{2}$"));
  const QString name = QLocale::languageToCode(locale.language(), QLocale::ISO639Part1) + u'-' +
                       QLocale::territoryToCode(locale.territory());
  return shape.match(name).hasMatch() ? name : QString();
}

QString UserLocaleName() { return LocaleName(QLocale::system()); }

void ResetCheckResults() {
  CheckDone.store(false, std::memory_order_release);
  UpdateSwitchAllowed = false;
  NewVersionFound = false;
  ShowUpdateValue = 0;
  ServerVersion.clear();
  DownloadAddress.clear();
  SettingsStore.reset();
}

void StartCheck() {
  auto* checker = new TChecker();
  QObject::connect(checker, &QThread::finished, checker, &QObject::deleteLater);
  {
    const std::lock_guard<std::mutex> shared(SharedStateMutex);
    CheckRunning = true;
  }
  StartedChecker = checker;
  checker->start();
}

void EndCheckWithTheProgram(int code) {
  // Waits for a settings write under way; kept locked when ending here.
  SharedStateMutex.lock();
  if (CheckRunning) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  SharedStateMutex.unlock();
  // The thread's work is done: let it finish before the process ends.
  if (StartedChecker) StartedChecker->wait();
}

void TChecker::Execute() {
  CheckDone.store(false, std::memory_order_release);
  try {
    RunCheck();
  } catch (const std::exception&) {
    // The check is silent; the switch stays disabled for this run.
  }
  const std::lock_guard<std::mutex> shared(SharedStateMutex);
  CheckRunning = false;
}

void RunCheck() {
  std::unique_lock<std::mutex> shared(SharedStateMutex);
  SettingsStore = std::make_unique<TSettingsStore>();
  TSettingsStore& store = *SettingsStore;
  store.WriteString(kSettingsSection, QStringLiteral("InstalledVersion"), AppVersion);

  Guard([&] {
    const QString stored = store.ReadString(kSettingsSection, QStringLiteral("CurrentURL"));
    if (!stored.isEmpty()) {
      DownloadAddress = FromUtf8(marvetta::UnscrambleText(Utf8(stored), marvetta::kSettingsKey));
    }
  });
  ShowUpdateValue = 1;
  Guard([&] {
    ShowUpdateValue = store.ReadInteger(kSettingsSection, QStringLiteral("ShowUpdate"), 1);
  });

  Guard([&] {
    const marvetta::CheckRequest request{
        .appCaption = Utf8(AppCaption),
        .appVersion = Utf8(AppVersion),
        .computerName = Utf8(ReadComputerName()),
        .userName = Utf8(ReadUserName()),
        .osDescription = Utf8(OSDescription()),
        .locale = Utf8(UserLocaleName()),
        .machineGuid = Utf8(ReadMachineGuid()),
    };
    const std::vector<std::string> fields = marvetta::CheckRequestFields(request);
    std::string text;
    {
      const SharedStateReleased waiting(shared);
      text = PostCheckRequest(fields);
    }
    const marvetta::CheckReply reply = marvetta::ReadCheckReply(text);
    if (!reply.usable) return;

    Guard([&] {
      ServerVersion = FromUtf8(reply.version);
      store.WriteString(kSettingsSection, QStringLiteral("CurrentVersion"), ServerVersion);
    });
    Guard([&] {
      DownloadAddress = FromUtf8(reply.url);
      store.WriteString(kSettingsSection, QStringLiteral("CurrentURL"),
                        FromUtf8(marvetta::ScrambleText(reply.url, marvetta::kSettingsKey)));
    });
    UpdateSwitchAllowed = true;
    if (marvetta::IsMessageShown(reply.important)) {
      const QString message = FromUtf8(reply.important);
      const SharedStateReleased waiting(shared);
      ShowImportantMessage(message);
    }
    if (marvetta::IsNewVersion(reply.version, Utf8(AppVersion)) && ShowUpdateValue == 1) {
      store.WriteString(kSettingsSection, QStringLiteral("LastUpdateInform"),
                        QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
      NewVersionFound = true;
    }
  });

  CheckDone.store(true, std::memory_order_release);
}
