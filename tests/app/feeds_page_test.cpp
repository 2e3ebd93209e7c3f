// The Feeds page against the local feed site: add with discovery, refresh now off the main
// thread, remove, OPML out and in.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include "app/pages/feeds_page.h"
#include "app/tfmain.h"
#include "main_window_fixture.h"
#include "scripted_dialogs.h"

using qm::app::Dialogs;
using qm::app::TFMain;
using qm::test::ctl;
using qm::test::MainWindowPlace;
using qm::test::PeerProcess;
using qm::test::ScriptedDialogs;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

struct FeedsDesk {
    ScriptedDialogs dialogs;
    MainWindowPlace place;
    PeerProcess site;
    std::unique_ptr<TFMain> w;
    qm::app::FeedsPage* page = nullptr;

    bool start()
    {
        if (!site.startPython("peers/feed_peer.py"))
            return false;
        w = std::make_unique<TFMain>(place.options());
        dialogs.files.push_back(qs(place.dir.file("news.qup")));
        w->New1->trigger();
        dialogs.clear();
        page = w->TSFeeds;
        w->PC->setCurrentWidget(page);
        return w->currentProject() == 0;
    }
    QString at(const std::string& path) const { return qs(site.baseUrl() + path); }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < page->FeedList->topLevelItemCount(); ++r)
            out << page->FeedList->topLevelItem(r)->text(c);
        return out;
    }
    int urlRows() const { return ctl<QTableView>(*w, "List")->model()->rowCount(); }
    // Starts the page's work with `button` and waits for it while the window keeps serving
    // events; false when the work did not run in the background or did not end.
    bool runAndWait(QPushButton* button)
    {
        button->click();
        const bool started = page->busy() && !page->bFeedAdd->isEnabled();
        return QTest::qWaitFor([&] { return !page->busy(); }, 30000) && started;
    }
};

}  // namespace

class FeedsPageTest : public QObject {
    Q_OBJECT
private slots:
    void addWithDiscoveryRefreshRemoveAndOpml()
    {
        FeedsDesk d;
        QVERIFY(d.start());

        // A site's page: the feeds it names are offered.
        d.page->FeedAddress->setText(d.at("/page.html"));
        d.page->FeedUseContent->setChecked(true);
        d.dialogs.answers.push_back(Dialogs::Yes);
        QVERIFY(d.runAndWait(d.page->bFeedAdd));
        QCOMPARE(d.dialogs.shown.size(), std::size_t{1});
        QVERIFY(d.dialogs.shown[0].text.contains(QStringLiteral("is a web page, not a feed")));
        QCOMPARE(d.column(0), (QStringList{d.at("/rss.xml"), d.at("/feed.json")}));
        QCOMPARE(d.column(1), (QStringList{QStringLiteral("Not fetched yet"), QStringLiteral("Not fetched yet")}));
        QVERIFY(d.page->FeedAddress->text().isEmpty());

        // A feed itself is subscribed without a question.
        d.dialogs.clear();
        d.page->FeedAddress->setText(d.at("/atom.xml"));
        QVERIFY(d.runAndWait(d.page->bFeedAdd));
        QVERIFY(d.dialogs.shown.empty());
        QCOMPARE(d.column(0).size(), 3);

        // Refresh Now: the items reach the URL list the window shows.
        QVERIFY(d.runAndWait(d.page->bFeedRefresh));
        QCOMPARE(d.urlRows(), 9);
        QCOMPARE(d.column(1), (QStringList{QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("OK")}));
        QVERIFY(d.page->FeedProgress->text().startsWith(QStringLiteral("9 new address")));
        QVERIFY(d.dialogs.shown.empty());

        // Out to OPML, removed, and back in.
        const QString opml = qs(d.place.dir.file("feeds.opml"));
        d.dialogs.files.push_back(opml);
        d.page->bFeedExport->click();
        d.page->FeedList->selectAll();
        d.dialogs.answers.push_back(Dialogs::Yes);
        d.page->bFeedRemove->click();
        QCOMPARE(d.page->FeedList->topLevelItemCount(), 0);
        QCOMPARE(d.urlRows(), 9);
        d.dialogs.clear();
        d.dialogs.files.push_back(opml);
        d.page->bFeedImport->click();
        QCOMPARE(d.column(0).size(), 3);
        QCOMPARE(d.dialogs.shown.size(), std::size_t{1});
        QVERIFY(d.dialogs.shown[0].text.startsWith(QStringLiteral("3 new subscription")));
    }

    void badAddressesAndFailuresAreSaid()
    {
        FeedsDesk d;
        QVERIFY(d.start());
        for (const char* typed : {"javascript:alert(1)", "file:///etc/passwd", "not an address"}) {
            d.dialogs.clear();
            d.page->FeedAddress->setText(QString::fromLatin1(typed));
            d.page->bFeedAdd->click();
            QVERIFY(!d.page->busy());
            QCOMPARE(d.dialogs.shown.size(), std::size_t{1});
            QVERIFY2(d.dialogs.shown[0].text.contains(QStringLiteral("is not an http or https address")), typed);
        }
        // A page that names no feed: the common paths are offered, and No subscribes nothing.
        d.dialogs.clear();
        d.page->FeedAddress->setText(d.at("/bare.html"));
        QVERIFY(d.runAndWait(d.page->bFeedAdd));
        QCOMPARE(d.dialogs.shown.size(), std::size_t{1});
        QVERIFY(d.dialogs.shown[0].text.contains(d.at("/atom.xml")));
        QCOMPARE(d.page->FeedList->topLevelItemCount(), 0);
        // An address that cannot be had says why.
        d.dialogs.clear();
        d.page->FeedAddress->setText(d.at("/missing.xml"));
        QVERIFY(d.runAndWait(d.page->bFeedAdd));
        QCOMPARE(d.dialogs.shown.size(), std::size_t{1});
        QVERIFY(
            d.dialogs.shown[0].text.startsWith(QStringLiteral("No feed was found at %1:\n").arg(d.at("/missing.xml"))));
        QCOMPARE(d.page->FeedList->topLevelItemCount(), 0);
    }
};

QTEST_MAIN(FeedsPageTest)
#include "feeds_page_test.moc"
