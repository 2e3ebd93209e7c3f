/*
 * Shared behaviour of the pages that show a project's entries as a table: one model, one view over
 * it, row selection and a single step of Undo. showList is where data enters: it points the model
 * at a blog or blanks the page, and carries the selected positions over when asked. Deleted rows
 * wait in lastDeleted_ with the path they came from, and that path is compared with the blog on
 * show, so they are offered back only to their own project. A page calls makeView before anything
 * that touches the selection.
 */
#include "app/pages/list_page.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <algorithm>

#include "app/busy_scope.h"
#include "app/tfmain.h"

namespace qm::app {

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

// Ctrl+Z arrives here even while the button is off, so the conditions of updateUndo are checked
// again. The set is dropped only after a successful restore; after a failure it can be tried
// again.
void ListPage::undoDelete()
{
    const int row = main_.currentProject();
    const Blog* blog = model_->source();
    if (row < 0 || !blog || lastDeleted_.empty() || blog->path != lastDeleted_.path || main_.refuseReadOnly(row))
        return;
    BusyScope busy(main_, tr("Restoring deleted entries..."));
    const Outcome out = restoreDeleted(main_.state(), static_cast<std::size_t>(row), lastDeleted_);
    if (out.ok)
        lastDeleted_ = {};
    main_.refreshLists(true, false);
    updateUndo();
    busy.end();
    main_.showOutcome(out);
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
