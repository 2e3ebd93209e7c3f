#pragma once

#include <QAbstractTableModel>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "project/ledger.h"

namespace qm::app {

// A page of ledger rows packed into one buffer: a million attempts cost their bytes and a few
// offsets, not ten strings each.
class LedgerPage {
public:
    static constexpr int kColumns = 8;  // time, address, service, interface, outcome, message, post id, post address

    explicit LedgerPage(const std::vector<LedgerRow>& rows);
    std::size_t size() const { return ids_.size(); }
    std::int64_t id(std::size_t row) const { return ids_[row]; }
    std::string_view text(std::size_t row, int column) const
    {
        const std::size_t at = row * kColumns + static_cast<std::size_t>(column);
        return std::string_view(text_).substr(ends_[at] - length(at), length(at));
    }

private:
    std::uint32_t length(std::size_t at) const { return ends_[at] - (at == 0 ? 0 : ends_[at - 1]); }
    std::string text_;
    std::vector<std::uint32_t> ends_;
    std::vector<std::int64_t> ids_;
};

// The posting ledger of one project as a table: pages appended as they are read, rows shown in
// the order of a column (the attempts' order until one is chosen) through one index vector.
class LedgerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LedgerModel(QObject* parent);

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
    void sort(int column, Qt::SortOrder order) override;

private:
    struct Ref {
        std::uint32_t page;
        std::uint32_t row;
    };
    std::string_view text(Ref r, int column) const { return pages_[r.page]->text(r.row, column); }
    void applyOrder();

    std::vector<std::shared_ptr<const LedgerPage>> pages_;
    std::vector<Ref> order_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool complete_ = false;
};

}  // namespace qm::app
