#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <mutex>

#include "app/language.h"
#include "app/spin_edit.h"
#include "app/tfhistory.h"
#include "app/tflog.h"
#include "app/tfmain.h"
#include "app/url_list_model.h"
#include "main_window_fixture.h"
#include "project/journal.h"
#include "project/project_file.h"
#include "scripted_dialogs.h"

using qm::app::TFMain;
using qm::test::MainWindowPlace;
using qm::test::PeerProcess;
using qm::test::ScriptedDialogs;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

qm::app::TFMainOptions quickOptions(const MainWindowPlace& place)
{
    qm::app::TFMainOptions o = place.options();
    qm::Worker::Timing t;
    t.idlePoll = std::chrono::milliseconds(20);
    t.afterPage = std::chrono::milliseconds(20);
    t.pingWaitUnit = std::chrono::milliseconds(1);
    o.workerTiming = t;
    return o;
}

// A main window with one WordPress project whose blog and pages are a loopback peer.
struct PostingDesk {
    ScriptedDialogs dialogs;
    MainWindowPlace place;
    PeerProcess peer;
    std::unique_ptr<TFMain> w;

    bool start(const std::vector<std::string>& rules, int perRun)
    {
        std::filesystem::create_directories(place.dir.file("site"));
        for (int i = 1; i <= 3; ++i)
            qm::test::writeFile(place.dir.file("site/page" + std::to_string(i) + ".html"),
                                "<html><head><title>Page " + std::to_string(i) +
                                    "</title><meta name=\"description\" content=\"About page " + std::to_string(i) +
                                    "\"></head><body>Text</body></html>");
        std::vector<std::string> args = {"--static", place.dir.file("site")};
        for (const std::string& r : rules)
            args.insert(args.end(), {"--rule", r});
        args.push_back(place.dir.file("peer.log"));
        if (!peer.startPython("peers/xmlrpc_peer.py", args))
            return false;

        w = std::make_unique<TFMain>(quickOptions(place));
        {
            w->state().changeSettings([&](qm::ProgramSettings& ps) {
                ps.perRun = perRun;
                ps.perRun2 = perRun;
            });
            w->state().setPingList({});
        }
        dialogs.files.push_back(qs(place.dir.file("blog.qup")));
        w->New1->trigger();
        qm::test::ctl<QCheckBox>(w, "c2")->setChecked(true);
        qm::test::ctl<QLineEdit>(w, "wURL")->setText(qs(peer.baseUrl()));
        qm::test::ctl<QLineEdit>(w, "wUser")->setText(QStringLiteral("writer"));
        qm::test::ctl<QLineEdit>(w, "wPass")->setText(QStringLiteral("secret"));
        qm::test::click(w, "bOk");
        for (int i = 1; i <= 3; ++i) {
            qm::test::ctl<QLineEdit>(w, "urlAdd")->setText(qs(page(i)));
            qm::test::click(w, "bAdd");
        }
        w->BV->topLevelItem(0)->setCheckState(0, Qt::Checked);
        return qm::test::ctl<QTableView>(w, "List")->model()->rowCount() == 3;
    }
    std::string page(int i) const { return peer.baseUrl() + "/page" + std::to_string(i) + ".html"; }
    QString logText() const { return w->logWindow()->Log->toPlainText(); }
    QString posted(int i) const
    {
        return QStringLiteral(" Posted message to WordPress blog for page (") + qs(page(i)) + QStringLiteral(")");
    }
    // Every address stamped in the file has a delivery record that says where it is.
    bool nothingLost() const
    {
        qm::Blog stored;
        stored.path = place.dir.file("blog.qup");
        if (!qm::readProjectLists(stored).ok)
            return false;
        const auto records = qm::readJournal(stored.path, "");
        if (!records.ok())
            return false;
        for (std::size_t i = 0; i < stored.urlTexts.size(); ++i) {
            if (stored.urlDates[i].empty())
                continue;
            const bool listed = std::any_of(records->begin(), records->end(), [&](const qm::DeliveryRecord& r) {
                return r.url == stored.urlTexts[i] && r.stamp == stored.urlDates[i];
            });
            if (!listed) {
                qWarning("%s is stamped without a delivery record", stored.urlTexts[i].c_str());
                return false;
            }
        }
        return true;
    }
    int peerRequests(const std::string& what) const
    {
        const std::string log = std::filesystem::exists(place.dir.file("peer.log"))
                                    ? qm::test::readFile(place.dir.file("peer.log"))
                                    : std::string();
        int n = 0;
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    }
};

}  // namespace

class PostingRunTest : public QObject {
    Q_OBJECT
private slots:
    void startQueuesStampsAndPostsAndStopKeepsPosting()
    {
        PostingDesk d;
        QVERIFY(d.start({}, 2));
        QVERIFY(!d.w->Timer->isActive());
        QCOMPARE(d.w->SBarRun->text(), QStringLiteral("Posting: stopped"));
        QVERIFY(qm::test::ctl<QPushButton>(d.w, "Button6")->isEnabled());
        QVERIFY(!qm::test::ctl<QPushButton>(d.w, "Button10")->isEnabled());

        qm::test::click(d.w, "Button6");
        QVERIFY(d.w->Timer->isActive());
        QVERIFY(!qm::test::ctl<QPushButton>(d.w, "Button6")->isEnabled());
        QVERIFY(qm::test::ctl<QPushButton>(d.w, "Button10")->isEnabled());
        QVERIFY(
            QRegularExpression(QStringLiteral("^Posting: running \u2014 next run at \\d\\d:\\d\\d \u2014 \\d+ queued$"))
                .match(d.w->SBarRun->text())
                .hasMatch());
        // Start's run logs its wait; Start writes none of its own.
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Waiting for ")));
        QCOMPARE(d.logText().count(QStringLiteral(" Waiting for ")), 1);
        const int minutes = d.w->Timer->interval() / 60000;
        QCOMPARE(d.w->Timer->interval() % 60000, 0);
        QVERIFY(minutes >= 15 && minutes <= 30);
        // Queued and stamped at once: the view shows the visit dates, the file has them.
        const QAbstractItemModel* m = qm::test::ctl<QTableView>(d.w, "List")->model();
        QVERIFY(!m->index(0, 2).data().toString().isEmpty());
        QVERIFY(!m->index(1, 2).data().toString().isEmpty());
        QVERIFY(m->index(2, 2).data().toString().isEmpty());
        qm::Blog stored;
        stored.path = d.place.dir.file("blog.qup");
        QVERIFY(qm::readProjectLists(stored).ok);
        QCOMPARE(
            std::count_if(stored.urlDates.begin(), stored.urlDates.end(), [](const auto& s) { return !s.empty(); }), 2);

        // Stop switches the timer off, lets the post in flight finish, and puts back on the list
        // what was queued and not yet posted: each taken address is posted or unvisited again.
        qm::test::click(d.w, "Button10");
        QVERIFY(!d.w->Timer->isActive());
        QCOMPARE(d.w->SBarRun->text(), QStringLiteral("Posting: stopped"));
        QVERIFY(qm::test::ctl<QPushButton>(d.w, "Button6")->isEnabled());
        QVERIFY(d.nothingLost());
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Sending stopped")));
        const QString log = d.logText();
        QVERIFY(log.contains(QStringLiteral(" Added url to blog queue: ") + qs(d.page(1))));
        QVERIFY(log.contains(QStringLiteral(" Added url to blog queue: ") + qs(d.page(2))));
        QVERIFY(log.contains(QStringLiteral(" Waiting for %1 minutes").arg(minutes)));
        QVERIFY(log.contains(QStringLiteral(" Sending stopped")));
        QVERIFY(!log.contains(QStringLiteral("secret")));
        QVERIFY(d.peerRequests("\"rpc\": \"blogger.newPost\"") <= 2);
        QVERIFY(!d.logText().contains(d.posted(3)));

        // New wait limits draw a new wait without switching the timer on.
        qm::test::ctl<qm::app::SpinEdit>(d.w, "bWait")->setValue(100);
        qm::test::ctl<qm::app::SpinEdit>(d.w, "bWait2")->setValue(100);
        qm::test::click(d.w, "Button2");
        QCOMPARE(d.w->Timer->interval(), 100 * 60000);
        QVERIFY(!d.w->Timer->isActive());
    }

    void closingWhileTheWorkerPostsAsksAndEndsWithinMoments()
    {
        PostingDesk d;
        QVERIFY(d.start({"blogger.newPost=stall"}, 2));
        qm::test::click(d.w, "Button6");
        // The worker is inside the post once the peer has the request.
        QTRY_VERIFY_WITH_TIMEOUT(d.peerRequests("\"rpc\": \"blogger.newPost\"") == 1, 20000);
        // No: the window stays and the run goes on.
        d.w->show();
        QVERIFY(!d.w->close());
        QCOMPARE(d.dialogs.texts().last(), QStringLiteral("A posting run is in progress. Quit anyway?"));
        QVERIFY(d.w->Timer->isActive());
        // Yes: the stalled post is abandoned after a moment; nothing taken is lost.
        d.dialogs.answers.push_back(qm::app::Dialogs::Yes);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(d.w->close());
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(d.nothingLost());
        // The post in flight may have reached the blog: it is listed as uncertain, not lost.
        QTRY_VERIFY(d.logText().contains(QStringLiteral("may have reached the blog")));
        d.w.reset();
    }

    void closingAProjectMidRunPutsItsQueueBack()
    {
        PostingDesk d;
        QVERIFY(d.start({"blogger.newPost=stall"}, 3));
        qm::test::click(d.w, "Button6");
        QTRY_VERIFY_WITH_TIMEOUT(d.peerRequests("\"rpc\": \"blogger.newPost\"") == 1, 20000);
        d.w->Close1->trigger();
        QTRY_VERIFY(d.logText().contains(QStringLiteral("queued URLs were not posted")));
        d.w.reset();  // the worker lets go of the stalled post
        // The next Load settles the post that was in flight; the rest is unvisited already.
        QVERIFY(d.nothingLost());
    }

    // Every address that does not reach its blog shows alike in the window: a log line, a row of
    // Posting History and one in the failure count, so the count and History agree. A page that
    // cannot be downloaded and an entry that is no address at all are such addresses.
    void failuresShowInTheLogTheCountAndHistoryAlike()
    {
        qm::app::Language::use(QLocale(QStringLiteral("en_US")));  // the count's English plural forms
        const auto english = qScopeGuard([] { qm::app::Language::reset(); });
        PostingDesk d;
        QVERIFY(d.start({"/page2.html=404"}, 4));
        const QString notAnAddress = QStringLiteral("not a url at all 7");
        qm::test::ctl<QLineEdit>(d.w, "urlAdd")->setText(notAnAddress);
        qm::test::click(d.w, "bAdd");
        QCOMPARE(qm::test::ctl<QTableView>(d.w, "List")->model()->rowCount(), 4);
        qm::test::click(d.w, "Button6");
        QTRY_VERIFY_WITH_TIMEOUT(d.logText().contains(d.posted(1)) && d.logText().contains(d.posted(3)) &&
                                     d.logText().contains(QStringLiteral(" Failed to download a page(") +
                                                          qs(d.page(2))) &&
                                     d.logText().contains(QStringLiteral(" Failed to read a file(") + notAnAddress),
                                 20000);
        QTRY_COMPARE(d.w->SBarFailures->text(), QStringLiteral("2 failures"));

        d.w->PostingHistory1->trigger();
        qm::app::TFHistory* h = d.w->historyWindow();
        QVERIFY(h);
        QTRY_VERIFY_WITH_TIMEOUT(h->loaded(), 20000);
        const QAbstractItemModel* m = h->Ledger->model();
        QStringList failed;
        int posted = 0;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString outcome = m->index(r, 4).data().toString();
            if (outcome == QStringLiteral("posted"))
                ++posted;
            else
                failed << m->index(r, 1).data().toString();
        }
        failed.sort();
        QCOMPARE(posted, 2);
        QCOMPARE(failed, (QStringList{qs(d.page(2)), notAnAddress}));
        d.w->Button10->click();
    }

    void previewShowsThePostAndChangesNothing()
    {
        PostingDesk d;
        QVERIFY(d.start({}, 1));
        qm::app::selectRuns(qm::test::ctl<QTableView>(d.w, "List"), {{1, 1}});
        qm::test::click(d.w, "bPreview");
        auto* window = d.w->findChild<QWidget*>(QStringLiteral("FPreview"));
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->findChild<QPlainTextEdit*>(QStringLiteral("PreviewTitle"))->toPlainText(),
                 QStringLiteral("Page 2"));
        QVERIFY(window->findChild<QPlainTextEdit*>(QStringLiteral("PreviewContent"))
                    ->toPlainText()
                    .contains(qs(d.page(2))));
        QVERIFY(window->findChild<QPlainTextEdit*>(QStringLiteral("PreviewTitle"))->isReadOnly());
        // Nothing posted, nothing stamped.
        QCOMPARE(d.peerRequests("\"method\": \"POST\""), 0);
        QVERIFY(qm::test::ctl<QTableView>(d.w, "List")->model()->index(1, 2).data().toString().isEmpty());
        QVERIFY(d.w->statusText().isEmpty());
    }
};

QTEST_MAIN(PostingRunTest)
#include "posting_run_test.moc"
