// The project commands of the main window and the pages that show the current project.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeWidget>
#include <mutex>

#include "app/busy_scope.h"
#include "app/core_text.h"
#include "app/dialogs.h"
#include "app/pages/account_page.h"
#include "app/pages/addon_page.h"
#include "app/pages/exclude_page.h"
#include "app/pages/feeds_page.h"
#include "app/pages/options_page.h"
#include "app/pages/url_page.h"
#include "app/qtext.h"
#include "app/tfmain.h"
#include "project/project_commands.h"
#include "project/project_file.h"

namespace qm::app {

namespace {

// Core functions take paths as bytes in the file system's encoding; fileCaption decodes them again
// for display and drops the folder.
std::string filePath(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString fileCaption(const std::string& path)
{
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
}

Dialogs::FileRequest projectFileRequest(const QString& title, bool save)
{
    Dialogs::FileRequest r;
    r.title = title;
    r.filters = {TFMain::tr("QUM Project (*qup)")};
    r.defaultSuffix = QStringLiteral("qup");
    r.confirmOverwrite = save;
    return r;
}

}  // namespace

BusyScope::BusyScope(TFMain& window, const QString& status) : window_(&window)
{
    // Qt keeps override cursors on a stack, so this push needs exactly one matching restore, which
    // end() makes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window.setStatusText(status);
    // Painted now: the main thread is about to be busy.
    window.SBarPanel1->repaint();
}

BusyScope::~BusyScope() { end(); }

void BusyScope::end()
{
    // A null window_ marks a scope that has already ended. Callers may therefore end it early,
    // before showing a box, and the destructor will not restore the cursor a second time.
    if (!window_)
        return;
    window_->setStatusText(QString());
    QApplication::restoreOverrideCursor();
    window_ = nullptr;
}

Blog* TFMain::currentBlog()
{
    const int row = currentProject();
    // The row is tested before the cast, because -1 as a size_t would become a huge position.
    return row < 0 ? nullptr : projectAt(state_, static_cast<std::size_t>(row));
}

void TFMain::showOutcome(const Outcome& outcome)
{
    for (const Message& e : outcome.said)
        dialogs().ok(this, Dialogs::Icon::Error, CoreText::translate(e));
    if (!outcome.info.empty())
        dialogs().ok(this, Dialogs::Icon::None, CoreText::translate(outcome.info));
}

bool TFMain::refuseReadOnly(int row)
{
    // No row counts as not refused; callers handle a missing project themselves.
    if (row < 0)
        return false;
    const std::string path = state_.projectPath(static_cast<std::size_t>(row));
    const QString why = readOnlyText(path);
    if (why.isEmpty())
        return false;
    dialogs().ok(this, Dialogs::Icon::Error, why);
    return true;
}

QString TFMain::readOnlyText(const std::string& path)
{
    // A project without a path has nothing on disk to test, so it yields the empty text that means
    // writable.
    const ReadOnlyPart part = path.empty() ? ReadOnlyPart::None : projectReadOnlyPart(path);
    const QString name = QFile::decodeName(path.c_str());
    switch (part) {
    case ReadOnlyPart::None: break;
    case ReadOnlyPart::File: return tr("The project file is read-only, so nothing was changed:\n%1").arg(name);
    case ReadOnlyPart::Folder:
        return tr("The folder of the project file is read-only, so nothing was changed:\n%1")
            .arg(QFileInfo(name).absolutePath());
    }
    return QString();
}

// --- the loaded-projects list ---

QTreeWidgetItem* TFMain::addProjectRow(std::size_t position)
{
    const std::string path = state_.projectPath(position);
    // Setting the flags, check state and tool tip makes BV send change events; the flag keeps
    // BVChange from treating them as a change of project. The new row goes to the end of BV and
    // starts unchecked, so Start passes over it until the user checks it.
    changingRows_ = true;
    auto* item = new QTreeWidgetItem(BV, {fileCaption(path)});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setToolTip(0, QFile::decodeName(path.c_str()));
    changingRows_ = false;
    return item;
}

void TFMain::selectProjectRow(int row)
{
    // Selecting the row is a change of current project: BVChange runs.
    if (QTreeWidgetItem* item = BV->topLevelItem(row)) {
        BV->setCurrentItem(item);
        item->setSelected(true);
    }
}

void TFMain::BVChange()
{
    if (changingRows_)
        return;
    unsavedChangesPrompt();
    TS0->showPage();
    TS4->showPage();
    TSOptions->showPage();
    refreshLists(true, false);
}

void TFMain::refreshLists(bool clearSelection, bool reload)
{
    Blog* blog = currentBlog();
    if (blog && reload) {
        const Outcome out = reloadLists(state_, static_cast<std::size_t>(currentProject()));
        // When rereading fails, both pages are made visible and the errors shown, but the views
        // are not given the lists again.
        if (!out.errors.empty()) {
            TS2->contents()->setVisible(true);
            TS3->contents()->setVisible(true);
            showOutcome(out);
            return;
        }
    }
    // A null blog is passed on as it is, which leaves both pages without a list.
    TS2->showList(blog, clearSelection);
    TS3->showList(blog, clearSelection);
    if (PC->currentWidget() == TSFeeds)
        TSFeeds->showPage();
}

// --- project commands ---

void TFMain::New1Click()
{
    const auto file = dialogs().saveFile(this, projectFileRequest(tr("New"), true));
    if (!file)
        return;
    const Outcome out = newProject(state_, filePath(*file));
    if (out.project) {
        // The row must exist before it can be selected, and its index must equal the project's
        // position in state_, because currentProject() returns a row that is used as that
        // position.
        addProjectRow(*out.project);
        selectProjectRow(static_cast<int>(*out.project));
        TS0->showPage();
        refreshLists(true, false);  // the lists were read by New itself
    }
    // Shown last and outside the test, so that a failed New is reported too, and a successful one
    // already stands in the window behind the box.
    showOutcome(out);
}

void TFMain::Load1Click()
{
    auto request = projectFileRequest(tr("Load"), false);
    const auto file = dialogs().openFile(this, request);
    if (!file)
        return;
    const Outcome out = loadProject(state_, filePath(*file));
    if (out.project) {
        addProjectRow(*out.project);
        selectProjectRow(static_cast<int>(*out.project));
        TS0->showPage();
        TS4->showPage();
        TSOptions->showPage();
        refreshLists(true, false);  // the lists were read by Load itself
    }
    showOutcome(out);
    // A project that cannot be written is still worth reading; the user learns it now, not
    // at the first edit.
    if (out.project) {
        const std::string path = state_.projectPath(*out.project);
        switch (projectReadOnlyPart(path)) {
        case ReadOnlyPart::None: break;
        case ReadOnlyPart::File:
            dialogs().ok(this, Dialogs::Icon::Warning,
                         tr("The project file is read-only. The project was loaded, but changes to it cannot be "
                            "saved:\n%1")
                             .arg(QFile::decodeName(path.c_str())));
            break;
        case ReadOnlyPart::Folder:
            dialogs().ok(this, Dialogs::Icon::Warning,
                         tr("The folder of the project file is read-only. The project was loaded, but changes to it "
                            "cannot be saved:\n%1")
                             .arg(QFileInfo(QFile::decodeName(path.c_str())).absolutePath()));
            break;
        }
    }
}

void TFMain::SaveAs1Click()
{
    const int row = currentProject();
    if (row < 0)
        return;
    const auto file = dialogs().saveFile(this, projectFileRequest(tr("Save As"), true));
    if (!file)
        return;
    const Outcome out = saveProjectAs(state_, static_cast<std::size_t>(row), filePath(*file));
    // The path is read back from state_ instead of taken from the dialog, so the row shows what
    // the project is really held under, whatever the outcome of the save.
    const std::string path = state_.projectPath(static_cast<std::size_t>(row));
    changingRows_ = true;
    BV->topLevelItem(row)->setText(0, fileCaption(path));
    BV->topLevelItem(row)->setToolTip(0, QFile::decodeName(path.c_str()));
    changingRows_ = false;
    showOutcome(out);
}

void TFMain::Close1Click()
{
    const int row = currentProject();
    if (row < 0)
        return;
    // Edits of the project being closed are offered once, before it goes.
    if (accountChanged())
        unsavedChangesPrompt();
    TS2->showList(nullptr, true);
    TS3->showList(nullptr, true);
    closeProject(state_, static_cast<std::size_t>(row));
    changingRows_ = true;
    delete BV->takeTopLevelItem(row);
    BV->clearSelection();
    changingRows_ = false;
    setAccountChanged(false);
    TS0->showPage();
    TS4->showPage();
    TSOptions->showPage();
    refreshLists(true, false);
}

}  // namespace qm::app
