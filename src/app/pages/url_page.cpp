#include "app/pages/url_page.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/busy_scope.h"
#include "app/core_text.h"
#include "app/dialogs.h"
#include "app/mnemonics.h"
#include "app/qtext.h"
#include "app/tfget.h"
#include "app/tfmain.h"
#include "common/text.h"
#include "harvest/harvest_run.h"
#include "posting/preview.h"
#include "urls/url_lists.h"
#include "web/http_client.h"

namespace qm::app {

UrlPage::UrlPage(TFMain& main) : ListPage(main, "TS2", UrlListModel::Kind::Urls)
{
    urlAdd = edit("urlAdd");
    urlAdd->setPlaceholderText(QStringLiteral("http://"));
    bAdd = button("bAdd", tr("Add"));
    Button7 = button("Button7", tr("Add From URL"));
    Button11 = button("Button11", tr("Add From Single URL"));
    bAddFile = button("bAddFile", tr("Add From File"));
    Button3 = button("Button3", tr("Delete"));
    bPreview = button("bPreview", tr("Preview"));
    Button1 = button("Button1", tr("Select All"));
    Button4 = button("Button4", tr("Select None"));
    Button5 = button("Button5", tr("Invert Selection"));
    Button9 = button("Button9", tr("Select Visited"));
    bUndo = makeUndoButton("bUndo");
    // The address takes the free width; a visit date is shown whole.
    List = makeView("List", {60, 280, fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31 23:59:59  "))}, 1);
    List->setAccessibleName(tr("URL list"));
    urlAdd->setToolTip(tr("A web address: Add stores it; Add From URL and Add From Single URL collect the links "
                          "of its site or of this one page"));
    Button7->setToolTip(tr("Collect the addresses of the whole site, starting at this page"));
    Button11->setToolTip(tr("Add the links of this one page"));
    bAddFile->setToolTip(tr("Add the addresses of a text file, one a line"));
    Button3->setToolTip(tr("Delete the selected addresses (Undo brings them back)"));
    bUndo->setToolTip(tr("Bring back the addresses of the last Delete, with their visit dates"));
    bPreview->setToolTip(tr("Show the post the selected address would give, without publishing it"));
    Button5->setToolTip(tr("Select the addresses not selected, and only those"));
    Button9->setToolTip(tr("Select the addresses already posted (with a Last Visit date)"));
    List->horizontalHeader()->setSectionsClickable(true);

    auto* add = new QHBoxLayout;
    add->addWidget(label(tr("URL:"), urlAdd));
    add->addWidget(urlAdd, 1);
    add->addWidget(bAdd);
    add->addWidget(Button7);
    add->addWidget(Button11);

    auto* side = new QVBoxLayout;
    side->setSpacing(4);
    for (QPushButton* b : {bAddFile, Button3, bUndo, bPreview})
        side->addWidget(b);
    side->addSpacing(14);
    for (QPushButton* b : {Button1, Button4, Button5, Button9})
        side->addWidget(b);
    side->addStretch();
    for (QPushButton* b : {bAddFile, Button3, bUndo, bPreview, Button1, Button4, Button5, Button9})
        b->setMinimumWidth(110);

    auto* middle = new QHBoxLayout;
    middle->addWidget(List, 1);
    middle->addLayout(side);

    auto* layout = new QVBoxLayout(contents_);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(add);
    layout->addLayout(middle, 1);

    setFocusOrder({urlAdd, bAdd, Button7, Button11, List, bAddFile, Button3, bUndo, bPreview, Button1, Button4, Button5,
                   Button9});

    connect(bAdd, &QPushButton::clicked, this, &UrlPage::bAddClick);
    // Enter in the address box adds it.
    connect(urlAdd, &QLineEdit::returnPressed, this, &UrlPage::bAddClick);
    connect(Button7, &QPushButton::clicked, this, &UrlPage::Button7Click);
    connect(Button11, &QPushButton::clicked, this, &UrlPage::Button11Click);
    connect(bAddFile, &QPushButton::clicked, this, &UrlPage::bAddFileClick);
    connect(Button3, &QPushButton::clicked, this, &UrlPage::Button3Click);
    connect(bPreview, &QPushButton::clicked, this, &UrlPage::bPreviewClick);
    connect(Button1, &QPushButton::clicked, this, &UrlPage::selectAll);
    connect(Button4, &QPushButton::clicked, this, &UrlPage::selectNone);
    connect(Button5, &QPushButton::clicked, this, &UrlPage::invertSelection);
    connect(Button9, &QPushButton::clicked, this, &UrlPage::Button9Click);
    connect(List->horizontalHeader(), &QHeaderView::sectionClicked, this, &UrlPage::ListColumnClick);
    // Rows read anew are in the file's order again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // With sortColumn_ at -1 the next click on a header sorts afresh; left as it was, a click
        // on the same column would merely reverse rows that are no longer sorted.
        sortColumn_ = -1;
        List->horizontalHeader()->setSortIndicatorShown(false);
    });
    // The Delete key in the list deletes the selected entries, as the button does.
}

void UrlPage::bAddClick()
{
    const int row = main_.currentProject();
    const std::string text = toBytes(urlAdd->text());
    // Trimming here only tests for blank input; addUrl gets the text as typed.
    if (row < 0 || trim(text).empty() || main_.refuseReadOnly(row))
        return;
    const Outcome out = addUrl(main_.state(), static_cast<std::size_t>(row), text);
    // One row added means success; otherwise the text stays in the box to be corrected.
    if (out.rows == 1)
        urlAdd->clear();
    main_.refreshLists(false, false);  // Add rereads the lists itself
    main_.showOutcome(out);
}

void UrlPage::bAddFileClick()
{
    const int row = main_.currentProject();
    if (row < 0 || main_.refuseReadOnly(row))
        return;
    Dialogs::FileRequest request;
    request.title = tr("Add From File");
    request.filters = {tr("Text Files (*.txt)"), tr("All Files (*)")};
    request.defaultSuffix = QStringLiteral("txt");
    request.readOnly = true;
    const auto file = dialogs().openFile(&main_, request);
    if (!file)
        return;
    BusyScope busy(main_, tr("Adding URLs from %1...").arg(QFileInfo(*file).fileName()));
    // The file name goes over in the encoding the platform uses for paths, not as display text.
    const Outcome out =
        addUrlsFromFile(main_.state(), static_cast<std::size_t>(row), QFile::encodeName(*file).toStdString());
    main_.refreshLists(false, false);
    busy.end();
    main_.showOutcome(out);
}

void UrlPage::Button3Click()
{
    const int row = main_.currentProject();
    auto positions = std::make_shared<std::vector<std::size_t>>(selectedPositions(List));
    if (row < 0 || positions->empty() || main_.refuseReadOnly(row))
        return;
    auto taken = std::make_shared<DeletedRows>();
    changeLists(
        tr("Deleting URLs..."), 0, Rereads::Yes,
        [this, positions, taken](Blog& record) {
            return deleteUrlsIn(main_.state(), record, std::move(*positions), taken.get());
        },
        [this, taken](const Outcome&) {
            rememberDeleted(std::move(*taken));
            main_.refreshLists(true, false);
        });
}

void UrlPage::Button9Click()
{
    const Blog* blog = model_->source();
    const RowRuns runs = blog ? runsOf(selectVisited(*blog)) : RowRuns{};
    selectRuns(List, runs);
    // The first visited entry comes into view, however far down it is.
    if (!runs.empty())
        List->scrollTo(model_->index(runs.front().first, 0), QAbstractItemView::PositionAtTop);
}

void UrlPage::ListColumnClick(int column)
{
    Blog* blog = main_.currentBlog();
    if (!blog || model_->source() != blog)
        return;
    const QString caption = model_->headerData(column, Qt::Horizontal, Qt::UserRole).toString();
    const auto key = urlSortKeyOfCaption(toBytes(caption));
    if (!key)
        return;
    const auto shown = [this, column] {
        List->horizontalHeader()->setSortIndicator(column, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
        List->horizontalHeader()->setSortIndicatorShown(true);
        model_->repaintAll();
    };
    // Only the main thread touches the sequences, so no lock: the order is the view's own.
    if (column == sortColumn_) {
        reverseUrlList(*blog);
        descending_ = !descending_;
        shown();
        return;
    }
    // A sort of a long list takes its moment on a thread (changeLists); the rows keep their
    // order until the new one is in.
    changeLists(
        tr("Sorting URLs..."), 0, Rereads::No,
        [key = *key](Blog& record) {
            sortUrlList(record, key);
            return Outcome{};
        },
        [this, column, shown](const Outcome&) {
            sortColumn_ = column;
            descending_ = false;
            shown();
        });
}

void UrlPage::Button7Click()
{
    const int row = main_.currentProject();
    const std::string address = toBytes(urlAdd->text());
    if (row < 0 || trim(address).empty() || main_.refuseReadOnly(row))
        return;
    const std::string path = main_.state().projectPath(static_cast<std::size_t>(row));
    TFGet* get = main_.getDialog();

    // The harvest thread's news reaches the dialog through this relay, queued: a call still
    // pending when the run has ended dies with the relay instead of touching the next run.
    QObject relay;
    QPointer<TFGet> dialog(get);
    const auto onMain = [&relay](auto f) { QMetaObject::invokeMethod(&relay, std::move(f), Qt::QueuedConnection); };
    HarvestCallbacks callbacks;
    callbacks.stageMessage = [onMain, dialog](const Message& said) {
        onMain([dialog, said] {
            if (dialog)
                dialog->Label1->setText(CoreText::translate(said));
        });
    };
    callbacks.address = [onMain, dialog](std::string text) {
        onMain([dialog, text = std::move(text)] {
            if (dialog)
                dialog->Label2->setText(toQt(text));
        });
    };
    callbacks.count = [onMain, dialog](std::size_t n) {
        onMain([dialog, n] {
            if (dialog)
                dialog->Label4->setText(QString::number(n));
        });
    };
    callbacks.finished = [onMain, dialog] {
        onMain([dialog] {
            if (dialog)
                dialog->accept();
        });
    };

    callbacks.progress = [onMain, dialog](std::size_t page, std::size_t collected) {
        onMain([dialog, page, collected] {
            if (dialog)
                dialog->showProgress(page, collected);
        });
    };
    callbacks.excluded = [onMain, dialog](std::size_t n) {
        onMain([dialog, n] {
            if (dialog)
                dialog->showExcluded(n);
        });
    };

    HarvestOptions options;
    options.settings = main_.state().settings()->harvest.clamped();
    HarvestRun run(main_.log(), main_.state().fileWrites(), main_.harvestClient(), address, path, std::move(callbacks),
                   options);
    get->startRun(toQt(address));
    get->Label1->setText(CoreText::translate(Message(Code::GettingUrlStage)));
    get->showLimits(options.settings);
    try {
        run.start();
    } catch (const std::system_error& e) {
        // No thread, no run: say why and leave the list as it is.
        main_.log().addLogLine(kAddedUrlsFailed + std::string(e.what()));
        return;
    }
    // FormClose: however the dialog closes, the run ends before it hides, then the list shows
    // every row the run committed.
    get->run([this, &run] {
        run.cancel();
        main_.refreshLists(false, true);
        urlAdd->clear();
    });
}

void UrlPage::Button11Click()
{
    const int row = main_.currentProject();
    const std::string address = toBytes(urlAdd->text());
    if (row < 0 || trim(address).empty() || main_.refuseReadOnly(row))
        return;
    const std::string path = main_.state().projectPath(static_cast<std::size_t>(row));
    TFGet* get = main_.getDialog();

    // The fetch runs on a thread of its own behind the progress dialog, so the window keeps
    // painting and Cancel abandons a page that is slow to answer. The end reaches the dialog
    // through this relay, queued; a call still pending after a cancel dies with the relay.
    QObject relay;
    QPointer<TFGet> dialog(get);
    SinglePageLinks result;
    get->startRun(toQt(address));
    get->Label1->setText(CoreText::translate(Message(Code::GettingUrlStage)));
    const bool robots = main_.state().settingsCopy().harvest.robots;
    std::jthread fetch;
    try {
        fetch = std::jthread([this, &result, &relay, dialog, path, address, robots](std::stop_token stop) {
            result = storeSinglePageLinks(main_.log(), main_.state().fileWrites(), main_.harvestClient(), path, address,
                                          robots, stop);
            QMetaObject::invokeMethod(
                &relay,
                [dialog, rows = result.outcome.rows] {
                    if (!dialog)
                        return;
                    dialog->Label4->setText(QString::number(rows));
                    dialog->accept();
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        main_.log().addLogLine(kAddedUrlsFailed + std::string(e.what()));
        return;
    }
    bool cancelled = false;
    get->run([&] {
        fetch.request_stop();
        fetch.join();
        cancelled = result.outcome.detailCode == Code::RequestCancelled;
    });
    main_.refreshLists(false, true);
    // A cancelled fetch added nothing; the address stays for another try.
    if (!cancelled)
        urlAdd->clear();
    main_.showOutcome(result.outcome);
}

void UrlPage::bPreviewClick()
{
    const int row = main_.currentProject();
    const Blog* blog = model_->source();
    const std::vector<std::size_t> selected = selectedPositions(List);
    if (row < 0 || !blog || selected.empty() || selected.front() >= blog->urlTexts.size())
        return;
    const std::string address = blog->urlTexts[selected.front()];
    const ProgramSettings settings = main_.state().settingsCopy();
    const auto snapshot = main_.state().snapshotOf(static_cast<std::size_t>(row));
    if (!snapshot)
        return;
    BusyScope busy(main_, tr("Getting URL: ") + toQt(address));
    const auto post = previewPost(main_.harvestClient(), settings, *snapshot, address,
                                  static_cast<std::uint32_t>(std::time(nullptr)));
    busy.end();
    if (!post) {
        dialogs().ok(&main_, Dialogs::Icon::Error, tr("Preview failed:\n") + CoreText::translate(post.failure()));
        return;
    }

    // One read-only window, reused: what would be posted, nothing published or stamped.
    if (!FPreview) {
        auto* window = new QDialog(&main_);
        window->setObjectName(QStringLiteral("FPreview"));
        window->resize(640, 520);
        auto* layout = new QVBoxLayout(window);
        const std::pair<const char*, QString> parts[] = {{"PreviewTitle", tr("Title:")},
                                                         {"PreviewBody", tr("Body:")},
                                                         {"PreviewContent", tr("Content as sent:")},
                                                         {"PreviewNotes", tr("Notes:")}};
        for (const auto& [name, caption] : parts) {
            auto* text = new QPlainTextEdit(window);
            text->setObjectName(QString::fromLatin1(name));
            text->setReadOnly(true);
            auto* l = new QLabel(caption, window);
            l->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
            l->setBuddy(text);
            layout->addWidget(l);
            layout->addWidget(text, name == std::string("PreviewTitle") ? 0 : 1);
        }
        window->findChild<QPlainTextEdit*>(QStringLiteral("PreviewTitle"))->setMaximumHeight(48);
        assignMnemonics(window);
        FPreview = window;
    }
    FPreview->setWindowTitle(tr("Preview - %1").arg(toQt(address)));
    FPreview->findChild<QPlainTextEdit*>(QStringLiteral("PreviewTitle"))->setPlainText(toQt(post->title));
    FPreview->findChild<QPlainTextEdit*>(QStringLiteral("PreviewBody"))->setPlainText(toQt(post->body));
    FPreview->findChild<QPlainTextEdit*>(QStringLiteral("PreviewContent"))->setPlainText(toQt(post->content));
    QStringList notes;
    for (const std::string& n : post->notes)
        notes << toQt(n).trimmed();
    FPreview->findChild<QPlainTextEdit*>(QStringLiteral("PreviewNotes"))->setPlainText(notes.join(QLatin1Char('\n')));
    FPreview->show();
    FPreview->raise();
}

}  // namespace qm::app
