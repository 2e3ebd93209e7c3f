#pragma once

#include <QWidget>
#include <cstdint>
#include <thread>

#include "project/outcome.h"
#include "project/shared_state.h"

class QLabel;
class QPushButton;
class QTableView;

class QHideEvent;
class QKeyEvent;

namespace qm::app {

class LedgerModel;
class TFMain;

// The posting history: one project's ledger as a sortable table, read a page at a time off the
// main thread, with "Requeue failed". The window stays with the project it was opened for.
class TFHistory : public QWidget {
    Q_OBJECT
public:
    explicit TFHistory(TFMain* mainWindow);
    ~TFHistory() override;

    QTableView* Ledger;
    QPushButton* bRequeue;
    QPushButton* bRequeueUncertain;
    QLabel* Status;
    LedgerModel* model() const { return model_; }

    // Shows the ledger of the project at `position` of the loaded-projects list, read anew.
    void showFor(std::size_t position);
    // True once every row of the ledger is in the table (or reading it failed).
    bool loaded() const;

    void RequeueClick();
    void requeue(QPushButton* button, Outcome (*how)(SharedState&, std::size_t));

protected:
    // Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;
    // The window's size is kept for the next time it opens, in this run and the next.
    void hideEvent(QHideEvent* event) override;

private:
    void startReading();
    void stopReading();
    void showCount();
    // Columns wide enough for their headers and for a whole time and a useful part of the message.
    void fitColumns();

    TFMain* main_;
    LedgerModel* model_;
    ProjectSerial project_ = 0;
    // Pages of an earlier reading still queued to the main thread are told apart by this.
    std::uint64_t reading_ = 0;
    bool failed_ = false;
    std::jthread reader_;
};

}  // namespace qm::app
