// The posting history window over real project files: the rows it shows, sorting by a column,
// "Requeue failed", an empty ledger and a file made before the ledger existed.
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <map>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/ledger_model.h"
#include "app/tfhistory.h"
#include "app/tflog.h"
#include "app/tfmain.h"
#include "main_window_fixture.h"
#include "project/project_file.h"
#include "project/sqlite.h"
#include "scripted_dialogs.h"
#include "widget_checks.h"

using qm::app::TFHistory;
using qm::app::TFMain;
using qm::test::MainWindowPlace;
using qm::test::ScriptedDialogs;

namespace {

// One row for the ledger table. Time isn't a field: makeProject derives it from the position in
// the list, so the order of the attempts is also their order in time.
struct Attempt {
    std::string url;
    std::string outcome;
    std::string message;
};

// One row for the url table. An empty date is written as SQL NULL, and datesIn is expected to give
// it back as an empty string, which lets the tests compare the two directly.
struct Entry {
    std::string url;
    std::string date;  // empty: not visited
};

// A project file as the program writes it: the four tables, the list entries and, unless
// `withLedger` is false, a ledger with the attempts in their order. `extraFailures` appends as
// many failed attempts of one address in one statement (a ledger of several pages).
void makeProject(const std::string& path, const std::vector<Entry>& entries, const std::vector<Attempt>& attempts,
                 bool withLedger = true, int extraFailures = 0)
{
    qm::sql::Database db;
    QVERIFY(db.open(path, qm::sql::Database::Mode::Create));
    std::vector<std::string> texts = {qm::kCreateBlogTable,
                                      qm::kCreateUrlTable,
                                      qm::kCreatePsetTable,
                                      qm::kCreateEurlTable,
                                      "insert into blog(bid,user,pass,url,wuser,wpass,wurl,pb,pw,cat) "
                                      "values('1','u','','','','','',1,0,'')",
                                      "insert into pset(sig,furl) values('','')"};
    for (const auto& e : entries)
        texts.push_back("insert into url(url,date) values('" + e.url + "'," +
                        (e.date.empty() ? std::string("NULL") : "'" + e.date + "'") + ")");
    if (withLedger) {
        texts.push_back(qm::kCreateLedgerTable);
        texts.push_back(qm::kCreateLedgerIndex);
        int minute = 10;
        for (const auto& a : attempts)
            texts.push_back("insert into ledger(time,url,blog,service,interface,outcome,message,postid,posturl) "
                            "values('2026-12-01 10:" +
                            std::to_string(minute++) + ":00','" + a.url + "','7','Blogger','API v3','" + a.outcome +
                            "','" + a.message + "','','')");
        // How the posts landed, as a ledger of this version records it.
        texts.push_back("alter table ledger add column status TEXT NOT NULL DEFAULT ''");
        texts.push_back("update ledger set status = case when url = 'http://a.test/retried' then 'draft' else "
                        "'publish' end where outcome = 'posted'");
        if (extraFailures > 0)
            texts.push_back(
                "with recursive n(i) as (select 1 union all select i+1 from n where i<" +
                std::to_string(extraFailures) +
                ") insert into ledger(time,url,blog,service,interface,outcome,message,postid,posturl) "
                "select '2026-12-02 10:00:00','http://a.test/many','7','Blogger','API v3','failed','timeout','','' "
                "from n");
    }
    for (const auto& t : texts)
        QVERIFY2(db.exec(t.c_str()), t.c_str());
}

// Reads the dates back from the project file itself, not from the window, so a test sees what was
// really saved. An address listed twice would keep only its last date.
std::map<std::string, std::string> datesIn(const std::string& path)
{
    // The header comes first because it creates the Blog that readProjectLists then fills.
    qm::Blog b = qm::readProjectHeader(path).value();
    qm::readProjectLists(b);
    std::map<std::string, std::string> out;
    // urlTexts and urlDates are parallel lists: the same index means the same entry.
    for (std::size_t i = 0; i < b.urlTexts.size(); ++i)
        out[b.urlTexts[i]] = b.urlDates[i];
    return out;
}

// Members are built in this order and destroyed in reverse. The main window takes its options from
// place, so place must be declared before it and outlives it.
struct Desk {
    ScriptedDialogs dialogs;
    MainWindowPlace place;
    TFMain w{place.options()};

    std::string file(const std::string& name) const { return place.dir.file(name); }

    // Loads the file and opens its history; returns the window once every row is in.
    TFHistory* history(const std::string& path)
    {
        // The answer for the file dialog is queued before the action fires, because trigger runs
        // the connected handlers at once.
        dialogs.files.push_back(QString::fromStdString(path));
        w.Load1->trigger();
        // A negative index means that no project is selected, so the load didn't work. The result
        // is also null if there is no history window or if its rows aren't in after 20 seconds, so
        // callers check it before use.
        if (w.currentProject() < 0)
            return nullptr;
        w.PostingHistory1->trigger();
        // Rows may arrive after the window has appeared, so the wait keeps the event loop running
        // until loaded reports true.
        TFHistory* h = w.historyWindow();
        if (h && !QTest::qWaitFor([h] { return h->loaded(); }, 20000))
            return nullptr;
        return h;
    }
};

// Texts of one column from top to bottom, read through the model the view shows, so they come in
// the currently sorted order.
QStringList column(const TFHistory* h, int col)
{
    QStringList out;
    const QAbstractItemModel* m = h->Ledger->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, col).data().toString();
    return out;
}

// The last attempt and the date together decide what a requeue may change. Only lost and refused
// have both a date and an unsuccessful last attempt, which gives the count of 2 expected below.
// The retried address ended well, unvisited has no date to take back, and elsewhere has no attempt
// at all.
const std::vector<Entry> kEntries = {
    {"http://a.test/posted", "2026-12-01 10:00:00"},     // posted
    {"http://a.test/retried", "2026-12-01 10:00:00"},    // failed, then posted
    {"http://a.test/lost", "2026-12-01 10:00:00"},       // posted, then failed
    {"http://a.test/refused", "2026-12-01 10:00:00"},    // the server's fault
    {"http://a.test/unvisited", ""},                     // failed, already back in the queue
    {"http://a.test/elsewhere", "2026-12-01 10:00:00"},  // visited, never attempted
};
// The two attempts for retried and for lost are not adjacent, so sorting by address has to move
// rows, and the latest attempt of an address can't be found by looking at its neighbour.
const std::vector<Attempt> kAttempts = {
    {"http://a.test/retried", "failed", "HTTP 500"},  {"http://a.test/posted", "posted", "ok"},
    {"http://a.test/retried", "posted", "ok"},        {"http://a.test/lost", "posted", "ok"},
    {"http://a.test/refused", "fault", "bad blog"},   {"http://a.test/lost", "failed", "timeout"},
    {"http://a.test/unvisited", "failed", "timeout"},
};

}  // namespace

class PostingHistoryTest : public QObject {
    Q_OBJECT
private slots:
    // Counts read as the program shows them: with English plural forms.
    void init() { qm::app::Language::use(QLocale(QStringLiteral("en_US"))); }
    // Runs after a failed test too, so a language or dpi set by one test can't leak into the next.
    void cleanup()
    {
        qm::app::Language::reset();
        qm::test::useDpi(96);
    }

    void showsTheLedgerSortedByEveryColumn()
    {
        Desk d;
        const std::string path = d.file("p.qup");
        makeProject(path, kEntries, kAttempts);
        TFHistory* h = d.history(path);
        QVERIFY(h);
        QVERIFY(h->isVisible());
        QCOMPARE(h->Ledger->model()->rowCount(), 7);
        QCOMPARE(h->Status->text(), QStringLiteral("7 posting attempts"));
        // The attempts' order first, every field in its column.
        QCOMPARE(column(h, 1).first(), QStringLiteral("http://a.test/retried"));
        QCOMPARE(column(h, 0).first(), QStringLiteral("2026-12-01 10:10:00"));
        QCOMPARE(column(h, 2).first(), QStringLiteral("Blogger"));
        QCOMPARE(column(h, 3).first(), QStringLiteral("API v3"));
        QCOMPARE(column(h, 4).first(), QStringLiteral("failed"));
        QCOMPARE(column(h, 5).first(), QStringLiteral("HTTP 500"));
        QCOMPARE(column(h, qm::app::LedgerPage::kStatusColumn),
                 (QStringList{{}, QStringLiteral("published"), QStringLiteral("draft"), QStringLiteral("published"), {}, {}, {}}));

        struct Case {
            int column;
            Qt::SortOrder order;
            QStringList addresses;
        };
        const QString r = QStringLiteral("http://a.test/retried"), p = QStringLiteral("http://a.test/posted"),
                      l = QStringLiteral("http://a.test/lost"), f = QStringLiteral("http://a.test/refused"),
                      u = QStringLiteral("http://a.test/unvisited");
        const std::vector<Case> cases = {
            {1, Qt::AscendingOrder, {l, l, p, f, r, r, u}},
            {1, Qt::DescendingOrder, {u, r, r, f, p, l, l}},
            // Equal outcomes keep the attempts' order, in both directions.
            {4, Qt::AscendingOrder, {r, l, u, f, p, r, l}},
            {4, Qt::DescendingOrder, {p, r, l, f, r, l, u}},
            {0, Qt::DescendingOrder, {u, l, f, l, r, p, r}},
            {0, Qt::AscendingOrder, {r, p, r, l, f, l, u}},
        };
        // The current row stays on its attempt through every sort.
        h->Ledger->setCurrentIndex(h->Ledger->model()->index(4, 5));
        QCOMPARE(h->Ledger->currentIndex().data().toString(), QStringLiteral("bad blog"));
        for (const auto& c : cases) {
            h->Ledger->sortByColumn(c.column, c.order);
            QCOMPARE(column(h, 1), c.addresses);
            QCOMPARE(h->Ledger->currentIndex().data().toString(), QStringLiteral("bad blog"));
        }
        // Every column sorts by a click on its header, and rows stay whole.
        QHeaderView* header = h->Ledger->horizontalHeader();
        for (int col = 0; col < qm::app::LedgerPage::kColumns; ++col) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(col) + 4, header->height() / 2));
            QCOMPARE(header->sortIndicatorSection(), col);
            QStringList texts = column(h, col);
            QStringList sorted = texts;
            std::sort(sorted.begin(), sorted.end());
            if (h->Ledger->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder)
                std::reverse(sorted.begin(), sorted.end());
            QCOMPARE(texts, sorted);
        }
    }

    void requeueFailedTakesBackTheStampsOfFailedAddressesOnly()
    {
        Desk d;
        const std::string path = d.file("p.qup");
        makeProject(path, kEntries, kAttempts);
        TFHistory* h = d.history(path);
        QVERIFY(h);
        h->bRequeue->click();
        // Counts addresses, not attempts: lost and refused. The failed first attempt of retried
        // doesn't count because a later one was posted.
        QCOMPARE(h->Status->text(), QStringLiteral("Requeued 2 URLs"));
        QVERIFY(d.dialogs.shown.empty());
        const auto dates = datesIn(path);
        for (const auto& e : kEntries) {
            const bool requeued = e.url == "http://a.test/lost" || e.url == "http://a.test/refused";
            QCOMPARE(dates.at(e.url), requeued ? std::string() : e.date);
        }
        // The main window's list shows the entries unvisited again.
        auto* list = qm::test::ctl<QTableView>(d.w, "List");
        // Column 2 of the main list holds the date. Three are empty now: the two just requeued and
        // the one that never had a date.
        int unvisited = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            unvisited += list->model()->index(row, 2).data().toString().isEmpty() ? 1 : 0;
        QCOMPARE(unvisited, 3);
        // The log is polled, since its line may appear after the click has returned.
        QTRY_VERIFY(d.w.logWindow()->Log->toPlainText().contains(QStringLiteral(" Requeued 2 URLs")));
        // Nothing is left to take back.
        h->bRequeue->click();
        // The ledger still ends in a failure for both addresses, but their dates are already
        // empty, so a repeated click changes nothing.
        QCOMPARE(h->Status->text(), QStringLiteral("Requeued 0 URLs"));
    }

    void emptyLedgerAndFilesWithoutOne_data()
    {
        QTest::addColumn<bool>("withLedger");
        QTest::addColumn<int>("failures");
        QTest::addColumn<QString>("status");
        QTest::newRow("empty ledger") << true << 0 << QStringLiteral("No posting attempts yet.");
        QTest::newRow("made before the ledger") << false << 0 << QStringLiteral("No posting attempts yet.");
        // The rows all belong to one address, so this case also checks that 45001 failures requeue
        // a single URL.
        QTest::newRow("several pages") << true << 45001 << QStringLiteral("45001 posting attempts");
    }
    void emptyLedgerAndFilesWithoutOne()
    {
        QFETCH(bool, withLedger);
        QFETCH(int, failures);
        QFETCH(QString, status);
        Desk d;
        const std::string path = d.file("p.qup");
        // The attempts list is empty here, so any rows come from the failures count alone. That
        // count has no effect when the ledger is left out.
        makeProject(path, {{"http://a.test/many", "2026-12-01 10:00:00"}, {"http://a.test/other", "2026-12-01"}}, {},
                    withLedger, failures);
        TFHistory* h = d.history(path);
        QVERIFY(h);
        QCOMPARE(h->Ledger->model()->rowCount(), failures);
        QCOMPARE(h->Status->text(), status);
        QVERIFY(d.dialogs.shown.empty());
        h->bRequeue->click();
        // The button has to work without a ledger table too, and reports zero. With the failures
        // it reports 1, which also checks the singular form of the text.
        QCOMPARE(h->Status->text(),
                 failures > 0 ? QStringLiteral("Requeued 1 URL") : QStringLiteral("Requeued 0 URLs"));
        QCOMPARE(datesIn(path).at("http://a.test/many"), failures > 0 ? std::string() : "2026-12-01 10:00:00");
        // This address was never attempted, so its date must survive exactly as written, even
        // without a time of day.
        QCOMPARE(datesIn(path).at("http://a.test/other"), std::string("2026-12-01"));
    }

    // A big ledger is sorted off the main thread: the rows keep their order until the new one
    // is ready, and a later click wins over an earlier one still being computed.
    void sortsABigLedgerInTheBackground()
    {
        Desk d;
        const std::string path = d.file("p.qup");
        makeProject(path, kEntries, kAttempts);
        TFHistory* h = d.history(path);
        QVERIFY(h);
        // With the threshold at 0 even seven rows take the background path, so the test needs no
        // big ledger.
        h->model()->setBackgroundSortFrom(0);
        const QStringList before = column(h, 1);
        // Both sorts are requested without returning to the event loop in between, so the second
        // comes before the first could be delivered there. The descending order must be the one
        // that stays.
        h->Ledger->sortByColumn(1, Qt::AscendingOrder);
        h->Ledger->sortByColumn(1, Qt::DescendingOrder);
        QVERIFY(QTest::qWaitFor([h] { return !h->model()->isSorting(); }, 20000));
        const QString r = QStringLiteral("http://a.test/retried"), p = QStringLiteral("http://a.test/posted"),
                      l = QStringLiteral("http://a.test/lost"), f = QStringLiteral("http://a.test/refused"),
                      u = QStringLiteral("http://a.test/unvisited");
        QCOMPARE(column(h, 1), (QStringList{u, r, r, f, p, l, l}));
        QCOMPARE(h->Ledger->model()->rowCount(), before.size());
        // Reading the ledger again drops an order still on its way.
        h->Ledger->sortByColumn(1, Qt::AscendingOrder);
        d.w.PostingHistory1->trigger();
        // Both conditions are needed: the rows have to be read again, and their sort has to
        // finish. The ascending order asked for before the reload is expected on the fresh rows.
        QVERIFY(QTest::qWaitFor([h] { return h->loaded() && !h->model()->isSorting(); }, 20000));
        QCOMPARE(column(h, 1), (QStringList{l, l, p, f, r, r, u}));
    }

    // The window keeps the size the user gave it, from one start of the program to the next;
    // its columns show a whole time and their headers whole, at 96 and 144 dpi, in English and
    // in German, and the outcomes read in the user's language.
    void sizeKeptColumnsWholeOutcomesTranslated_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("outcomes");
        // The order matches the rows the test picks, 0, 1 and 4 of the unsorted ledger: failed,
        // posted, fault.
        const QStringList english = {QStringLiteral("failed"), QStringLiteral("posted"), QStringLiteral("fault")};
        const QStringList german = {QStringLiteral("fehlgeschlagen"), QStringLiteral("veröffentlicht"),
                                    QStringLiteral("abgewiesen")};
        QTest::newRow("English, 96 dpi") << 96 << QStringLiteral("en_US") << english;
        QTest::newRow("German, 96 dpi") << 96 << QStringLiteral("de_DE") << german;
        QTest::newRow("German, 144 dpi") << 144 << QStringLiteral("de_DE") << german;
    }

    void sizeKeptColumnsWholeOutcomesTranslated()
    {
        QFETCH(int, dpi);
        QFETCH(QString, locale);
        QFETCH(QStringList, outcomes);
        // Replaces the language chosen by init. Language and dpi are set before any window is
        // built, so the window is laid out with them from the start.
        qm::app::Language::use(QLocale(locale));
        qm::test::useDpi(dpi);
        ScriptedDialogs dialogs;
        // Declared outside the inner block so that both main windows get their options from the
        // same place. That is how the second one can find the size the first one left.
        MainWindowPlace place;
        const std::string path = place.dir.file("p.qup");
        makeProject(path, kEntries, kAttempts);
        const auto open = [&](TFMain& w) -> TFHistory* {
            dialogs.files.push_back(QString::fromStdString(path));
            w.Load1->trigger();
            w.PostingHistory1->trigger();
            TFHistory* h = w.historyWindow();
            return h && QTest::qWaitFor([h] { return h->loaded(); }, 20000) ? h : nullptr;
        };
        {
            // The block destroys this main window before the next is created, which stands for
            // ending the program and starting it again.
            TFMain w(place.options());
            TFHistory* h = open(w);
            QVERIFY(h);
            const QStringList shown = column(h, 4);
            QCOMPARE((QStringList{shown.at(0), shown.at(1), shown.at(4)}), outcomes);
            const QHeaderView* header = h->Ledger->horizontalHeader();
            const QFontMetrics cells(h->Ledger->font());
            QVERIFY(header->sectionSize(0) > cells.horizontalAdvance(column(h, 0).first()));
            // This text is longer than any message in the test ledger, so the column must have a
            // sensible width of its own and not merely fit its contents.
            QVERIFY(header->sectionSize(5) > cells.horizontalAdvance(QStringLiteral("HTTP/1.1 500 Internal Server Error")));
            // The message takes the free width: the columns fill the table, and a wider window
            // widens the message, not the post address.
            int sum = 0;
            for (int c = 0; c < header->count(); ++c)
                sum += header->sectionSize(c);
            QCOMPARE(sum, h->Ledger->viewport()->width());
            // Both widths are taken before the resize, to compare against afterwards. All 150
            // extra pixels must go to column 5, while column 7 stays as it was.
            const int message = header->sectionSize(5), last = header->sectionSize(7);
            h->resize(h->width() + 150, h->height());
            QTRY_COMPARE(header->sectionSize(5), message + 150);
            QCOMPARE(header->sectionSize(7), last);
            // Headers are measured with their own font, which may differ from the font of the
            // cells used above.
            const QFontMetrics captions(header->font());
            for (int c = 0; c < header->count(); ++c) {
                const QString caption = h->Ledger->model()->headerData(c, Qt::Horizontal).toString();
                QVERIFY2(header->sectionSize(c) > captions.horizontalAdvance(caption), qPrintable(caption));
            }
            QVERIFY2(qm::test::clipped(h).isEmpty(), qPrintable(qm::test::clipped(h).join(QStringLiteral("; "))));
            h->resize(1111, 555);
            // Waits until the new size has taken effect, so that closing the window works with the
            // final size.
            QTRY_COMPARE(h->size(), QSize(1111, 555));
            h->close();
        }
        TFMain w(place.options());
        TFHistory* h = open(w);
        QVERIFY(h);
        QCOMPARE(h->size(), QSize(1111, 555));
    }

    // A message the program worded shows in the user's language, by its codes, whatever the
    // server's words inside it; one stored by a version that worded it otherwise shows as stored.
    void messagesByCodeShowTranslated()
    {
        qm::app::Language::use(QLocale(QStringLiteral("de_DE")));
        const qm::Message refused(qm::Code::WordPressXmlRpcLoginRefused, {"HTTP/1.1 401 Unauthorized"});
        qm::LedgerRow byCode;
        byCode.outcome = qm::kOutcomeFault;
        byCode.message = refused.text();
        byCode.said = qm::storedMessage(refused);
        qm::LedgerRow reworded = byCode;
        reworded.said = "An older wording (%1)\x1fHTTP/1.1 401 Unauthorized";
        qm::LedgerRow serversOwn;
        serversOwn.outcome = qm::kOutcomeFault;
        serversOwn.message = "Incorrect username or password.";
        qm::app::LedgerModel model(nullptr);
        model.append(std::make_shared<const qm::app::LedgerPage>(std::vector{byCode, reworded, serversOwn}));
        const auto message = [&](int row) {
            return model.data(model.index(row, qm::app::LedgerPage::kMessageColumn), Qt::DisplayRole).toString();
        };
        QCOMPARE(message(0), QStringLiteral("WordPress hat den Benutzernamen oder das Passwort nicht angenommen "
                                            "(HTTP/1.1 401 Unauthorized). Prüfen Sie beides auf der Kontoseite."));
        QCOMPARE(message(1), QString::fromStdString(refused.text()));
        QCOMPARE(message(2), QStringLiteral("Incorrect username or password."));
    }

    void needsASelectedProject()
    {
        // No file is loaded on this desk, so there is no project to show. The action must answer
        // with one message and create no history window.
        Desk d;
        d.w.PostingHistory1->trigger();
        QCOMPARE(d.dialogs.texts(), QStringList{QStringLiteral("Select a project first.")});
        QVERIFY(!d.w.historyWindow());
    }
};

// Supplies main, which creates the application object and runs the class. The moc file is included
// below because a Q_OBJECT class defined in a source file needs its generated code in the same
// unit.
QTEST_MAIN(PostingHistoryTest)
#include "posting_history_test.moc"
