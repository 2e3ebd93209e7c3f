/*
 * Shows the feed subscriptions of the current project and lets the user add, remove, refresh,
 * import and export them. The list is a view of the project file: after a change showPage reads
 * the file again and rebuilds the rows. Looking up and refreshing feeds needs the network, so both
 * go through runInBackground, which does the work on a thread and brings a closing step back to
 * the page's own thread. The visibility of FeedBusy serves as the busy state, and only one job has
 * a place in task_.
 */
#include "app/pages/feeds_page.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <ctime>

#include "app/core_text.h"
#include "app/dialogs.h"
#include "app/qtext.h"
#include "app/spin_edit.h"
#include "app/tfmain.h"
#include "common/timetext.h"
#include "harvest/feed_refresh.h"
#include "harvest/feeds.h"
#include "harvest/opml.h"
#include "posting/exclude_matcher.h"
#include "project/feed_store.h"
#include "project/project_commands.h"
#include "web/http_client.h"

namespace qm::app {

namespace {

// The order must match the header labels set in the constructor. addRow also loops from ColFeed to
// ColNewItem, so these two have to stay the first and the last.
enum Column { ColFeed, ColState, ColEvery, ColFetched, ColNewItem };

// Where a row keeps its feed's last error, shown below the list for the current row.
constexpr int kErrorRole = Qt::UserRole + 1;

// Any status not listed here, an empty one included, reads as not fetched yet.
QString stateText(const std::string& status)
{
    if (status == kFeedStatusOk)
        return FeedsPage::tr("OK");
    if (status == kFeedStatusNotModified)
        return FeedsPage::tr("Not modified");
    if (status == kFeedStatusWaiting)
        return FeedsPage::tr("Waiting");
    if (status == kFeedStatusError)
        return FeedsPage::tr("Error");
    return FeedsPage::tr("Not fetched yet");
}

// Zero stands for "never happened" and shows as a dash, not as the start of 1970.
QString timeText(std::int64_t when)
{
    return when == 0 ? QStringLiteral("-") : toQt(visitDateText(static_cast<std::time_t>(when)));
}

// Shared by import and export, which differ only in the title and in what they add afterwards. The
// suffix is for names typed without one.
Dialogs::FileRequest opmlRequest(const QString& title)
{
    Dialogs::FileRequest r;
    r.title = title;
    r.filters = {FeedsPage::tr("OPML files (*.opml *.xml)"), FeedsPage::tr("All files (*)")};
    r.defaultSuffix = QStringLiteral("opml");
    return r;
}

}  // namespace

// Sets up the controls and their connections only. The list stays empty until showPage is called,
// so nothing here depends on a project being open.
FeedsPage::FeedsPage(TFMain& main) : Page(main, "TSFeeds")
{
    FeedAddress = edit("FeedAddress");
    FeedAddress->setToolTip(tr("The address of a feed, or of a site whose feeds are looked up"));
    // The upper limit is one week in minutes: 7 * 24 * 60 = 10080.
    FeedInterval = new SpinEdit(kFeedMinIntervalMinutes, 7 * 24 * 60, kFeedDefaultIntervalMinutes, contents_);
    FeedInterval->setObjectName(QStringLiteral("FeedInterval"));
    FeedUseContent = new QCheckBox(tr("Post the item's own content instead of fetching its page"), contents_);
    FeedUseContent->setObjectName(QStringLiteral("FeedUseContent"));
    bFeedAdd = button("bFeedAdd", tr("Add"));
    bFeedRemove = button("bFeedRemove", tr("Remove"));
    bFeedRefresh = button("bFeedRefresh", tr("Refresh Now"));
    bFeedImport = button("bFeedImport", tr("Import OPML..."));
    bFeedExport = button("bFeedExport", tr("Export OPML..."));
    bFeedRemove->setToolTip(tr("Remove the selected subscriptions; their items stay in the URL list"));
    bFeedRefresh->setToolTip(tr("Fetch every feed of the project now, due or not"));

    FeedList = new QTreeWidget(contents_);
    FeedList->setObjectName(QStringLiteral("FeedList"));
    FeedList->setAccessibleName(tr("Feeds"));
    FeedList->setRootIsDecorated(false);
    FeedList->setUniformRowHeights(true);
    FeedList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FeedList->setHeaderLabels({tr("Feed"), tr("State"), tr("Every (min)"), tr("Last fetch"), tr("Last new item")});
    // The address takes the room the other columns leave; theirs are as wide as their texts.
    FeedList->header()->setStretchLastSection(false);
    FeedList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Overrides the mode set for all columns in the line above, so the two calls cannot change
    // places.
    FeedList->header()->setSectionResizeMode(ColFeed, QHeaderView::Stretch);
    FeedError = new QLabel(contents_);
    FeedError->setObjectName(QStringLiteral("FeedError"));
    FeedError->setWordWrap(true);
    FeedError->setTextInteractionFlags(Qt::TextSelectableByMouse);

    FeedProgress = new QLabel(contents_);
    FeedProgress->setObjectName(QStringLiteral("FeedProgress"));
    FeedBusy = new QProgressBar(contents_);
    FeedBusy->setObjectName(QStringLiteral("FeedBusy"));
    FeedBusy->setRange(0, 0);  // moving: how long it takes is not known
    FeedBusy->setMaximumWidth(120);
    // Hidden explicitly, since busy() takes a bar that is not hidden as a running job.
    FeedBusy->hide();

    auto* add = new QHBoxLayout;
    add->addWidget(label(tr("Feed or site:"), FeedAddress));
    add->addWidget(FeedAddress, 1);
    add->addWidget(label(tr("Refresh every (minutes):"), FeedInterval));
    add->addWidget(FeedInterval);
    add->addWidget(bFeedAdd);

    auto* side = new QVBoxLayout;
    side->setSpacing(4);
    side->addWidget(bFeedRemove);
    side->addWidget(bFeedRefresh);
    side->addSpacing(14);
    side->addWidget(bFeedImport);
    side->addWidget(bFeedExport);
    side->addStretch();
    for (QPushButton* b : {bFeedAdd, bFeedRemove, bFeedRefresh, bFeedImport, bFeedExport})
        b->setMinimumWidth(110);

    auto* listAndError = new QVBoxLayout;
    listAndError->addWidget(FeedList, 1);
    listAndError->addWidget(FeedError);
    auto* middle = new QHBoxLayout;
    middle->addLayout(listAndError, 1);
    middle->addLayout(side);

    auto* status = new QHBoxLayout;
    status->addWidget(FeedProgress, 1);
    status->addWidget(FeedBusy);

    auto* layout = new QVBoxLayout(contents_);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(add);
    layout->addWidget(FeedUseContent);
    layout->addLayout(middle, 1);
    layout->addLayout(status);

    setFocusOrder({FeedAddress, FeedInterval, bFeedAdd, FeedUseContent, FeedList, bFeedRemove, bFeedRefresh,
                   bFeedImport, bFeedExport});

    // current is null when the list is emptied, which clears the error text as well. The row's
    // error is read from its data and prefixed with the feed's address.
    connect(FeedList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        const QString error = current ? current->data(ColFeed, kErrorRole).toString() : QString();
        FeedError->setText(error.isEmpty() ? QString() : current->text(ColFeed) + QStringLiteral(": ") + error);
    });
    connect(bFeedAdd, &QPushButton::clicked, this, &FeedsPage::bFeedAddClick);
    connect(FeedAddress, &QLineEdit::returnPressed, this, &FeedsPage::bFeedAddClick);
    connect(bFeedRemove, &QPushButton::clicked, this, &FeedsPage::bFeedRemoveClick);
    connect(bFeedRefresh, &QPushButton::clicked, this, &FeedsPage::bFeedRefreshClick);
    connect(bFeedImport, &QPushButton::clicked, this, &FeedsPage::bFeedImportClick);
    connect(bFeedExport, &QPushButton::clicked, this, &FeedsPage::bFeedExportClick);
}

// task_ is a jthread, so destroying it also waits for the worker to return. Asking for the stop
// first keeps that wait short when the work heeds it.
FeedsPage::~FeedsPage()
{
    // A transfer in progress ends on the stop; its report to the page is dropped with the page.
    task_.request_stop();
}

// Uses isHidden and not isVisible, because a child of a page that is not on screen is never
// visible. This way a job still counts as running while the user looks at another page.
bool FeedsPage::busy() const { return !FeedBusy->isHidden(); }

void FeedsPage::showPage()
{
    // Cleared before the project is looked up, so without one, or with an unreadable file, no rows
    // of the previous project remain.
    FeedList->clear();
    FeedError->clear();
    const Blog* blog = main_.currentBlog();
    if (!blog)
        return;
    const auto feeds = readFeeds(blog->path);
    if (!feeds) {
        FeedError->setText(CoreText::translate(feeds.failure()));
        return;
    }
    for (const auto& f : *feeds)
        addRow(f);
    // The first feed that failed says why at once.
    for (int r = 0; r < FeedList->topLevelItemCount(); ++r)
        if (!FeedList->topLevelItem(r)->data(ColFeed, kErrorRole).toString().isEmpty()) {
            // NoUpdate makes the row current without selecting it. The error appears through
            // currentItemChanged, yet Remove still finds nothing selected that the user did not
            // pick.
            FeedList->setCurrentItem(FeedList->topLevelItem(r), ColFeed, QItemSelectionModel::NoUpdate);
            break;
        }
}

void FeedsPage::addRow(const FeedSubscription& f)
{
    // Giving the list as the parent appends the row at once, so no separate add call is needed and
    // the list owns it.
    auto* item = new QTreeWidgetItem(FeedList);
    item->setText(ColFeed, toQt(f.address));
    item->setText(ColState, stateText(f.status));
    item->setText(ColEvery, QString::number(f.intervalMinutes));
    item->setText(ColFetched, timeText(f.lastFetch));
    item->setText(ColNewItem, timeText(f.lastNewItem));
    // Removal takes the address from here and not from the visible text, so the display can change
    // without affecting it.
    item->setData(ColFeed, Qt::UserRole, toQt(f.address));
    const QString error = CoreText::translate(f.error);
    item->setData(ColFeed, kErrorRole, error);
    // Each cell's tooltip is the error if there is one, otherwise the full address, which may be
    // cut off in the column.
    for (int c = ColFeed; c <= ColNewItem; ++c)
        item->setToolTip(c, error.isEmpty() ? item->text(ColFeed) : error);
}

// The common gate for commands that write to the project: an empty path means do not go on. The
// read-only question comes last, so it is asked only for a project that exists.
std::string FeedsPage::writablePath()
{
    const int row = main_.currentProject();
    const Blog* blog = main_.currentBlog();
    if (row < 0 || !blog || main_.refuseReadOnly(row))
        return {};
    return blog->path;
}

void FeedsPage::setBusy(bool on)
{
    FeedBusy->setVisible(on);
    // Export stays enabled because it only reads the project. The casts give the list a single
    // element type, which the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(bFeedAdd), static_cast<QWidget*>(bFeedRefresh),
                       static_cast<QWidget*>(bFeedRemove), static_cast<QWidget*>(bFeedImport)})
        w->setEnabled(!on);
    // Clears the progress text, so a closing message has to be set after this call, as the refresh
    // does.
    if (!on)
        FeedProgress->clear();
}

// Splits a job in two: work runs on the thread and must not touch widgets, and the function it
// returns runs afterwards on the page's thread, where it may. Pass values the job needs by copy,
// since the caller has returned by then.
void FeedsPage::runInBackground(const QString& status, std::function<std::function<void()>(std::stop_token)> work)
{
    if (task_.joinable())
        task_.join();  // the one before has reported already
    FeedProgress->setText(status);
    setBusy(true);
    task_ = std::jthread([this, work = std::move(work)](std::stop_token stop) {
        std::function<void()> done;
        try {
            done = work(stop);
        } catch (const std::exception& e) {
            // The text is copied because the exception is gone once the handler ends, while the
            // error box opens later on the other thread. An exception leaving the thread function
            // would end the program.
            const std::string why = e.what();
            done = [this, why] { dialogs().ok(this, Dialogs::Icon::Error, CoreText::translate(why)); };
        }
        // Queued with the page as context, so the step runs in the page's thread and is discarded
        // if the page is destroyed first. The busy state ends before done runs, so the buttons
        // work again while its dialogs are open.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done)] {
                setBusy(false);
                // Work may return an empty function when it has nothing to report; calling one
                // would throw.
                if (done)
                    done();
            },
            Qt::QueuedConnection);
    });
}

void FeedsPage::subscribe(const std::string& path, const std::vector<std::string>& addresses)
{
    // Has three results for each address: a failure ends the loop, false means the project has the
    // feed already, and true means it was added. Feeds added before a failure stay. The interval
    // and the check box are read now, not when Add was pressed.
    for (const auto& a : addresses) {
        const auto added = addFeed(path, a, FeedInterval->value(), FeedUseContent->isChecked());
        if (!added) {
            dialogs().ok(this, Dialogs::Icon::Error, CoreText::translate(added.failure()));
            break;
        }
        if (!*added)
            dialogs().ok(this, Dialogs::Icon::Information, tr("The project is subscribed to %1 already.").arg(toQt(a)));
    }
    FeedAddress->clear();
    showPage();
}

void FeedsPage::bFeedAddClick()
{
    const std::string typed = toBytes(FeedAddress->text().trimmed());
    if (typed.empty())
        return;
    // Normalises the typed text first; an empty result is taken to mean that it is not a web
    // address, and no request is made.
    const std::string address = feedLinkAddress(typed, "");
    if (address.empty()) {
        dialogs().ok(this, Dialogs::Icon::Warning, tr("%1 is not an http or https address.").arg(toQt(typed)));
        return;
    }
    // Fixed before the search starts, so the feeds go to the project that was current when Add was
    // pressed, even if another one is selected meanwhile.
    const std::string path = writablePath();
    if (path.empty())
        return;
    runInBackground(tr("Looking for the feeds of %1...").arg(toQt(address)), [this, address,
                                                                              path](std::stop_token stop) {
        // The client is created on the worker and gets its proxy from a copy of the settings, so
        // changes made during the search do not affect it.
        HttpClient http;
        const ProgramSettings settings = main_.state().settingsCopy();
        http.setProxy(settings.proxy, settings.proxyport);
        auto found = discoverFeeds(http, address, stop);
        return std::function<void()>([this, address, path, found = std::move(found)] {
            if (!found) {
                dialogs().ok(this, Dialogs::Icon::Warning,
                             tr("No feed was found at %1:\n%2").arg(toQt(address), CoreText::translate(found.failure())));
                return;
            }
            // A successful search can still come back empty. It must be caught here, because
            // front() below needs at least one element.
            if (found->empty()) {
                dialogs().ok(this, Dialogs::Icon::Warning, tr("No feed was found at %1.").arg(toQt(address)));
                return;
            }
            // A single result equal to the requested address is the feed itself and is added
            // without asking. Two results, or one with a different address, mean a web page
            // pointed to them, so the user confirms the list first.
            if (found->size() > 1 || found->front() != address) {
                QStringList names;
                for (const auto& f : *found)
                    names << toQt(f);
                if (!dialogs().yes(this, tr("%1 is a web page, not a feed. Subscribe to the feeds it names?\n\n%2")
                                             .arg(toQt(address), names.join(QLatin1Char('\n')))))
                    return;
            }
            subscribe(path, *found);
        });
    });
}

void FeedsPage::bFeedRemoveClick()
{
    // Checked before writablePath, so pressing Remove with nothing selected does not raise the
    // read-only question.
    const auto selected = FeedList->selectedItems();
    if (selected.isEmpty())
        return;
    const std::string path = writablePath();
    if (path.empty())
        return;
    if (!dialogs().yes(this, tr("Remove the %n selected subscription(s)? Their items stay in the URL list.", nullptr,
                                static_cast<int>(selected.size()))))
        return;
    // The item pointers stay good during the loop because the list is rebuilt only after it. A
    // failure stops the loop; what was removed before stays removed, and the rebuilt list shows
    // that.
    for (const QTreeWidgetItem* item : selected) {
        const auto removed = removeFeed(path, toBytes(item->data(ColFeed, Qt::UserRole).toString()));
        if (!removed) {
            dialogs().ok(this, Dialogs::Icon::Error, CoreText::translate(removed.failure()));
            break;
        }
    }
    showPage();
}

void FeedsPage::bFeedRefreshClick()
{
    const std::string path = writablePath();
    if (path.empty() || FeedList->topLevelItemCount() == 0)
        return;
    const Blog* blog = main_.currentBlog();
    // Positions can shift while the refresh runs, so the project is remembered by its serial and
    // looked up again at the end. A non-empty path has already shown that there is a current
    // project.
    const ProjectSerial serial = main_.state().serialAt(static_cast<std::size_t>(main_.currentProject()));
    runInBackground(tr("Refreshing the feeds..."), [this, path, serial,
                                                    excludes = blog->excludeTexts](std::stop_token stop) {
        HttpClient http;
        const ProgramSettings settings = main_.state().settingsCopy();
        http.setProxy(settings.proxy, settings.proxyport);
        // The exclude list applies as the posting run applies it.
        const ExcludeMatcher matcher(excludes);
        FeedRefreshOptions options;
        // The button means all feeds now, so the interval of each feed is disregarded.
        options.onlyDue = false;
        // Refers to the local matcher, which is enough because refreshFeeds returns before the
        // matcher goes out of scope.
        options.excluded = [&matcher](std::string_view a) { return matcher.matches(a); };
        auto done =
            refreshFeeds(path, main_.state().fileWrites(), http, main_.log(), std::time(nullptr), options, stop);
        return std::function<void()>([this, serial, done = std::move(done)] {
            // If the project is gone by now, its lists are left alone. Otherwise they are reloaded
            // even after a failed refresh, and the failure is added to the outcome of the reload
            // so that both are shown together. The views are redrawn only if this project is still
            // the current one.
            if (const auto position = main_.state().positionOf(serial)) {
                Outcome out = reloadLists(main_.state(), *position);
                if (static_cast<int>(*position) == main_.currentProject())
                    main_.refreshLists(false, false);
                if (!done)
                    out.error(done.failure());
                main_.showOutcome(out);
            }
            showPage();
            // With 5 new addresses and 1 failure among 8 feeds this reads "5 new address(es) in
            // the URL list; 1 of 8 feeds failed." It stays until the next job, as showPage does
            // not touch it.
            if (done)
                FeedProgress->setText(tr("%n new address(es) in the URL list; %1 of %2 feeds failed.", nullptr,
                                         static_cast<int>(done->added))
                                          .arg(done->failed)
                                          .arg(done->feeds));
        });
    });
}

void FeedsPage::bFeedImportClick()
{
    const std::string path = writablePath();
    if (path.empty())
        return;
    auto request = opmlRequest(tr("Import Feeds"));
    request.readOnly = true;
    const auto file = dialogs().openFile(this, request);
    if (!file)
        return;
    QFile in(*file);
    if (!in.open(QIODevice::ReadOnly)) {
        dialogs().ok(this, Dialogs::Icon::Error, tr("%1 cannot be read.").arg(*file));
        return;
    }
    // Reads one byte more than the limit, so an oversized file arrives longer than allowed and not
    // trimmed to a size that looks acceptable. The view passed to readOpml points into this
    // buffer, which must outlive the call.
    const QByteArray text = in.read(static_cast<qint64>(kFeedMaxBytes) + 1);
    const auto addresses = readOpml(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!addresses) {
        dialogs().ok(this, Dialogs::Icon::Error,
                     tr("%1 is not an OPML file:\n%2").arg(*file, CoreText::translate(addresses.failure())));
        return;
    }
    // Imported feeds are added by address alone; the interval and check box on the page apply only
    // to feeds added by hand.
    const auto added = addFeeds(path, *addresses);
    if (!added) {
        dialogs().ok(this, Dialogs::Icon::Error, CoreText::translate(added.failure()));
        return;
    }
    showPage();
    dialogs().ok(this, Dialogs::Icon::Information,
                 tr("%n new subscription(s) imported.", nullptr, static_cast<int>(*added)));
}

// Does without writablePath since it changes nothing in the project, so a read-only one can be
// exported too. The feeds are read before the file is asked for, so a failure there costs the user
// no choice of name.
void FeedsPage::bFeedExportClick()
{
    const Blog* blog = main_.currentBlog();
    if (!blog)
        return;
    const auto feeds = readFeeds(blog->path);
    if (!feeds) {
        dialogs().ok(this, Dialogs::Icon::Error, CoreText::translate(feeds.failure()));
        return;
    }
    const auto file = dialogs().saveFile(this, opmlRequest(tr("Export Feeds")));
    if (!file)
        return;
    std::vector<std::string> addresses;
    for (const auto& f : *feeds)
        addresses.push_back(f.address);
    const std::string text = writeOpml(addresses, "Quillmere feeds");
    // QSaveFile writes to a temporary file and puts it in place only on commit. If opening,
    // writing in full or committing fails, a file already there keeps its contents.
    QSaveFile out(*file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !out.commit())
        dialogs().ok(this, Dialogs::Icon::Error, tr("%1 cannot be written.").arg(*file));
}

}  // namespace qm::app
