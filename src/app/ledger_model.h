#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "project/ledger.h"

namespace qm::app {

// A page of ledger rows packed into one buffer: a million attempts cost their bytes and a few
// offsets, not ten strings each.
// Every outcome the ledger stores, as the Outcome column shows it.
QStringList outcomeTexts();

class LedgerPage {
public:
    // time, address, service, interface, outcome, message, post id, post address, status
    static constexpr int kColumns = 9;
    static constexpr int kStatusColumn = 8;
    static constexpr int kOutcomeColumn = 4;
    static constexpr int kMessageColumn = 5;

    explicit LedgerPage(const std::vector<LedgerRow>& rows);
    std::size_t size() const { return ids_.size(); }
    std::int64_t id(std::size_t row) const { return ids_[row]; }
    std::string_view text(std::size_t row, int column) const
    {
        const std::size_t at = row * kColumns + static_cast<std::size_t>(column);
        return std::string_view(text_).substr(ends_[at] - length(at), length(at));
    }
    // The row's message by code, as the ledger stores it; empty for the many without one.
    std::string_view said(std::size_t row) const;

private:
    std::uint32_t length(std::size_t at) const { return ends_[at] - (at == 0 ? 0 : ends_[at - 1]); }
    std::string text_;
    std::vector<std::uint32_t> ends_;
    std::vector<std::int64_t> ids_;
    // Few rows carry one: (row, stored message), by row.
    std::vector<std::pair<std::uint32_t, std::string>> said_;
};

// The posting ledger of one project as a table: pages appended as they are read, rows shown in
// the order of a column (the attempts' order until one is chosen) through one index vector.
class LedgerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LedgerModel(QObject* parent);
    ~LedgerModel() override;

    void clear();
    // Appends rows read later than every row shown. Once every page is in, the chosen order
    // is applied (sorting on every page of a million rows would cost more than the reading).
    void append(std::shared_ptr<const LedgerPage> page);
    void setComplete();
    bool isComplete() const { return complete_; }
    std::size_t size() const { return order_.size(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Orders of this many rows or more are computed off the main thread (a million addresses take
    // seconds to sort); the rows keep their order until the new one is ready.
    void setBackgroundSortFrom(std::size_t rows) { backgroundFrom_ = rows; }
    bool isSorting() const { return sorting_; }
    void sort(int column, Qt::SortOrder order) override;

private:
    struct Ref {
        std::uint32_t page;
        std::uint32_t row;
    };
    using Pages = std::vector<std::shared_ptr<const LedgerPage>>;
    // The rows in the order of `column`; ties keep the attempts' order. Throws when `stop` is
    // requested meanwhile.
    static std::vector<Ref> ordered(const Pages& pages, std::vector<Ref> rows, int column, Qt::SortOrder order,
                                    std::stop_token stop);
    void applyOrder();
    void showOrder(std::vector<Ref> rows);

    Pages pages_;
    std::vector<Ref> order_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool complete_ = false;
    std::size_t backgroundFrom_ = 50000;
    bool sorting_ = false;
    std::uint64_t sortRequest_ = 0;  // tells a finished order of an older request apart
    std::jthread sorter_;
};

}  // namespace qm::app
