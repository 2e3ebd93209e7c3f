#pragma once

#include <QAbstractTableModel>
#include <QItemSelection>
#include <cstddef>
#include <utility>
#include <vector>

#include "project/blog.h"

class QAbstractItemView;

namespace qm::app {

// A view's rows straight from the current project's sequences: nothing is built per row, so
// a list of a million entries costs what a list of ten does. The first column is the row's
// position, whatever the order of the list.
class UrlListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { Urls, Excludes };
    UrlListModel(Kind kind, QObject* parent);

    // Shows `blog`'s list (nullptr: no rows); the row count is taken now.
    void setSource(const Blog* blog);
    const Blog* source() const { return blog_; }
    // The entries changed in place (a sort, a visit date): repaint every row.
    void repaintAll();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Kind kind_;
    const Blog* blog_ = nullptr;
    int rows_ = 0;
};

// Row selection of a view as sorted, merged runs [first, last], without a per-row list.
using RowRuns = std::vector<std::pair<int, int>>;
RowRuns selectedRuns(const QAbstractItemView* view);
// Replaces the view's selection by the runs (clipped to its rows), as one selection change.
void selectRuns(QAbstractItemView* view, const RowRuns& runs);
// Runs of `positions`, which are ascending.
RowRuns runsOf(const std::vector<std::size_t>& positions);
// Every row not in `runs`, of `rows` rows.
RowRuns complementOf(const RowRuns& runs, int rows);
// The selected rows, ascending.
std::vector<std::size_t> selectedPositions(const QAbstractItemView* view);

}  // namespace qm::app
