#include "app/pages/list_page.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

namespace qm::app {

ListPage::ListPage(TFMain& main, const char* name, UrlListModel::Kind kind)
    : Page(main, name), model_(new UrlListModel(kind, this))
{}

QTableView* ListPage::makeView(const char* name, const QList<int>& widths)
{
    auto* v = new QTableView(contents_);
    v->setObjectName(QString::fromLatin1(name));
    v->setModel(model_);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setShowGrid(false);
    v->setWordWrap(false);
    v->setAlternatingRowColors(true);
    v->verticalHeader()->hide();
    // Rows of one height let the view place a million of them without measuring any.
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
    v->horizontalHeader()->setHighlightSections(false);
    v->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    v->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < widths.size(); ++i)
        v->setColumnWidth(i, widths.at(i));
    view_ = v;
    v->installEventFilter(this);
    return v;
}

bool ListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        deleteSelected();
        return true;
    }
    return ListPage::Page::eventFilter(watched, event);
}

void ListPage::showList(const Blog* blog, bool clearSelection)
{
    contents_->setVisible(blog != nullptr);
    if (!blog) {
        model_->setSource(nullptr);
        return;
    }
    const RowRuns keep = clearSelection ? RowRuns{} : selectedRuns(view_);
    model_->setSource(blog);
    if (!clearSelection)
        selectRuns(view_, keep);
}

void ListPage::selectAll()
{
    const int n = model_->rowCount();
    selectRuns(view_, n > 0 ? RowRuns{{0, n - 1}} : RowRuns{});
}

void ListPage::selectNone() { selectRuns(view_, {}); }

void ListPage::invertSelection() { selectRuns(view_, complementOf(selectedRuns(view_), model_->rowCount())); }

}  // namespace qm::app
