#include "app/screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <cstdint>
#include <iterator>
#include <mutex>

#include "app/blogger_connect.h"
#include "app/core_text.h"
#include "app/dialogs.h"
#include "app/pages/feeds_page.h"
#include "app/tfabout.h"
#include "app/tfget.h"
#include "app/tfhistory.h"
#include "app/tflog.h"
#include "app/tfmain.h"
#include "harvest/harvest_run.h"
#include "project/ledger.h"

namespace qm::app {

namespace {

// Handling one event can post another, such as a layout request followed by a repaint, so the
// queue is worked through several times before a grab.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Answers New's file dialog with one prepared name; boxes are not shown.
class OneFileDialogs : public Dialogs {
public:
    explicit OneFileDialogs(QString file) : file_(std::move(file)) {}
    // Ok is the answer whichever buttons were offered, so no message box can halt the run.
    Button message(QWidget*, Icon, const QString&, Buttons) override { return Ok; }
    std::optional<QString> openFile(QWidget*, const FileRequest&) override { return file_; }
    std::optional<QString> saveFile(QWidget*, const FileRequest&) override { return file_; }

private:
    QString file_;
};

// Posting History of a project with a few attempts, made in a folder of its own.
bool saveHistoryScreenshot(TFMain& main, const QDir& dir)
{
    QTemporaryDir place;
    if (!place.isValid())
        return false;
    OneFileDialogs answers(place.filePath(QStringLiteral("example.qup")));
    installDialogs(&answers);
    main.New1->trigger();
    installDialogs(nullptr);
    if (main.currentProject() < 0)
        return false;
    const std::string path = main.state().projectPath(static_cast<std::size_t>(main.currentProject()));
    const char* const outcomes[] = {kOutcomePosted, kOutcomeFailed, kOutcomePosted, kOutcomeUncertain, kOutcomeFault};
    const char* const messages[] = {"Post 4711 created", "HTTP 503 Service Unavailable", "Post 4712 created",
                                    "The connection was reset while the post was being sent",
                                    "The blog answered: 401 Unauthorized (check the user name and password)"};
    bool written = true;
    main.state().fileWrites().run([&] {
        for (int i = 0; i < 5; ++i) {
            LedgerRow row;
            row.time = "2026-12-15 10:0" + std::to_string(i) + ":00";
            row.url = "http://example.com/news/2026/12/page-" + std::to_string(i) + ".html";
            row.blog = "http://blog.example.com";
            row.service = "WordPress";
            row.interfaceName = "REST";
            row.outcome = outcomes[i];
            row.message = messages[i];
            if (row.outcome == kOutcomePosted)
                row.status = i == 0 ? "publish" : "draft";
            written = appendLedger(path, row).ok() && written;
        }
    });
    main.PostingHistory1->trigger();
    TFHistory* history = main.historyWindow();
    if (!history)
        return false;
    for (int i = 0; i < 200 && !history->loaded(); ++i) {
        QThread::msleep(10);
        settle();
    }
    settle();
    const bool saved = history->grab().save(dir.filePath(QStringLiteral("12-posting-history.png")));
    history->close();
    return written && saved;
}

}  // namespace

bool saveScreenshots(TFMain& main, const QString& folder)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    bool ok = true;
    main.showNormal();
    settle();
    static const char* const names[] = {"0-account-settings", "1-program-settings", "2-url-list",
                                        "3-exclude-url-list", "4-posting-add-on",   "11-feeds",
                                        "13-post-options"};
    // The feeds page with subscriptions as a refresh leaves them.
    const std::int64_t fetched = 1'797'328'800;  // a morning in December 2026
    const struct {
        const char* address;
        const char* status;
        const char* error;
    } feeds[] = {
        {"http://example.com/feed", kFeedStatusOk, ""},
        {"http://example.org/atom.xml", kFeedStatusNotModified, ""},
        {"http://example.net/news", kFeedStatusError, "the address is a web page, not a feed; try feeds discover"},
    };
    for (const auto& f : feeds) {
        FeedSubscription sub;
        sub.address = f.address;
        sub.status = f.status;
        sub.error = f.error;
        sub.lastFetch = fetched;
        sub.lastNewItem = fetched - 3600;
        main.TSFeeds->addRow(sub);
    }
    main.TSFeeds->FeedList->setCurrentItem(main.TSFeeds->FeedList->topLevelItem(2));
    for (int page = 0; page < static_cast<int>(std::size(names)); ++page) {
        main.PC->blockSignals(true);
        main.PC->setCurrentIndex(page);
        main.PC->blockSignals(false);
        main.pageContents(page)->setVisible(true);
        settle();
        ok = main.grab().save(dir.filePath(QString::fromLatin1(names[page]) + QStringLiteral(".png"))) && ok;
    }
    main.log().addLogLine(" Quillmere started");
    main.log().addLogLine(" Added url to blog queue: http://example.com/");
    main.Button8Click();
    settle();
    ok = main.logWindow()->grab().save(dir.filePath(QStringLiteral("5-log.png"))) && ok;
    // The harvest dialog as a run shows it.
    TFGet* get = main.getDialog();
    get->startRun(QStringLiteral("http://example.com/"));
    get->Label1->setText(CoreText::translate(crawlStage(5, 46)));
    get->Label2->setText(QStringLiteral("http://example.com/news/2026/12/a-page-with-a-long-address.html"));
    get->Label4->setText(QStringLiteral("46"));
    get->showLimits(main.state().settingsCopy().harvest);
    get->showProgress(5, 46);
    get->showExcluded(3);
    get->show();
    settle();
    ok = get->grab().save(dir.filePath(QStringLiteral("7-harvest.png"))) && ok;
    get->hide();
    main.aboutBox()->show();
    settle();
    ok = main.aboutBox()->grab().save(dir.filePath(QStringLiteral("6-about.png"))) && ok;
    main.aboutBox()->hide();
    // The hint a page shows while no project is selected, and the advanced settings.
    main.PC->setCurrentIndex(2);
    main.pageContents(2)->setVisible(main.currentProject() >= 0);
    settle();
    ok = main.grab().save(dir.filePath(QStringLiteral("8-no-project.png"))) && ok;
    if (auto* advanced = main.findChild<QDialog*>(QStringLiteral("FAdvanced"))) {
        advanced->show();
        settle();
        ok = advanced->grab().save(dir.filePath(QStringLiteral("9-advanced-settings.png"))) && ok;
        advanced->hide();
    }
    ok = saveHistoryScreenshot(main, dir) && ok;
    // The Blogger sign-in's wait, on a desktop where no browser opens.
    ProgramSettings settings = main.state().settingsCopy();
    settings.bloggerClientId = "screenshot";
    settings.endpoints.bloggerAuthUrl = "http://127.0.0.1:9/auth";
    ProjectSnapshot account;
    account.bid = 12;
    QTimer shoot;
    QObject::connect(&shoot, &QTimer::timeout, &main, [&] {
        auto* wait = main.findChild<QDialog*>(QStringLiteral("BloggerConnectWait"));
        if (!wait || !wait->isVisible() || wait->findChild<QLabel*>(QStringLiteral("BrowserStatus"))->isHidden())
            return;
        shoot.stop();
        settle();
        ok = wait->grab().save(dir.filePath(QStringLiteral("10-blogger-connect.png"))) && ok;
        wait->findChild<QPushButton*>(QStringLiteral("bCancel"))->click();
    });
    shoot.start(50);
    BloggerConnect::run(&main, settings, account, [](const QUrl&) { return false; });
    return ok;
}

}  // namespace qm::app
