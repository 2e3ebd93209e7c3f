#include "app/ledger_model.h"

#include <QCoreApplication>
#include <algorithm>

#include "app/core_text.h"
#include "project/ledger.h"

namespace qm::app {

namespace {

constexpr int kOutcomeColumn = LedgerPage::kOutcomeColumn;

constexpr std::pair<const char*, const char*> kOutcomes[] = {
    {kOutcomePosted, QT_TRANSLATE_NOOP("LedgerModel", "posted")},
    {kOutcomeFailed, QT_TRANSLATE_NOOP("LedgerModel", "failed")},
    {kOutcomeFault, QT_TRANSLATE_NOOP("LedgerModel", "fault")},
    {kOutcomeUncertain, QT_TRANSLATE_NOOP("LedgerModel", "uncertain")},
    {kOutcomeSkipped, QT_TRANSLATE_NOOP("LedgerModel", "skipped")},
};

// The messages Quillmere itself writes into the ledger (a server's own stay as they came).
constexpr std::pair<const char*, const char*> kMessages[] = {
    {kNotIndexedReason, QT_TRANSLATE_NOOP("LedgerModel", "the page asks not to be indexed")},
};

// The outcomes the ledger stores, in the user's language; another value shows as stored.
QString outcomeText(std::string_view stored)
{
    for (const auto& [value, text] : kOutcomes)
        if (stored == value)
            return QCoreApplication::translate("LedgerModel", text);
    return QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
}

// How a post landed, in the user's language; a value of a later version shows as stored.
constexpr std::pair<const char*, const char*> kStatuses[] = {
    {"publish", QT_TRANSLATE_NOOP("LedgerModel", "published")},
    {"draft", QT_TRANSLATE_NOOP("LedgerModel", "draft")},
    {"pending", QT_TRANSLATE_NOOP("LedgerModel", "pending review")},
};

// A cell shows at most this much of a field (a server's message can be a whole error page);
// it also keeps a page's offsets within 32 bits.
constexpr std::size_t kMaxCell = 4096;

}  // namespace

// Gives the texts in the table's order, in the same wording the outcome column shows.
QStringList outcomeTexts()
{
    QStringList out;
    for (const auto& [value, text] : kOutcomes)
        out << QCoreApplication::translate("LedgerModel", text);
    return out;
}

LedgerPage::LedgerPage(const std::vector<LedgerRow>& rows)
{
    ids_.reserve(rows.size());
    ends_.reserve(rows.size() * kColumns);
    std::size_t bytes = 0;
    for (const auto& r : rows)
        bytes += r.time.size() + r.url.size() + r.service.size() + r.interfaceName.size() + r.outcome.size() +
                 r.message.size() + r.postId.size() + r.postUrl.size() + r.status.size();
    text_.reserve(std::min(bytes, rows.size() * kColumns * kMaxCell));
    for (const auto& r : rows) {
        if (!r.said.empty())
            said_.emplace_back(static_cast<std::uint32_t>(ids_.size()), r.said);
        ids_.push_back(r.id);
        for (const std::string* field :
             {&r.time, &r.url, &r.service, &r.interfaceName, &r.outcome, &r.message, &r.postId, &r.postUrl, &r.status}) {
            text_.append(*field, 0, kMaxCell);
            ends_.push_back(static_cast<std::uint32_t>(text_.size()));
        }
    }
}

std::string_view LedgerPage::said(std::size_t row) const
{
    const auto at = std::lower_bound(said_.begin(), said_.end(), row,
                                     [](const auto& entry, std::size_t r) { return entry.first < r; });
    return at != said_.end() && at->first == row ? std::string_view(at->second) : std::string_view();
}

LedgerModel::LedgerModel(QObject* parent) : QAbstractTableModel(parent) {}

// The chosen sort column stays, so the next rows are sorted the same way once they are complete.
void LedgerModel::clear()
{
    beginResetModel();
    pages_.clear();
    order_.clear();
    complete_ = false;
    ++sortRequest_;  // an order on its way is for rows no longer shown
    sorting_ = false;
    endResetModel();
}

void LedgerModel::append(std::shared_ptr<const LedgerPage> page)
{
    // An empty page would announce a row range whose last row lies before its first.
    if (!page || page->size() == 0)
        return;
    // New rows go to the end whatever the sort order is: with 500 rows shown, a page of 200
    // becomes rows 500 to 699.
    const int first = static_cast<int>(order_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(page->size()) - 1);
    const auto p = static_cast<std::uint32_t>(pages_.size());
    for (std::uint32_t r = 0; r < page->size(); ++r)
        order_.push_back({p, r});
    pages_.push_back(std::move(page));
    endInsertRows();
}

void LedgerModel::setComplete()
{
    complete_ = true;
    if (sortColumn_ >= 0)
        applyOrder();
}

int LedgerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int LedgerModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : LedgerPage::kColumns; }

QVariant LedgerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(order_.size()))
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const Ref r = order_[static_cast<std::size_t>(index.row())];
    const std::string_view t = pages_[r.page]->text(r.row, index.column());
    if (index.column() == kOutcomeColumn)
        return outcomeText(t);
    if (index.column() == LedgerPage::kMessageColumn) {
        for (const auto& [value, text] : kMessages)
            if (t == value)
                return QCoreApplication::translate("LedgerModel", text);
        // Worded by the program: translated by its codes. A message stored by another version
        // whose wording changed shows as it was stored.
        if (const auto said = messageFromStored(pages_[r.page]->said(r.row)))
            return CoreText::translate(*said);
        return CoreText::translate(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    }
    if (index.column() == LedgerPage::kStatusColumn)
        for (const auto& [value, text] : kStatuses)
            if (t == value)
                return QCoreApplication::translate("LedgerModel", text);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

QVariant LedgerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0: return tr("Time");
    case 1: return tr("Address");
    case 2: return tr("Service");
    case 3: return tr("Interface");
    case 4: return tr("Outcome");
    case 5: return tr("Message");
    case 6: return tr("Post ID");
    case 7: return tr("Post Address");
    case 8: return tr("Status");
    default: return {};
    }
}

void LedgerModel::sort(int column, Qt::SortOrder order)
{
    // A column outside the table, such as -1, leaves the present order alone.
    if (column < 0 || column >= LedgerPage::kColumns)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    if (complete_)
        applyOrder();
}

namespace {

// Thrown by the comparison to leave std::stable_sort early, which offers no other way out. It is
// caught inside the worker, since an exception leaving a thread ends the program.
struct SortStopped {};

}  // namespace

// Works on its arguments alone, so it can run on the worker while the model changes.
std::vector<LedgerModel::Ref> LedgerModel::ordered(const Pages& pages, std::vector<Ref> rows, int column,
                                                   Qt::SortOrder order, std::stop_token stop)
{
    std::size_t steps = 0;
    // Attempts in the order they were made: the time texts are local dates, so the ids decide.
    auto before = [&](Ref a, Ref b) {
        // Looks at the stop token once in 65536 comparisons, to keep its cost out of the sort.
        if ((++steps & 0xffff) == 0 && stop.stop_requested())
            throw SortStopped{};
        if (column == 0)
            return pages[a.page]->id(a.row) < pages[b.page]->id(b.row);
        // Compares the stored bytes, so outcomes sort by their stored value and not by the
        // translated text shown.
        return pages[a.page]->text(a.row, column) < pages[b.page]->text(b.row, column);
    };
    // Ties keep the attempts' order in both directions.
    std::sort(rows.begin(), rows.end(),
              [](Ref a, Ref b) { return a.page != b.page ? a.page < b.page : a.row < b.row; });
    // Descending swaps the operands instead of reversing the result, which would reverse ties too.
    // Attempts 1 posted, 2 failed, 3 posted come out as 1, 3, 2; reversing the ascending 2, 1, 3
    // would give 3, 1, 2.
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), before);
    else
        std::stable_sort(rows.begin(), rows.end(), [&before](Ref a, Ref b) { return before(b, a); });
    return rows;
}

LedgerModel::~LedgerModel()
{
    // The worker names this object as the target of its queued call, so it has to end first.
    if (sorter_.joinable()) {
        sorter_.request_stop();
        sorter_.join();
    }
}

void LedgerModel::applyOrder()
{
    // Stopping cannot take back a result that is already queued; the new number makes that one out
    // of date.
    const std::uint64_t request = ++sortRequest_;
    if (sorter_.joinable()) {
        sorter_.request_stop();
        sorter_.join();
    }
    sorting_ = false;
    if (order_.size() < backgroundFrom_) {
        // The default stop token never asks to stop, so SortStopped cannot be thrown here.
        showOrder(ordered(pages_, order_, sortColumn_, sortOrder_, {}));
        return;
    }
    sorting_ = true;
    // Copying the page list copies shared pointers, not text, and keeps the pages alive if clear()
    // drops them meanwhile.
    sorter_ = std::jthread([this, request, pages = pages_, rows = order_, column = sortColumn_,
                            order = sortOrder_](std::stop_token stop) mutable {
        try {
            auto result = ordered(pages, std::move(rows), column, order, stop);
            // Queued to the model's own thread, where the request number is compared and the order
            // replaced.
            QMetaObject::invokeMethod(this, [this, request, result = std::move(result)]() mutable {
                if (request != sortRequest_)
                    return;
                sorting_ = false;
                showOrder(std::move(result));
            });
        } catch (const SortStopped&) {
        }
    });
}

void LedgerModel::showOrder(std::vector<Ref> rows)
{
    // append() does not change the request number, so this test is what catches an order made
    // before more rows came.
    if (rows.size() != order_.size())
        return;  // rows came or went meanwhile: the next order covers them
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection and the current row follow their rows to the new places.
    const QModelIndexList kept = persistentIndexList();
    if (!kept.isEmpty()) {
        // The inverse of the new order: from page and row to the new place. If the new order takes
        // rows 2, 0, 1 of page 0, placeOf[0] is 1, 2, 0, so a selected row 0 moves to place 1.
        std::vector<std::vector<int>> placeOf(pages_.size());
        for (std::size_t p = 0; p < pages_.size(); ++p)
            placeOf[p].resize(pages_[p]->size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            placeOf[rows[i].page][rows[i].row] = static_cast<int>(i);
        QModelIndexList moved;
        moved.reserve(kept.size());
        for (const QModelIndex& k : kept) {
            // order_ must still be the old order here, because the kept indexes count by it; it is
            // replaced only afterwards.
            const Ref r = order_[static_cast<std::size_t>(k.row())];
            moved.append(index(placeOf[r.page][r.row], k.column()));
        }
        changePersistentIndexList(kept, moved);
    }
    order_ = std::move(rows);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace qm::app
