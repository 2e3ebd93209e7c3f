// What a user sees and reaches with the keyboard: the Tab order of every page, and every
// text whole at 96, 144 and 192 dots per inch.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include "app/tfget.h"
#include "app/tfmain.h"
#include "main_window_fixture.h"
#include "scripted_dialogs.h"
#include "widget_checks.h"

using qm::app::TFMain;
using qm::test::clipped;
using qm::test::MainWindowPlace;
using qm::test::ScriptedDialogs;
using qm::test::useDpi;

namespace {

// The named, Tab-reachable controls of `page` in the order the Tab key visits them.
QStringList tabOrder(QWidget* window, QWidget* page)
{
    QStringList out;
    QWidget* w = window;
    do {
        w = w->nextInFocusChain();
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty() &&
            !w->objectName().startsWith(QStringLiteral("qt_")))
            out << w->objectName();
    } while (w != window);
    return out;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void tabKeyFollowsEveryPageAsLaidOut()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        const std::vector<std::vector<const char*>> expected = {
            {"c1", "bID", "bUser", "bPass", "bURL", "bConnect", "c2", "wURL", "wUser", "wPass", "cat", "bOk"},
            {"bCount", "bCount2", "bWait", "bWait2", "pwait", "RadioButton1", "RadioButton2", "RadioButton3", "strip",
             "PU", "Add", "LB", "Button19", "Button17", "pServ", "pPort", "Button2"},
            {"urlAdd", "bAdd", "Button7", "Button11", "List", "bAddFile", "Button3", "bPreview", "Button1", "Button4",
             "Button5", "Button9"},
            {"Edit1", "Button12", "ListE", "Button16", "Button13", "Button14", "Button15"},
            {"AM", "Button20"},
        };
        for (int page = 0; page < 5; ++page) {
            QStringList want;
            for (const char* name : expected[static_cast<std::size_t>(page)])
                want << QString::fromLatin1(name);
            QCOMPARE(tabOrder(&w, w.page(page)), want);
        }
    }

    void nothingClippedAtAnyDpi_data()
    {
        QTest::addColumn<int>("dpi");
        for (int dpi : {96, 144, 192})
            QTest::addRow("%d dpi", dpi) << dpi;
    }

    void nothingClippedAtAnyDpi()
    {
        QFETCH(int, dpi);
        useDpi(dpi);
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        w.show();
        if (dpi == 96)
            QCOMPARE(w.size(), QSize(786, 635));
        QCOMPARE(w.minimumSize(), w.maximumSize());  // still not resizable
        for (int page = 0; page < 5; ++page) {
            w.PC->setCurrentIndex(page);
            w.pageContents(page)->setVisible(true);
            QApplication::processEvents();
            const QStringList bad = clipped(&w);
            QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("page %1: ").arg(page) + bad.join(QStringLiteral("; "))));
        }
        w.getDialog()->Label2->setText(QStringLiteral("http://example.com/"));
        w.getDialog()->Label4->setText(QStringLiteral("123456"));
        w.getDialog()->show();
        QApplication::processEvents();
        if (dpi == 96)
            QCOMPARE(w.getDialog()->size(), QSize(368, 163));
        const QStringList bad = clipped(w.getDialog());
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral("; "))));
        w.getDialog()->hide();
        useDpi(96);
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
