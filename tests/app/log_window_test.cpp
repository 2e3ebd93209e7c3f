#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>
#include <atomic>
#include <thread>

#include "app/tflog.h"
#include "app/tfmain.h"
#include "main_window_fixture.h"
#include "scripted_dialogs.h"

using qm::app::TFMain;
using qm::test::MainWindowPlace;
using qm::test::ScriptedDialogs;

namespace {

QStringList logLines(TFMain& w)
{
    QStringList out;
    const QTextDocument* doc = w.logWindow()->Log->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        out << b.text();
    // An empty text document still holds one empty block; without this, an untouched log would
    // count as one line.
    if (out.size() == 1 && out.front().isEmpty())
        out.clear();
    return out;
}

}  // namespace

class LogWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Lines from another thread arrive whole, in order, each with the time of its call,
    // also while the main thread was waiting for a shared lock the writer held.
    void linesFromAWorkerArriveInOrderWithTheirTime()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        std::atomic<int> clock{0};
        w.log().setTimeSource([&clock] { return "t" + std::to_string(clock++); });

        constexpr int kLines = 20000;
        std::atomic<bool> holding{false};
        std::atomic<bool> release{false};
        std::thread worker([&] {
            w.state().fileWrites().run([&] {
                holding = true;
                for (int i = 0; i < kLines; ++i)
                    w.log().addLogLine(" line " + std::to_string(i));
                w.log().setStatusText("Posting to blog");
                while (!release)
                    std::this_thread::yield();
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(holding.load(), 10000);
        release = true;
        w.state().fileWrites().run([] {});  // the main thread waits for the worker
        worker.join();

        QTRY_COMPARE_WITH_TIMEOUT(logLines(w).size(), qsizetype(kLines), 30000);
        const QStringList lines = logLines(w);
        for (int i = 0; i < kLines; ++i)
            QCOMPARE(lines.at(i), QStringLiteral("t%1 line %1").arg(i));
        QCOMPARE(w.statusText(), QStringLiteral("Posting to blog"));
        QVERIFY(!w.logWindow()->isVisible());
    }

    void linesFromSeveralThreadsStayWhole()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        w.log().setTimeSource([] { return std::string("12:00:00"); });
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t) {
            // The writer number is captured by value, because the loop variable changes and ends
            // while the threads are still running.
            writers.emplace_back([&w, t] {
                for (int i = 0; i < 500; ++i)
                    w.log().addLogLine(" writer " + std::to_string(t) + " line " + std::to_string(i));
            });
        }
        for (auto& th : writers)
            th.join();
        QTRY_COMPARE_WITH_TIMEOUT(logLines(w).size(), qsizetype(2000), 30000);
        // The next number expected from each writer. Lines of different writers may mix freely,
        // but those of one writer must keep their order.
        int next[4] = {0, 0, 0, 0};
        for (const QString& line : logLines(w)) {
            const QStringList parts = line.split(QLatin1Char(' '));
            QCOMPARE(parts.size(), 5);
            const int t = parts.at(2).toInt();
            QCOMPARE(parts.at(4).toInt(), next[t]++);
        }
    }

    void showLogShowsOneWindowAndKeepsEarlierLines()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        w.log().setTimeSource([] { return std::string("9:00:00"); });
        w.log().addLogLine(" before the window was shown");
        QTRY_COMPARE(logLines(w), QStringList{QStringLiteral("9:00:00 before the window was shown")});
        w.Button8->click();
        w.Button8->click();
        QVERIFY(w.logWindow()->isVisible());
        // The second click has to bring back the same window; a new one would start without the
        // earlier lines.
        QCOMPARE(w.findChildren<qm::app::TFLog*>().size(), 1);
        QCOMPARE(w.logWindow()->windowTitle(), QStringLiteral("Log"));
        w.logWindow()->close();
        QVERIFY(!w.logWindow()->isVisible());
        w.log().addLogLine(" after");
        QTRY_COMPARE(logLines(w).size(), qsizetype(2));
    }

    void statusTextFillsPanelOne()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        std::thread([&w] { w.log().setStatusText("Getting URL: http://example.com/"); }).join();
        QTRY_COMPARE(w.statusText(), QStringLiteral("Getting URL: http://example.com/"));
        w.log().setStatusText("");
        QTRY_COMPARE(w.statusText(), QString());
        QCOMPARE(w.SBarPanel0->text(), QString());
    }

    // The window goes before a late writer does: nothing is delivered to it afterwards.
    void writerOutlivingTheWindowIsHarmless()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        auto w = std::make_unique<TFMain>(place.options());
        qm::Log& log = w->log();
        log.addLogLine(" queued but never shown");
        // The window is destroyed before any event loop has run, so a queued line may still be
        // pending. Handling events afterwards shows that nothing tries to reach the destroyed
        // window.
        w.reset();
        QCoreApplication::processEvents();
        (void)log;
    }
};

QTEST_MAIN(LogWindowTest)
#include "log_window_test.moc"
