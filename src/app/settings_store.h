#pragma once

#include <QSettings>
#include <QString>

#include "project/settings.h"

namespace qm::app {

// Program settings on QSettings (the registry on Windows, a settings file elsewhere), one set
// per program location under "Software/Quillmere/<program path>/ProgOptions".
class QtSettingsStore : public SettingsStore {
public:
    // programPath: the program file's full path; settingsFile: for tests, an INI file to use
    // instead of the user's native store.
    explicit QtSettingsStore(const QString& programPath, const QString& settingsFile = QString());

    static QString groupFor(const QString& programPath);
    // Where the settings are kept, for the user: the file (or registry key) and the group.
    QString location() const;

    bool open() override;
    std::optional<std::int32_t> readInt(const std::string& name) override;
    std::optional<std::string> readText(const std::string& name) override;
    bool writeInt(const std::string& name, std::int32_t value) override;
    bool writeText(const std::string& name, const std::string& value) override;

private:
    QString key(const std::string& name) const;
    bool flushed();

    QSettings settings_;
    QString group_;
};

}  // namespace qm::app
