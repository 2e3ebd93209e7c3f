#pragma once

#include <QString>
#include <memory>
#include <string>

#include "app/settings_store.h"
#include "app/tfmain.h"
#include "testsupport/testsupport.h"

namespace qm::test {

// A main window over its own settings file and lock folder, without the tray.
struct MainWindowPlace {
    TempDir dir;
    QString settingsFile() const { return QString::fromStdString(dir.file("settings/quillmere.conf")); }
    QString lockFolder() const { return QString::fromStdString(dir.file("run")); }
    QString programPath = QStringLiteral("/opt/quillmere/bin/quillmere");

    app::TFMainOptions options() const
    {
        app::TFMainOptions o;
        o.programPath = programPath;
        o.lockFolder = lockFolder();
        o.store = std::make_shared<app::QtSettingsStore>(programPath, settingsFile());
        o.useTray = false;
        return o;
    }
    // A fresh store on the same file, to read what was saved.
    std::unique_ptr<app::QtSettingsStore> store() const
    {
        return std::make_unique<app::QtSettingsStore>(programPath, settingsFile());
    }
};

}  // namespace qm::test
