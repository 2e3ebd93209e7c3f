#pragma once

#include <QString>
#include <memory>
#include <string>

#include "app/pages/account_page.h"
#include "app/pages/addon_page.h"
#include "app/pages/exclude_page.h"
#include "app/pages/settings_page.h"
#include "app/pages/url_page.h"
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

#include <QAbstractButton>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

namespace qm::test {

// A control of the main window by its object name, as a user finds it: in the window's own
// controls (not in its dialogs). A name that is not there fails the test at once.
template <class T = QWidget>
T* ctl(app::TFMain& w, const char* name)
{
    T* c = w.centralWidget()->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}
template <class T = QWidget>
T* ctl(const std::unique_ptr<app::TFMain>& w, const char* name)
{
    return ctl<T>(*w, name);
}

// Clicks a button of the main window through its signal, as the mouse would.
inline void click(app::TFMain& w, const char* name) { ctl<QAbstractButton>(w, name)->click(); }
inline void click(const std::unique_ptr<app::TFMain>& w, const char* name) { click(*w, name); }

// Clicks a column header of a list view.
inline void clickHeader(app::TFMain& w, const char* view, int column)
{
    emit ctl<QTableView>(w, view)->horizontalHeader()->sectionClicked(column);
}

}  // namespace qm::test
