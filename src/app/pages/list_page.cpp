#include "app/pages/list_page.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <algorithm>

#include "app/busy_scope.h"
#include "app/tfmain.h"
#include "project/project_commands.h"
#include "project/project_file.h"

namespace qm::app {

namespace {
std::size_t longListEntries = 200'000;
}  // namespace

void ListPage::setBackgroundFrom(std::size_t entries) { longListEntries = entries; }
std::size_t ListPage::backgroundFrom() { return longListEntries; }

ListPage::~ListPage()
{
    if (working_)
        QApplication::restoreOverrideCursor();
}

void ListPage::waitForListWork()
{
    if (work_.joinable())
        work_.join();
}

void ListPage::changeLists(const QString& status, std::size_t workSize, Rereads rereads,
                           std::function<Outcome(Blog&)> work, std::function<void(const Outcome&)> done)
{
    const int row = main_.currentProject();
    Blog* blog = row < 0 ? nullptr : projectAt(main_.state(), static_cast<std::size_t>(row));
    if (!blog || working_)
        return;
    waitForListWork();  // what the last one left to free
    if (std::max(blog->urlIds.size() + blog->excludeIds.size(), workSize) < longListEntries) {
        BusyScope busy(main_, status);
        const Outcome out = work(*blog);
        done(out);
        busy.end();
        main_.showOutcome(out);
        return;
    }

    SharedState& state = main_.state();
    const ProjectSerial serial = state.serialAt(static_cast<std::size_t>(row));
    const auto before = projectFileVersion(blog->path);
    // From here until the copy is taken back the record's lists stand still: the scheduler
    // leaves the project alone, a reread waits for the end (reloadLists), and the window takes
    // no input. So the thread may read them (the views only read too) and copy them itself.
    blog->listsInWork = true;
    working_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    main_.setStatusText(status);
    main_.setEnabled(false);
    work_ = std::jthread([this, &state, blog, work, done, before, serial, rereads]() mutable {
        auto copy = std::make_shared<Blog>(listWorkCopy(*blog));
        // Within one turn at the files: nothing is written between the work and the version
        // that tells, at the end, whether the copy is still what the file holds.
        bool stale = false;
        std::optional<ProjectFileVersion> after;
        Outcome out = state.fileWrites().run([&] {
            if (rereads == Rereads::No && projectFileVersion(copy->path) != before) {
                stale = true;  // written since the work was asked for: done again on the record
                return Outcome{};
            }
            Outcome o = work(*copy);
            after = projectFileVersion(copy->path);
            return o;
        });
        QMetaObject::invokeMethod(
            this,
            [this, &state, copy, work, done, serial, stale, after, out]() mutable {
                waitForListWork();
                const auto position = state.positionOf(serial);
                Blog* live = position ? projectAt(state, *position) : nullptr;
                if (live) {
                    live->listsInWork = false;
                    if (stale)
                        out = work(*live);
                    else if (after && projectFileVersion(live->path) == after)
                        takeLists(*live, *copy);
                    else
                        out.addErrors(reloadLists(state, *position));
                }
                main_.setEnabled(true);
                done(out);
                working_ = false;
                main_.setStatusText(QString());
                QApplication::restoreOverrideCursor();
                // The lists taken out (a million texts take a moment to free) go with a thread.
                work_ = std::jthread([old = std::move(copy), w = std::move(work), d = std::move(done)] {});
                main_.showOutcome(out);
            },
            Qt::QueuedConnection);
    });
}

ListPage::ListPage(TFMain& main, const char* name, UrlListModel::Kind kind)
    : Page(main, name), model_(new UrlListModel(kind, this))
{}

QTableView* ListPage::makeView(const char* name, const QList<int>& widths, int stretch)
{
    auto* v = new QTableView(contents_);
    v->setObjectName(QString::fromLatin1(name));
    // The model goes in before the column widths, since the header has no sections to size until
    // it has one. A column wanting 60 whose caption measures 70 in a header 16 high gets max(60,
    // 70 + 32) = 102.
    v->setModel(model_);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setShowGrid(false);
    v->setWordWrap(false);
    v->setAlternatingRowColors(true);
    // One Tab stop: the arrow keys walk the rows, Tab goes on to the buttons.
    v->setTabKeyNavigation(false);
    v->verticalHeader()->hide();
    // Rows of one height let the view place a million of them without measuring any.
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
    v->horizontalHeader()->setHighlightSections(false);
    v->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QFontMetrics header(v->horizontalHeader()->font());
    for (int i = 0; i < widths.size(); ++i) {
        const QString caption = model_->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        // Room for the margins and the sort arrow beside the caption.
        v->setColumnWidth(i, std::max(widths.at(i), header.horizontalAdvance(caption) + header.height() * 2));
    }
    if (stretch < 0) {
        v->horizontalHeader()->setStretchLastSection(true);
    } else {
        v->horizontalHeader()->setStretchLastSection(false);
        v->horizontalHeader()->setSectionResizeMode(stretch, QHeaderView::Stretch);
    }
    view_ = v;
    v->installEventFilter(this);
    return v;
}

bool ListPage::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the key from the view as well; modifiers are not looked at, so
    // Shift+Delete counts too. Other events go on to Page, whose own filter watches contents_.
    if (watched == view_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        deleteSelected();
        return true;
    }
    return ListPage::Page::eventFilter(watched, event);
}

QPushButton* ListPage::makeUndoButton(const char* name)
{
    undo_ = button(name, tr("Undo"));
    undo_->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo")));
    undo_->setEnabled(false);
    connect(undo_, &QPushButton::clicked, this, &ListPage::undoDelete);
    // Ctrl+Z anywhere on the page; a text box with focus keeps it for its own typing.
    auto* keys = new QShortcut(QKeySequence::Undo, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(keys, &QShortcut::activated, this, &ListPage::undoDelete);
    return undo_;
}

void ListPage::rememberDeleted(DeletedRows rows)
{
    if (!rows.empty())
        lastDeleted_ = std::move(rows);
    updateUndo();
}

void ListPage::updateUndo()
{
    const Blog* blog = model_->source();
    if (undo_)
        undo_->setEnabled(blog && !lastDeleted_.empty() && blog->path == lastDeleted_.path);
}

void ListPage::undoDelete()
{
    const int row = main_.currentProject();
    const Blog* blog = model_->source();
    if (row < 0 || !blog || lastDeleted_.empty() || blog->path != lastDeleted_.path || main_.refuseReadOnly(row) ||
        working_)
        return;
    // Moved, not copied: a million rows would cost the main thread a moment of their own.
    auto rows = std::make_shared<DeletedRows>(std::move(lastDeleted_));
    lastDeleted_ = {};
    const std::size_t size = rows->ids.size();
    changeLists(
        tr("Restoring deleted entries..."), size, Rereads::Yes,
        [this, rows](Blog& record) { return restoreDeletedIn(main_.state(), record, *rows); },
        [this, rows](const Outcome& out) {
            if (!out.ok)
                lastDeleted_ = std::move(*rows);
            main_.refreshLists(true, false);
            updateUndo();
        });
}

void ListPage::showList(const Blog* blog, bool clearSelection)
{
    contents_->setVisible(blog != nullptr);
    if (!blog) {
        model_->setSource(nullptr);
        updateUndo();
        return;
    }
    // Read before setSource, because a model reset clears the view's selection. Positions are
    // kept, not entries: with row 5 selected and row 2 gone, row 5 then marks what was row 6.
    const RowRuns keep = clearSelection ? RowRuns{} : selectedRuns(view_);
    model_->setSource(blog);
    updateUndo();
    if (!clearSelection)
        selectRuns(view_, keep);
}

void ListPage::selectAll()
{
    // A run holds its first and last row, both included: 5 rows give {0, 4}. An empty list needs
    // the empty set, since {0, -1} is no run.
    const int n = model_->rowCount();
    selectRuns(view_, n > 0 ? RowRuns{{0, n - 1}} : RowRuns{});
}

void ListPage::selectNone() { selectRuns(view_, {}); }

void ListPage::invertSelection() { selectRuns(view_, complementOf(selectedRuns(view_), model_->rowCount())); }

}  // namespace qm::app
