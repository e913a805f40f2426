#include "app/services/settingsstore.h"

#include <QSettings>
#include <stdexcept>

#include "core/update/updatecheck.h"

namespace {

constexpr char kOrganization[] = "QUILLON";
constexpr char kApplication[] = "Marvetta";

QString Key(const QString& section, const QString& name) { return section + u'/' + name; }

}  // namespace

QString TSettingsStore::ReadString(const QString& section, const QString& name) const {
  QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
  const QVariant value = settings.value(Key(section, name));
  if (!value.isValid()) return {};
  if (value.typeId() != QMetaType::QString) {
    throw std::runtime_error("The setting " + name.toStdString() + " is not a text");
  }
  return value.toString();
}

qint32 TSettingsStore::ReadInteger(const QString& section, const QString& name,
                                   qint32 fallback) const {
  const std::optional<std::int32_t> number =
      marvetta::ParseInt32(ReadString(section, name).toStdString());
  return number.value_or(fallback);
}

void TSettingsStore::WriteString(const QString& section, const QString& name,
                                 const QString& value) {
  WriteStrings(section, {{name, value}});
}

void TSettingsStore::WriteStrings(const QString& section, const QList<Entry>& entries) {
  QSettings::Status status = QSettings::NoError;
  {
    QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
    for (const auto& [name, value] : entries) settings.setValue(Key(section, name), value);
    settings.sync();
    status = settings.status();
  }
  // QSettings reports only its first error, so a format error met while
  // reading the file hides how the write went. A write that went through
  // rewrote the whole file in Qt's own well-formed form, so a fresh look
  // finds no error; one that did not is tried there again and fails again.
  if (status == QSettings::FormatError) {
    status =
        QSettings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication)).status();
  }
  if (status != QSettings::NoError) throw std::runtime_error("The settings cannot be written");
}

void TSettingsStore::WriteInteger(const QString& section, const QString& name, qint32 value) {
  WriteString(section, name, QString::number(value));
}
