/*
 * Exercises the main window's two harvest buttons, Button7 for a crawl and Button11 for a single
 * page, against a small web site served by a Python peer process on this machine. A test builds a
 * HarvestDesk, calls start() before anything else, writes pages into the served folder, types an
 * address into urlAdd and clicks. The outcome is then read from the List table, the log window,
 * the TFGet dialog and the peer's record of requests. The crawls, and the single-page fetches that
 * are held back, go through runHandler(), whose timer acts from inside the event loop that runs
 * while the click has not yet returned.
 */
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "app/tfget.h"
#include "app/tflog.h"
#include "app/tfmain.h"
#include "main_window_fixture.h"
#include "scripted_dialogs.h"

using qm::app::TFMain;
using qm::test::MainWindowPlace;
using qm::test::PeerProcess;
using qm::test::ScriptedDialogs;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A main window with one project, and a small web site on 127.0.0.1 whose requests are recorded.
struct HarvestDesk {
    // Members are destroyed in reverse order: the window goes first, while the peer process, the
    // folder and the scripted answers it may still use exist.
    ScriptedDialogs dialogs;
    MainWindowPlace place;
    PeerProcess site;
    std::unique_ptr<TFMain> w;

    // Must succeed before the other methods are used, because w stays null until the peer has
    // started. The served folder is made before the peer that is told to serve it. False means
    // that the peer did not start or that the new project is not an empty project at index 0.
    bool start()
    {
        std::filesystem::create_directories(place.dir.file("site"));
        if (!site.startPython("peers/site_peer.py",
                              {place.dir.file("site"), "--record", place.dir.file("requests.log")}))
            return false;
        w = std::make_unique<TFMain>(place.options());
        // The file name is queued before the trigger, because the command asks for it while
        // trigger() is still running.
        dialogs.files.push_back(qs(place.dir.file("harvest.qup")));
        w->New1->trigger();
        // Forgets what creating the project brought up, so that a test's check for an empty
        // dialogs.shown speaks of its own steps alone.
        dialogs.clear();
        return w->currentProject() == 0 && qm::test::ctl<QTableView>(w, "List")->model()->rowCount() == 0;
    }
    // The name may hold folders: "dir/page" first creates site/dir. Pages can be added while the
    // peer runs, as the cancel test does with next.html for its second command.
    void page(const std::string& name, const std::string& body)
    {
        const std::filesystem::path file = place.dir.file("site/" + name);
        std::filesystem::create_directories(file.parent_path());
        qm::test::writeFile(file.string(), "<html><body>" + body + "</body></html>");
    }
    // Takes the name without a leading slash, since one is put in here; requested() below wants
    // the path with it.
    std::string address(const std::string& name) const { return site.baseUrl() + "/" + name; }
    // The newline ties the match to the end of a recorded line, so "/stall" does not match a
    // request for /stall.html. The start is not tied: "/page.html" would also be found in
    // "/held/page.html", so pass the whole path from the site's root. A record that does not exist
    // yet counts as no request.
    bool requested(const std::string& path) const
    {
        const std::string file = place.dir.file("requests.log");
        return std::filesystem::exists(file) && qm::test::readFile(file).find(path + "\n") != std::string::npos;
    }
    // Gives column 1 of each row in the model's order. The tests count addresses in it instead of
    // indexing, so they do not depend on the order in which links were stored.
    QStringList rows() const
    {
        QStringList out;
        const QAbstractItemModel* m = qm::test::ctl<QTableView>(w, "List")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 1).data().toString();
        return out;
    }
    // Checks that expect a line poll this with QTRY_VERIFY, so the line may still arrive after the
    // click has returned.
    QString logText() const { return w->logWindow()->Log->toPlainText(); }

    // Runs a handler that may show TFGet modally. `whileOpen` is polled from the dialog's own
    // event loop; a dialog still open after a deadline far beyond any normal run is closed, and
    // the return value says so (the test then fails instead of hanging).
    bool runHandler(const std::function<void()>& handler, const std::function<void()>& whileOpen = {})
    {
        // The timer's lambda holds this flag and the clock by reference. Both are declared before
        // the timer and so outlive it; no tick can reach them after they are gone.
        bool forced = false;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = w->getDialog();
            // While the dialog is hidden a tick does nothing, so a handler that does not open it
            // leaves whileOpen uncalled. blankAddressesDoNothing builds on that.
            if (!dialog->isVisible())
                return;
            // The clock runs from before the handler was called. Past 60 seconds each tick rejects
            // the dialog again for as long as it stays visible, and whileOpen is no longer called.
            if (clock.elapsed() > 60000) {
                forced = true;
                dialog->reject();
            } else if (whileOpen) {
                whileOpen();
            }
        });
        poll.start();
        // Blocks for as long as the dialog is open; ticks arrive only from an event loop running
        // inside this call. A handler that returns without showing the dialog gives true.
        handler();
        return !forced;
    }
};

}  // namespace

class HarvestDialogTest : public QObject {
    Q_OBJECT
private slots:
    // The expected four rows follow from the links: index.html gives b and a, a.html gives c and b
    // again, b.html gives index.html. The link to the other host is dropped and the second b adds
    // no row. index.html is among the rows here, where b.html links to it; in the cancel test
    // nothing links to the start page and it is not stored.
    void crawlEndsByItselfAndShowsTheRows()
    {
        HarvestDesk d;
        QVERIFY(d.start());
        // A cycle (b back to index), a link found twice (b), and a link to another host.
        d.page("index.html",
               "<a href=\"b.html\">b</a><a href=\"a.html\">a</a><a href=\"http://elsewhere.invalid/x\">x</a>");
        d.page("a.html", "<a href=\"c.html\">c</a><a href=\"b.html\">b</a>");
        d.page("b.html", "<a href=\"index.html\">home</a>");
        d.page("c.html", "no links");
        qm::test::ctl<QLineEdit>(d.w, "urlAdd")->setText(qs(d.address("index.html")));
        QVERIFY(d.runHandler([&] { qm::test::click(d.w, "Button7"); }));

        // The dialog object outlives its closing, which is why its labels and bar can be read
        // further down.
        QVERIFY(!d.w->getDialog()->isVisible());
        QVERIFY(qm::test::ctl<QLineEdit>(d.w, "urlAdd")->text().isEmpty());
        const QStringList rows = d.rows();
        QCOMPARE(rows.size(), 4);
        for (const char* name : {"a.html", "b.html", "c.html", "index.html"})
            QCOMPARE(rows.count(qs(d.address(name))), 1);
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Added 4 URLs")));
        // The last news of the run reached the dialog before it closed.
        QCOMPARE(d.w->getDialog()->Label1->text(), QStringLiteral("Getting URL (4/4):"));
        QCOMPARE(d.w->getDialog()->Label4->text(), QStringLiteral("4"));
        // The bar counts pages fetched of those found: the fourth of four was being fetched.
        QCOMPARE(d.w->getDialog()->Busy->maximum(), 4);
        QCOMPARE(d.w->getDialog()->Busy->value(), 3);
        QVERIFY(d.dialogs.shown.empty());
    }

    // missing.html is not written, so the first fetch fails. The crawl still comes to its normal
    // end: the log gets both the failure and a summary with 0, and the box is cleared.
    void startPageThatCannotBeFetchedStillEnds()
    {
        HarvestDesk d;
        QVERIFY(d.start());
        qm::test::ctl<QLineEdit>(d.w, "urlAdd")->setText(qs(d.address("missing.html")));
        QVERIFY(d.runHandler([&] { qm::test::click(d.w, "Button7"); }));
        QVERIFY(!d.w->getDialog()->isVisible());
        QCOMPARE(d.rows().size(), 0);
        QVERIFY(qm::test::ctl<QLineEdit>(d.w, "urlAdd")->text().isEmpty());
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Added URLs Failed: ")));
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Added 0 URLs")));
    }

    // The expected rows show how far the run came. index.html gave a and stall, a.html gave b, and
    // then the fetch of stall.html hung. b.html was stored but not yet read, so stall2.html,
    // linked from there alone, is neither a row nor requested.
    void cancelDuringAStalledFetchClosesAndKeepsEarlierRows()
    {
        HarvestDesk d;
        QVERIFY(d.start());
        d.page("index.html", "<a href=\"a.html\">a</a><a href=\"stall.html\">s</a>");
        d.page("a.html", "<a href=\"b.html\">b</a>");
        d.page("b.html", "<a href=\"stall2.html\">s</a>");
        qm::test::ctl<QLineEdit>(d.w, "urlAdd")->setText(qs(d.address("index.html")));
        // Stays -1 until the cancel button is clicked, then holds the milliseconds the click took
        // to return. A value of 0 or more also keeps later ticks from clicking again.
        qint64 closing = -1;
        QVERIFY(d.runHandler([&] { qm::test::click(d.w, "Button7"); },
                             [&] {
                                 // The run is inside the fetch that never gets an answer.
                                 if (closing >= 0 || !d.requested("/stall.html"))
                                     return;
                                 QElapsedTimer clock;
                                 clock.start();
                                 d.w->getDialog()->Button1->click();
                                 closing = clock.elapsed();
                             }));
        // Far below the client's 30-second read time-out: the fetch was abandoned, not waited out.
        QVERIFY2(closing >= 0 && closing < 10000, qPrintable(QString::number(closing)));
        QVERIFY(!d.w->getDialog()->isVisible());
        QVERIFY(qm::test::ctl<QLineEdit>(d.w, "urlAdd")->text().isEmpty());
        const QStringList rows = d.rows();
        QCOMPARE(rows.size(), 3);
        for (const char* name : {"a.html", "stall.html", "b.html"})
            QCOMPARE(rows.count(qs(d.address(name))), 1);
        // An absent line cannot be waited for, so pending events are delivered first; a summary
        // still on its way would then be in the text.
        QCoreApplication::processEvents();
        QVERIFY(!d.logText().contains(QRegularExpression(QStringLiteral(" Added \\d+ URLs"))));
        // The cancel itself is said, with what the run kept.
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Harvest cancelled; 3 URLs stored")));
        QVERIFY(!d.requested("/stall2.html"));

        // HTTP2 serves the next command after a cancelled run.
        d.page("next.html", "<a href=\"n.html\">n</a>");
        qm::test::ctl<QLineEdit>(d.w, "urlAdd")->setText(qs(d.address("next.html")));
        // Clicked without runHandler(), as this page is answered at once. The row is counted right
        // after the click, so the links must be stored by the time it returns.
        qm::test::click(d.w, "Button11");
        QCOMPARE(d.rows().count(qs(d.address("n.html"))), 1);
    }

    void addFromSingleUrlAddsThePageLinks()
    {
        HarvestDesk d;
        QVERIFY(d.start());
        // Five links give three rows. one.html appears twice and counts once, resolved against
        // dir/; "/two.html" resolves against the site's root; the other host is dropped. The link
        // to port 1 has the same host and is kept as the one off-site link. Nothing has to listen
        // there, because found links are not fetched.
        d.page("dir/page", "<a href=\"one.html\">1</a><a href=\"one.html\">1 again</a><a href=\"/two.html\">2</a>"
                           "<a href=\"http://elsewhere.invalid/x\">x</a><a href=\"http://127.0.0.1:1/port\">p</a>");
        qm::test::ctl<QLineEdit>(d.w, "urlAdd")->setText(qs(d.address("dir/page")));
        qm::test::click(d.w, "Button11");
        const QStringList rows = d.rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.count(QStringLiteral("http://127.0.0.1:1/port")), 1);
        // The log says what was added, and that one link leads off the page's site.
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Added 3 URLs; 1 of them off-site (another scheme or port)")));
        QCOMPARE(rows.count(qs(d.address("dir/one.html"))), 1);
        QCOMPARE(rows.count(qs(d.address("two.html"))), 1);
        QVERIFY(qm::test::ctl<QLineEdit>(d.w, "urlAdd")->text().isEmpty());
        QTRY_VERIFY(d.w->statusText().isEmpty());
        QVERIFY(!d.w->getDialog()->isVisible());
        QVERIFY(d.dialogs.shown.empty());
        // Only the typed page was fetched.
        QVERIFY(!d.requested("/dir/one.html"));

        // A page that cannot be fetched: one log line, nothing stored, the box still cleared.
        qm::test::ctl<QLineEdit>(d.w, "urlAdd")->setText(qs(d.address("missing.html")));
        qm::test::click(d.w, "Button11");
        // The desk is the one used above, so an unchanged count of 3 means that nothing was
        // stored.
        QCOMPARE(d.rows().size(), 3);
        QVERIFY(qm::test::ctl<QLineEdit>(d.w, "urlAdd")->text().isEmpty());
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Added URLs Failed: ")));
        QVERIFY(d.dialogs.shown.empty());

        // A page the site's robots.txt keeps out is not fetched, as in a crawl.
        qm::test::writeFile(d.place.dir.file("site/robots.txt"), "User-agent: *\nDisallow: /private/\n");
        // The page exists and holds a link, so without the robots.txt rule a fourth row would
        // appear. "Disallow: /private/" covers every path that begins with it.
        d.page("private/page.html", "<a href=\"p.html\">p</a>");
        qm::test::ctl<QLineEdit>(d.w, "urlAdd")->setText(qs(d.address("private/page.html")));
        qm::test::click(d.w, "Button11");
        QCOMPARE(d.rows().size(), 3);
        QVERIFY(!d.requested("/private/page.html"));
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Added URLs Failed: robots.txt does not allow ") +
                                         qs(d.address("private/page.html"))));
    }

    void addFromSingleUrlRunsBehindTheDialog()
    {
        struct Case {
            const char* name;
            bool cancel;
        };
        // Each case gets a desk of its own. The release file and the request record of the first
        // would otherwise be there from the start of the second.
        for (const Case c : {Case{"answer released", false}, Case{"cancelled while held", true}}) {
            HarvestDesk d;
            QVERIFY(d.start());
            // Written at the site's root although held/page.html is what gets typed. The links are
            // still expected under held/, since they resolve against the address that was asked
            // for.
            d.page("page.html", "<a href=\"one.html\">1</a><a href=\"two.html\">2</a>");
            const QString typed = qs(d.address("held/page.html"));
            qm::test::ctl<QLineEdit>(d.w, "urlAdd")->setText(typed);
            // The main thread's own timer keeps firing while the page is held back.
            int ticks = 0;
            QTimer ticker;
            ticker.setInterval(5);
            QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
            ticker.start();
            int ticksAtRequest = -1;
            bool acted = false;
            bool statusShown = false;
            QVERIFY2(d.runHandler([&] { qm::test::click(d.w, "Button11"); },
                                  [&] {
                                      if (acted || !d.requested("/held/page.html"))
                                          return;
                                      if (ticksAtRequest < 0)
                                          ticksAtRequest = ticks;
                                      statusShown = statusShown || d.w->statusText().contains(typed);
                                      // Acts only after at least five more ticks since the request
                                      // was seen and once the status text has shown the address.
                                      // With 12 ticks at the request, that is tick 17 at the
                                      // earliest. If either fails to come, runHandler()'s deadline
                                      // ends the wait and the test fails.
                                      if (ticks < ticksAtRequest + 5 || !statusShown)
                                          return;
                                      // Set before the action, so that no later tick acts a second
                                      // time.
                                      acted = true;
                                      if (c.cancel)
                                          d.w->getDialog()->Button1->click();
                                      else
                                          qm::test::writeFile(d.place.dir.file("site/release"), "");
                                  }),
                     c.name);
            QVERIFY2(acted, c.name);
            QVERIFY(!d.w->getDialog()->isVisible());
            if (c.cancel) {
                QCOMPARE(d.rows().size(), 0);
                // Nothing was added, so the address stays for another try.
                QCOMPARE(qm::test::ctl<QLineEdit>(d.w, "urlAdd")->text(), typed);
                // Delivers pending events before the check for an absent line: a cancel is not to
                // be logged as a failed fetch.
                QCoreApplication::processEvents();
                QVERIFY(!d.logText().contains(QStringLiteral(" Added URLs Failed: ")));
            } else {
                QCOMPARE(d.rows().size(), 2);
                QCOMPARE(d.rows().count(qs(d.address("held/one.html"))), 1);
                QVERIFY(qm::test::ctl<QLineEdit>(d.w, "urlAdd")->text().isEmpty());
            }
            QTRY_VERIFY(d.w->statusText().isEmpty());
            QVERIFY(d.dialogs.shown.empty());
        }
    }

    void blankAddressesDoNothing()
    {
        HarvestDesk d;
        QVERIFY(d.start());
        struct Case {
            const char* name;
            const char* button;
        };
        const Case handlers[] = {{"Add From URL", "Button7"}, {"Add From Single URL", "Button11"}};
        const QString blanks[] = {QString(), QStringLiteral("   "), QStringLiteral(" \t \x01 ")};
        for (const Case& c : handlers) {
            for (const QString& blank : blanks) {
                qm::test::ctl<QLineEdit>(d.w, "urlAdd")->setText(blank);
                // A marker: if the handler set or cleared the status text, the comparison below
                // would show it.
                d.w->setStatusText(QStringLiteral("untouched"));
                // Read back from the box instead of using blank, so the check does not depend on
                // what QLineEdit makes of tabs and control characters.
                const QString typed = qm::test::ctl<QLineEdit>(d.w, "urlAdd")->text();
                bool opened = false;
                // The result is not needed: a dialog that did open is rejected by the callback,
                // and opened tells of it.
                d.runHandler([&] { qm::test::click(d.w, c.button); },
                             [&] {
                                 opened = true;
                                 d.w->getDialog()->reject();
                             });
                QVERIFY2(!opened, c.name);
                QCOMPARE(qm::test::ctl<QLineEdit>(d.w, "urlAdd")->text(), typed);
                QCOMPARE(d.w->statusText(), QStringLiteral("untouched"));
            }
        }
        QCOMPARE(d.rows().size(), 0);
        QVERIFY(d.dialogs.shown.empty());
        // No record file at all means that none of the six rounds, two buttons with three blanks
        // each, reached the site.
        QVERIFY(!std::filesystem::exists(d.place.dir.file("requests.log")));
    }
};

QTEST_MAIN(HarvestDialogTest)
#include "harvest_dialog_test.moc"
