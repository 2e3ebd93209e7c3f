#include "app/settings_store.h"

#include <QDir>
#include <QFileInfo>

namespace qm::app {

// Integers are stored as numbers and texts as byte arrays ("@ByteArray(...)" in a settings
// file), so each keeps its type: a text where a number belongs reads as missing, and 8-bit
// texts survive byte for byte.

QtSettingsStore::QtSettingsStore(const QString& programPath, const QString& settingsFile)
    : settings_(settingsFile.isEmpty() ? QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                                   QStringLiteral("Quillmere"), QStringLiteral("Quillmere"))
                                       : QSettings(settingsFile, QSettings::IniFormat)),
      group_(groupFor(programPath))
{}

QString QtSettingsStore::groupFor(const QString& programPath)
{
    QString path = QDir::fromNativeSeparators(programPath);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QStringLiteral("Software/Quillmere/") + path + QStringLiteral("/ProgOptions");
}

QString QtSettingsStore::key(const std::string& name) const
{
    return group_ + QLatin1Char('/') + QString::fromStdString(name);
}

bool QtSettingsStore::flushed()
{
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

QString QtSettingsStore::location() const
{
    return settings_.fileName() + QStringLiteral(" [") + group_ + QLatin1Char(']');
}

bool QtSettingsStore::open()
{
    if (!settings_.isWritable())
        return false;
    // Make sure the folder of the settings file can be created, as opening a key would.
    const QFileInfo file(settings_.fileName());
    if (!file.dir().exists() && !QDir().mkpath(file.dir().absolutePath()))
        return false;
    settings_.sync();
    return settings_.status() != QSettings::AccessError;
}

std::optional<std::int32_t> QtSettingsStore::readInt(const std::string& name)
{
    const QVariant v = settings_.value(key(name));
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray)
        return std::nullopt;
    bool ok = false;
    const int n = v.toString().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<std::string> QtSettingsStore::readText(const std::string& name)
{
    const QVariant v = settings_.value(key(name));
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray().toStdString();
}

bool QtSettingsStore::writeInt(const std::string& name, std::int32_t value)
{
    settings_.setValue(key(name), value);
    return flushed();
}

bool QtSettingsStore::writeText(const std::string& name, const std::string& value)
{
    settings_.setValue(key(name), QByteArray::fromStdString(value));
    return flushed();
}

}  // namespace qm::app
