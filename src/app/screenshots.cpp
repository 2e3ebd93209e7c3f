#include "app/screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstdint>
#include <iterator>

#include "app/blogger_connect.h"
#include "app/pages/feeds_page.h"
#include "app/tfabout.h"
#include "app/tfget.h"
#include "app/tflog.h"
#include "app/tfmain.h"

namespace qm::app {

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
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
                                        "3-exclude-url-list", "4-posting-add-on",   "11-feeds"};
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
    get->Label1->setText(QStringLiteral("Getting URL (5/46):"));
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
