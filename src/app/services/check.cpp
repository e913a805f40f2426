#include "app/services/check.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUuid>
#include <exception>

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

QString UserLocaleName() {
  static const QRegularExpression shape(QStringLiteral("^[a-z]{2}-[A-Z]{2}$"));
  const QLocale locale = QLocale::system();
  const QString name = QLocale::languageToCode(locale.language(), QLocale::ISO639Part1) + u'-' +
                       QLocale::territoryToCode(locale.territory());
  return shape.match(name).hasMatch() ? name : QString();
}

void ResetCheckResults() {
  CheckDone.store(false, std::memory_order_release);
  UpdateSwitchAllowed = false;
  NewVersionFound = false;
  ShowUpdateValue = 0;
  ServerVersion.clear();
  DownloadAddress.clear();
  SettingsStore.reset();
}

void TChecker::Execute() {
  CheckDone.store(false, std::memory_order_release);
  try {
    RunCheck();
  } catch (const std::exception&) {
    // The check is silent; the switch stays disabled for this run.
  }
}

void RunCheck() {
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
    const marvetta::CheckReply reply =
        marvetta::ReadCheckReply(PostCheckRequest(marvetta::CheckRequestFields(request)));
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
      ShowImportantMessage(FromUtf8(reply.important));
    }
    if (marvetta::IsNewVersion(reply.version, Utf8(AppVersion)) && ShowUpdateValue == 1) {
      store.WriteString(kSettingsSection, QStringLiteral("LastUpdateInform"),
                        QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
      NewVersionFound = true;
    }
  });

  CheckDone.store(true, std::memory_order_release);
}
