#include "app/ledger_model.h"

#include <algorithm>

namespace qm::app {

namespace {

// A cell shows at most this much of a field (a server's message can be a whole error page);
// it also keeps a page's offsets within 32 bits.
constexpr std::size_t kMaxCell = 4096;

}  // namespace

LedgerPage::LedgerPage(const std::vector<LedgerRow>& rows)
{
    ids_.reserve(rows.size());
    ends_.reserve(rows.size() * kColumns);
    std::size_t bytes = 0;
    for (const auto& r : rows)
        bytes += r.time.size() + r.url.size() + r.service.size() + r.interfaceName.size() + r.outcome.size() +
                 r.message.size() + r.postId.size() + r.postUrl.size();
    text_.reserve(std::min(bytes, rows.size() * kColumns * kMaxCell));
    for (const auto& r : rows) {
        ids_.push_back(r.id);
        for (const std::string* field :
             {&r.time, &r.url, &r.service, &r.interfaceName, &r.outcome, &r.message, &r.postId, &r.postUrl}) {
            text_.append(*field, 0, kMaxCell);
            ends_.push_back(static_cast<std::uint32_t>(text_.size()));
        }
    }
}

LedgerModel::LedgerModel(QObject* parent) : QAbstractTableModel(parent) {}

void LedgerModel::clear()
{
    beginResetModel();
    pages_.clear();
    order_.clear();
    complete_ = false;
    endResetModel();
}

void LedgerModel::append(std::shared_ptr<const LedgerPage> page)
{
    if (!page || page->size() == 0)
        return;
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
    const std::string_view t = text(order_[static_cast<std::size_t>(index.row())], index.column());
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
    default: return {};
    }
}

void LedgerModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= LedgerPage::kColumns)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    if (complete_)
        applyOrder();
}

void LedgerModel::applyOrder()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const int column = sortColumn_;
    // Attempts in the order they were made: the time texts are local dates, so the ids decide.
    auto before = [this, column](Ref a, Ref b) {
        if (column == 0)
            return pages_[a.page]->id(a.row) < pages_[b.page]->id(b.row);
        return text(a, column) < text(b, column);
    };
    // Ties keep the attempts' order in both directions.
    std::sort(order_.begin(), order_.end(),
              [](Ref a, Ref b) { return a.page != b.page ? a.page < b.page : a.row < b.row; });
    if (sortOrder_ == Qt::AscendingOrder)
        std::stable_sort(order_.begin(), order_.end(), before);
    else
        std::stable_sort(order_.begin(), order_.end(), [&before](Ref a, Ref b) { return before(b, a); });
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace qm::app
