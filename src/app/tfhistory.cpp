#include "app/tfhistory.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "app/busy_scope.h"
#include "app/dialogs.h"
#include "app/ledger_model.h"
#include "app/qtext.h"
#include "app/tfmain.h"
#include "project/project_commands.h"
#include "urls/url_lists.h"

namespace qm::app {

namespace {

// Rows per page: each page takes the turn at the project files for a few milliseconds only.
constexpr std::size_t kPageRows = 20000;

constexpr int kMessageColumn = LedgerPage::kMessageColumn;

// Where the window's size is kept among the program settings.
constexpr const char* kWidthKey = "historyWidth";
constexpr const char* kHeightKey = "historyHeight";

}  // namespace

TFHistory::TFHistory(TFMain* mainWindow) : QWidget(mainWindow, Qt::Window), main_(mainWindow)
{
    setObjectName(QStringLiteral("TFHistory"));
    setWindowTitle(tr("Posting History"));
    auto* layout = new QVBoxLayout(this);

    model_ = new LedgerModel(this);
    Ledger = new QTableView(this);
    Ledger->setObjectName(QStringLiteral("Ledger"));
    Ledger->setAccessibleName(tr("Posting attempts"));
    Ledger->setModel(model_);
    Ledger->setSelectionBehavior(QAbstractItemView::SelectRows);
    Ledger->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Ledger->setWordWrap(false);
    Ledger->verticalHeader()->hide();
    // Fixed row heights and no sizing to contents: a million rows cost what a screenful does.
    Ledger->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Ledger->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The server's message is the longest text and the one read most: it takes the free width.
    Ledger->horizontalHeader()->setSectionResizeMode(kMessageColumn, QHeaderView::Stretch);
    Ledger->horizontalHeader()->setStretchLastSection(false);
    Ledger->setSortingEnabled(true);
    Ledger->sortByColumn(0, Qt::AscendingOrder);
    layout->addWidget(Ledger);

    auto* bottom = new QHBoxLayout;
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    bottom->addWidget(Status, 1);
    bRequeue = new QPushButton(tr("Requeue failed"), this);
    bRequeue->setObjectName(QStringLiteral("bRequeue"));
    bRequeue->setToolTip(tr("Marks the addresses whose last attempt failed as not visited, so they are posted again"));
    bottom->addWidget(bRequeue);
    bRequeueUncertain = new QPushButton(tr("Post uncertain again"), this);
    bRequeueUncertain->setObjectName(QStringLiteral("bRequeueUncertain"));
    bRequeueUncertain->setToolTip(
        tr("Posts again the addresses whose post may have reached the blog when the blog could not tell; "
           "check the blog first, or it may hold them twice"));
    bottom->addWidget(bRequeueUncertain);
    layout->addLayout(bottom);
    fitColumns();
    // The size the user left it at, else one that shows every column.
    const QFontMetrics fm(font());
    QSize size(std::max(860, fm.averageCharWidth() * 204), std::max(420, fm.height() * 24));
    SettingsStore& store = main_->settingsStore();
    if (const auto w = store.readInt(kWidthKey), h = store.readInt(kHeightKey); w && h && *w > 0 && *h > 0)
        size = QSize(*w, *h);
    resize(size.expandedTo(minimumSizeHint()));
    connect(bRequeue, &QPushButton::clicked, this, [this] { requeue(bRequeue, requeueFailedUrls); });
    connect(bRequeueUncertain, &QPushButton::clicked, this,
            [this] { requeue(bRequeueUncertain, requeueUncertainUrls); });
}

// The reader thread uses this object and posts calls to it, so it must have ended before the
// members go.
TFHistory::~TFHistory() { stopReading(); }

void TFHistory::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        close();
    else
        QWidget::keyPressEvent(event);
}

void TFHistory::hideEvent(QHideEvent* event)
{
    SettingsStore& store = main_->settingsStore();
    store.writeInt(kWidthKey, width());
    store.writeInt(kHeightKey, height());
    QWidget::hideEvent(event);
}

void TFHistory::fitColumns()
{
    const QFontMetrics fm(Ledger->font());
    const QFontMetrics header(Ledger->horizontalHeader()->font());
    // Room for the cell's margins, and in a header for the sort arrow.
    const int cellPad = fm.averageCharWidth() * 2;
    const int headerPad = header.height() + header.averageCharWidth() * 2;
    const int chars[] = {0, 30, 10, 8, 10, 0, 8, 16, 12};
    for (int column = 0; column < LedgerPage::kColumns; ++column) {
        if (column == kMessageColumn)
            continue;
        int width = column == 0 ? fm.horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + cellPad
                                : fm.averageCharWidth() * chars[column] + cellPad;
        if (column == LedgerPage::kOutcomeColumn)
            for (const QString& outcome : outcomeTexts())
                width = std::max(width, fm.horizontalAdvance(outcome) + cellPad);
        const QString caption = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        width = std::max(width, header.horizontalAdvance(caption) + headerPad);
        Ledger->setColumnWidth(column, width);
    }
}

bool TFHistory::loaded() const { return model_->isComplete() || failed_; }

// Keeps the project's serial rather than its position, because the position is looked up again
// when a requeue is asked for. The old reading ends before project_ changes.
void TFHistory::showFor(std::size_t position)
{
    stopReading();
    project_ = main_->state().serialAt(position);
    setWindowTitle(tr("Posting History - %1").arg(QFileInfo(toQt(main_->state().projectPath(position))).fileName()));
    startReading();
    show();
    raise();
    activateWindow();
}

void TFHistory::stopReading()
{
    // The join waits for the page being fetched. Calls that thread has already queued still run
    // afterwards and are told apart by their reading number.
    if (reader_.joinable()) {
        reader_.request_stop();
        reader_.join();
    }
}

void TFHistory::startReading()
{
    model_->clear();
    failed_ = false;
    Status->setText(tr("Reading the posting history..."));
    // Counted up on the main thread for each reading. The thread's copy travels with every call it
    // queues, and a call whose number is no longer the current one does nothing.
    const std::uint64_t reading = ++reading_;
    SharedState& state = main_->state();
    const ProjectSerial project = project_;
    reader_ = std::jthread([this, &state, project, reading](std::stop_token stop) {
        std::int64_t after = 0;
        while (!stop.stop_requested()) {
            auto rows = ledgerPageOf(state, project, after, kPageRows);
            if (!rows) {
                QMetaObject::invokeMethod(this, [this, reading, why = toQt(rows.error())] {
                    if (reading != reading_)
                        return;
                    failed_ = true;
                    Status->setText(tr("The posting history cannot be read: %1").arg(why));
                });
                return;
            }
            // A page that is not full ends the reading. With 45000 rows the pages hold 20000,
            // 20000 and 5000; with exactly 40000 a third, empty page is fetched, and that one
            // marks the model complete.
            const bool last = rows->size() < kPageRows;
            if (!rows->empty())
                after = rows->back().id;
            auto page = std::make_shared<const LedgerPage>(*rows);
            // This runs on the reader thread while the window belongs to the main thread, so the
            // call is queued there; the model and the label are touched only on that side.
            QMetaObject::invokeMethod(this, [this, reading, last, page = std::move(page)]() mutable {
                if (reading != reading_)
                    return;
                model_->append(std::move(page));
                if (last) {
                    model_->setComplete();
                    showCount();
                } else {
                    Status->setText(
                        tr("Reading the posting history... %n attempt(s)", nullptr, static_cast<int>(model_->size())));
                }
            });
            if (last)
                return;
        }
    });
}

void TFHistory::showCount()
{
    Status->setText(model_->size() == 0 ? tr("No posting attempts yet.")
                                        : tr("%n posting attempt(s)", nullptr, static_cast<int>(model_->size())));
}

void TFHistory::RequeueClick() { requeue(bRequeue, requeueFailedUrls); }

void TFHistory::requeue(QPushButton* button, Outcome (*how)(SharedState&, std::size_t))
{
    // The serial is turned into today's position, since the list may have changed while the window
    // stood open; no position means the project was closed.
    const auto position = main_->state().positionOf(project_);
    if (!position) {
        Status->setText(tr("The project is no longer loaded."));
        return;
    }
    // One transaction over the ledger and the list, like the other list edits.
    BusyScope busy(*main_, button->text());
    const Outcome out = how(main_->state(), *position);
    // The busy state ends before an outcome is shown, not at the end of the scope.
    busy.end();
    if (!out.errors.empty() || !out.ok) {
        main_->showOutcome(out);
        if (!out.detail.empty())
            Status->setText(toQt(out.detail));
        return;
    }
    Status->setText(tr("Requeued %n URL(s)", nullptr, static_cast<int>(out.rows)));
    // The main window's lists need a refresh only when they show the project that was just
    // requeued.
    if (main_->currentProject() == static_cast<int>(*position))
        main_->refreshLists(false, false);
}

// One window is made on first use and kept; a later call turns it to the project selected then.
void TFMain::PostingHistory1Click()
{
    const int row = currentProject();
    if (row < 0) {
        dialogs().ok(this, Dialogs::Icon::Information, tr("Select a project first."));
        return;
    }
    if (!FHistory)
        FHistory = std::make_unique<TFHistory>(this);
    FHistory->showFor(static_cast<std::size_t>(row));
}

}  // namespace qm::app
