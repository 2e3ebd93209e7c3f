/*
 * Shows a project's address or exclude list as a table and converts row selections to and from
 * runs. setSource fixes the row count inside a model reset, while data reads the blog's sequences
 * afresh on each request. The model keeps a bare pointer, so setSource has to run again before
 * that blog goes away or when its number of entries changes. The free functions exchange RowRuns,
 * inclusive pairs of rows: selectedRuns reads them from a view, runsOf and complementOf compute
 * them, and selectRuns puts them back.
 */
#include "app/url_list_model.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <algorithm>
#include <climits>

#include "app/qtext.h"

namespace qm::app {

UrlListModel::UrlListModel(Kind kind, QObject* parent) : QAbstractTableModel(parent), kind_(kind) {}

void UrlListModel::setSource(const Blog* blog)
{
    // Pointer and count change together inside the reset, so an attached view drops its old
    // indexes instead of asking for rows that are gone.
    beginResetModel();
    blog_ = blog;
    std::size_t n = 0;
    if (blog)
        n = kind_ == Kind::Urls ? blog->urlTexts.size() : blog->excludeTexts.size();
    // A view counts its rows in int; a file never holds more.
    rows_ = static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(INT_MAX)));
    endResetModel();
}

void UrlListModel::repaintAll()
{
    // Without rows there is no valid corner index to announce. The count is not taken again here,
    // so added or removed entries need setSource.
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1), {Qt::DisplayRole});
}

// A valid parent is a cell, and the cells of a flat table have no children.
int UrlListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int UrlListModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return kind_ == Kind::Urls ? 3 : 2;
}

QVariant UrlListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !blog_ || !index.isValid() || index.row() >= rows_)
        return {};
    const auto p = static_cast<std::size_t>(index.row());
    // The sequences may have been reread shorter than the count the view still holds.
    if (index.column() == 0) {
        const std::vector<std::int32_t>& ids = kind_ == Kind::Excludes ? blog_->excludeIds : blog_->urlIds;
        return p < ids.size() ? QString::number(ids[p]) : QString();
    }
    // An exclude list has one text column, so its kind decides alone; an address list has the
    // address in column 1 and the date in column 2.
    const std::vector<std::string>& texts =
        kind_ == Kind::Excludes ? blog_->excludeTexts : (index.column() == 1 ? blog_->urlTexts : blog_->urlDates);
    return p < texts.size() ? toQt(texts[p]) : QString();
}

QVariant UrlListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The user role gives the caption's own text, which names the sort key in every language.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::UserRole))
        return {};
    // The captions are only marked for translation here; tr() looks them up on each call, so a
    // header asked for after a language switch is in the new language.
    static const char* const urls[] = {QT_TR_NOOP("ID"), QT_TR_NOOP("URL"), QT_TR_NOOP("Last Visit")};
    static const char* const excludes[] = {QT_TR_NOOP("Id"), QT_TR_NOOP("Url")};
    const char* caption = nullptr;
    if (kind_ == Kind::Urls && section >= 0 && section < 3)
        caption = urls[section];
    else if (kind_ == Kind::Excludes && section >= 0 && section < 2)
        caption = excludes[section];
    if (!caption)
        return {};
    return role == Qt::UserRole ? QString::fromLatin1(caption) : tr(caption);
}

Qt::ItemFlags UrlListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

RowRuns selectedRuns(const QAbstractItemView* view)
{
    RowRuns runs;
    const QItemSelectionModel* model = view->selectionModel();
    if (!model)
        return runs;
    // A range counts by its rows whatever columns it covers, so one selected cell selects its row.
    for (const QItemSelectionRange& r : model->selection())
        if (r.isValid())
            runs.emplace_back(r.top(), r.bottom());
    std::sort(runs.begin(), runs.end());
    RowRuns merged;
    for (const auto& r : runs) {
        // The + 1 joins neighbours as well as overlaps: (2,4), (3,3), (5,6), (9,9) become (2,6),
        // (9,9). The maximum keeps the contained (3,3) from shortening (2,4). Comparing with the
        // last merged run alone is enough because the runs are sorted.
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

void selectRuns(QAbstractItemView* view, const RowRuns& runs)
{
    QItemSelectionModel* model = view->selectionModel();
    QAbstractItemModel* rows = view->model();
    if (!model || !rows)
        return;
    const int n = rows->rowCount();
    const int lastColumn = rows->columnCount() - 1;
    QItemSelection selection;
    selection.reserve(static_cast<qsizetype>(runs.size()));
    for (const auto& [first, last] : runs) {
        // Runs may reach past the current rows: with n = 5, (3,8) is cut to (3,4), and (6,8) is
        // dropped because 6 exceeds 4.
        const int top = std::max(first, 0);
        const int bottom = std::min(last, n - 1);
        if (top <= bottom && lastColumn >= 0)
            selection.append(QItemSelectionRange(rows->index(top, 0), rows->index(bottom, lastColumn)));
    }
    // Clearing first keeps Qt from comparing the old runs with the new ones pair by pair.
    model->clearSelection();
    if (!selection.isEmpty())
        model->select(selection, QItemSelectionModel::Select);
}

RowRuns runsOf(const std::vector<std::size_t>& positions)
{
    RowRuns runs;
    for (const std::size_t p : positions) {
        // Positions 3, 4, 5, 9 give (3,5), (9,9). A repeated position would start a second run for
        // the same row.
        const int row = static_cast<int>(p);
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    return runs;
}

RowRuns complementOf(const RowRuns& runs, int rows)
{
    RowRuns out;
    // The first row not yet accounted for; the runs must be sorted. With 10 rows, (2,3) and (6,7)
    // leave (0,1) and (4,5), and the tail adds (8,9).
    int next = 0;
    for (const auto& [first, last] : runs) {
        if (first > next)
            out.emplace_back(next, std::min(first, rows) - 1);
        next = std::max(next, last + 1);
        if (next >= rows)
            break;
    }
    if (next < rows)
        out.emplace_back(next, rows - 1);
    // With no rows at all, a run such as (5,6) makes the loop add (0,-1) before it stops; such
    // empty pairs go here.
    std::erase_if(out, [](const auto& r) { return r.first > r.second; });
    return out;
}

std::vector<std::size_t> selectedPositions(const QAbstractItemView* view)
{
    std::vector<std::size_t> out;
    for (const auto& [first, last] : selectedRuns(view))
        for (int row = first; row <= last; ++row)
            out.push_back(static_cast<std::size_t>(row));
    return out;
}

}  // namespace qm::app
