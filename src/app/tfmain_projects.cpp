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
#include "app/dialogs.h"
#include "app/qtext.h"
#include "app/tfmain.h"
#include "app/url_list_model.h"
#include "project/project_commands.h"

namespace qm::app {

namespace {

std::string filePath(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString fileCaption(const std::string& path)
{
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
}

Dialogs::FileRequest projectFileRequest(const QString& title, bool save)
{
    Dialogs::FileRequest r;
    r.title = title;
    r.filters = {QStringLiteral("QUM Project (*qup)")};
    r.defaultSuffix = QStringLiteral("qup");
    r.confirmOverwrite = save;
    return r;
}

}  // namespace

BusyScope::BusyScope(TFMain& window, const QString& status) : window_(&window)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window.setStatusText(status);
    // Painted now: the main thread is about to be busy.
    window.SBarPanel1->repaint();
}

BusyScope::~BusyScope() { end(); }

void BusyScope::end()
{
    if (!window_)
        return;
    window_->setStatusText(QString());
    QApplication::restoreOverrideCursor();
    window_ = nullptr;
}

Blog* TFMain::currentBlog()
{
    const int row = currentProject();
    return row < 0 ? nullptr : projectAt(state_, static_cast<std::size_t>(row));
}

void TFMain::showOutcome(const Outcome& outcome)
{
    for (const std::string& e : outcome.errors)
        dialogs().ok(this, Dialogs::Icon::Error, toQt(e));
    if (!outcome.info.empty())
        dialogs().ok(this, Dialogs::Icon::None, toQt(outcome.info));
}

// --- the pages of the current project ---

void TFMain::TS0Show()
{
    Blog* blog = currentBlog();
    setPageVisible(0, blog != nullptr);
    shownProject_ = currentProject();
    if (blog) {
        AccountFields f;
        {
            std::lock_guard lock(state_.dataMutex());
            f = AccountFields::of(*blog);
        }
        bID->setText(QString::number(f.bid));
        bUser->setText(toQt(f.user));
        bPass->setText(toQt(f.pass));
        bURL->setText(toQt(f.url));
        wUser->setText(toQt(f.wuser));
        wPass->setText(toQt(f.wpass));
        wURL->setText(toQt(f.wurl));
        cat->setText(toQt(f.cat));
        c1->setChecked(f.pb);
        c2->setChecked(f.pw);
    }
    accountChanged_ = false;
}

void TFMain::TS4Show()
{
    Blog* blog = currentBlog();
    setPageVisible(4, blog != nullptr);
    shownProject_ = currentProject();
    if (blog) {
        std::string sig;
        {
            std::lock_guard lock(state_.dataMutex());
            sig = blog->sig;
        }
        AM->setPlainText(toQt(sig));
    }
    accountChanged_ = false;
}

void TFMain::c1Click() { accountChanged_ = true; }

AccountFields TFMain::accountFieldsOfPages() const
{
    AccountFields f;
    f.bid = bidFromText(toBytes(bID->text()));
    f.user = toBytes(bUser->text());
    f.pass = toBytes(bPass->text());
    f.url = toBytes(bURL->text());
    f.wuser = toBytes(wUser->text());
    f.wpass = toBytes(wPass->text());
    f.wurl = toBytes(wURL->text());
    f.cat = toBytes(cat->text());
    f.pb = c1->isChecked();
    f.pw = c2->isChecked();
    f.sig = toBytes(AM->toPlainText());
    return f;
}

void TFMain::bOkClick()
{
    // The pending edits belong to the project the pages show, which during a change of
    // current project is no longer the selected one.
    const int position = shownProject_;
    if (position < 0 || !projectAt(state_, static_cast<std::size_t>(position))) {
        accountChanged_ = false;
        return;
    }
    BusyScope busy(*this, QStringLiteral("Saving project..."));
    const Outcome out = saveChanges(state_, static_cast<std::size_t>(position), accountFieldsOfPages());
    busy.end();
    showOutcome(out);
    if (out.ok)
        accountChanged_ = false;
}

// --- the loaded-projects list ---

QTreeWidgetItem* TFMain::addProjectRow(std::size_t position)
{
    std::string path;
    {
        std::lock_guard lock(state_.dataMutex());
        if (position < state_.projects.size())
            path = state_.projects[position].blog->path;
    }
    changingRows_ = true;
    auto* item = new QTreeWidgetItem(BV, {fileCaption(path)});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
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
    TS0Show();
    TS4Show();
    refreshLists(true, false);
}

void TFMain::refreshLists(bool clearSelection, bool reload)
{
    Blog* blog = currentBlog();
    if (!blog) {
        setPageVisible(2, false);
        setPageVisible(3, false);
        urlModel_->setSource(nullptr);
        excludeModel_->setSource(nullptr);
        return;
    }
    setPageVisible(2, true);
    setPageVisible(3, true);
    if (reload) {
        const Outcome out = reloadLists(state_, static_cast<std::size_t>(currentProject()));
        if (!out.errors.empty()) {
            showOutcome(out);
            return;
        }
    }
    RowRuns keepUrls, keepExcludes;
    if (!clearSelection) {
        keepUrls = selectedRuns(List);
        keepExcludes = selectedRuns(ListE);
    }
    urlModel_->setSource(blog);
    excludeModel_->setSource(blog);
    if (!clearSelection) {
        selectRuns(List, keepUrls);
        selectRuns(ListE, keepExcludes);
    }
}

// --- project commands ---

void TFMain::New1Click()
{
    const auto file = dialogs().saveFile(this, projectFileRequest(QStringLiteral("New"), true));
    if (!file)
        return;
    const Outcome out = newProject(state_, filePath(*file));
    if (out.project) {
        addProjectRow(*out.project);
        selectProjectRow(static_cast<int>(*out.project));
        TS0Show();
        refreshLists(true, false);  // the lists were read by New itself
    }
    showOutcome(out);
}

void TFMain::Load1Click()
{
    auto request = projectFileRequest(QStringLiteral("Load"), false);
    const auto file = dialogs().openFile(this, request);
    if (!file)
        return;
    const Outcome out = loadProject(state_, filePath(*file));
    if (out.project) {
        addProjectRow(*out.project);
        selectProjectRow(static_cast<int>(*out.project));
        TS0Show();
        TS4Show();
        refreshLists(true, false);  // the lists were read by Load itself
    }
    showOutcome(out);
}

void TFMain::SaveAs1Click()
{
    const int row = currentProject();
    if (row < 0)
        return;
    const auto file = dialogs().saveFile(this, projectFileRequest(QStringLiteral("Save As"), true));
    if (!file)
        return;
    const Outcome out = saveProjectAs(state_, static_cast<std::size_t>(row), filePath(*file));
    std::string path;
    {
        std::lock_guard lock(state_.dataMutex());
        path = state_.projects[static_cast<std::size_t>(row)].blog->path;
    }
    changingRows_ = true;
    BV->topLevelItem(row)->setText(0, fileCaption(path));
    changingRows_ = false;
    showOutcome(out);
}

void TFMain::Close1Click()
{
    const int row = currentProject();
    if (row < 0)
        return;
    // Edits of the project being closed are offered once, before it goes.
    if (accountChanged_)
        unsavedChangesPrompt();
    urlModel_->setSource(nullptr);
    excludeModel_->setSource(nullptr);
    closeProject(state_, static_cast<std::size_t>(row));
    changingRows_ = true;
    delete BV->takeTopLevelItem(row);
    BV->clearSelection();
    changingRows_ = false;
    accountChanged_ = false;
    TS0Show();
    TS4Show();
    refreshLists(true, false);
}

}  // namespace qm::app
