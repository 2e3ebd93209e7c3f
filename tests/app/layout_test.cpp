// What a user sees and reaches with the keyboard: the Tab order of every page, and every
// text whole at 96, 144 and 192 dots per inch.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMultiMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include "app/mnemonics.h"
#include "app/tfabout.h"
#include "app/tfget.h"
#include "app/tflog.h"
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
    // The focus chain is a ring that joins all widgets of a window, so the walk starts after
    // `window` and ends when it comes round to it again. `window` must therefore be the top-level
    // widget whose ring holds `page`; passing the same widget for both also works, since a widget
    // is not its own ancestor and never lists itself.
    QStringList out;
    QWidget* w = window;
    do {
        w = w->nextInFocusChain();
        // Only the focus policy is tested, not visibility or enabled state, so pages that are not
        // in front are listed too. Names starting with qt_ are dropped because Qt gives them to
        // the inner parts of its own widgets.
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty() &&
            !w->objectName().startsWith(QStringLiteral("qt_")))
            out << w->objectName();
    } while (w != window);
    return out;
}

// The Alt keys one window offers at a time, each with the control it belongs to; the texts
// of buttons and tabs without one are listed under a null key.
QMultiMap<QChar, QString> altKeys(const QList<QWidget*>& roots, const QList<QAction*>& menus)
{
    // A multimap keeps every owner of a key, so two controls on one letter show up as a count of 2
    // instead of one replacing the other. Roots must not overlap, or a shared child would be
    // entered twice and look like a clash.
    QMultiMap<QChar, QString> out;
    for (const QAction* menu : menus)
        out.insert(qm::app::mnemonicOf(menu->text()), menu->text());
    for (QWidget* root : roots) {
        // A tab widget stands for its tabs; its pages are roots of their own.
        if (auto* t = qobject_cast<QTabWidget*>(root)) {
            for (int i = 0; i < t->count(); ++i)
                out.insert(qm::app::mnemonicOf(t->tabText(i)), t->tabText(i));
            continue;
        }
        // findChildren() leaves out the widget it is called on, so the root is added by hand;
        // without that a root that is itself a button or a label would be missed.
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        for (QWidget* w : all) {
            if (w->objectName().startsWith(QStringLiteral("qt_")))
                continue;
            // Buttons go in even without a mnemonic, which puts them under the null key for the
            // caller to judge. A label counts only when it has both a buddy and a mnemonic,
            // because plain text needs no key. Buttons inside a tab bar are Qt's own scroll
            // buttons and are passed over.
            if (auto* b = qobject_cast<QAbstractButton*>(w);
                b && !b->text().isEmpty() && !qobject_cast<QTabBar*>(b->parentWidget()))
                out.insert(qm::app::mnemonicOf(b->text()), b->text());
            else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy() && qm::app::mnemonicOf(l->text()) != QChar())
                out.insert(qm::app::mnemonicOf(l->text()), l->text());
        }
    }
    return out;
}

// Input controls under `root` that a screen reader could not name.
QStringList unnamed(QWidget* root)
{
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Parts of Qt's own controls (tab scroll buttons, a table's corner) are named by them.
        if (w->objectName().startsWith(QStringLiteral("qt_")) || qobject_cast<QTabBar*>(w->parentWidget()) ||
            qobject_cast<QAbstractItemView*>(w->parentWidget()))
            continue;
        // Only widgets that take input need a name; labels, frames and containers fall out here.
        // QHeaderView derives from QAbstractItemView and so passes this test, which is why it is
        // sorted out separately below.
        if (!(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
              qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w)))
            continue;
        // Item views' own header sections are named by the view.
        if (qobject_cast<QHeaderView*>(w))
            continue;
        // A missing accessible interface counts the same as a blank name. The object name goes in
        // the result, or the class name when there is none, so that a failure message still points
        // at something.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return out;
}

}  // namespace

// Each test builds its own main window, so no state of one window passes to the next. Qt Test
// finds the private slots through the meta-object, and runs nothingClippedAtAnyDpi once for every
// row that the slot of the same name ending in _data adds.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void tabKeyFollowsEveryPageAsLaidOut()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        // One list for each page, in page order. The comparison is exact, so adding, renaming or
        // moving a focusable control on a page means changing its list as well.
        const std::vector<std::vector<const char*>> expected = {
            {"c1", "bID", "bUser", "bPass", "bURL", "bConnect", "c2", "wURL", "wUser", "wPass", "cat", "sService", "sSetUp",
             "bOk"},
            {"bCount", "bCount2", "bWait", "bWait2", "pwait", "RadioButton1", "RadioButton2", "RadioButton3", "strip",
             "PU", "Add", "LB", "Button19", "Button17", "pServ", "pPort", "bAdvanced", "Button2"},
            {"urlAdd", "bAdd", "Button7", "Button11", "List", "bAddFile", "Button3", "bUndo", "bPreview", "Button1",
             "Button4", "Button5", "Button9"},
            {"Edit1", "Button12", "ListE", "Button16", "bUndoE", "Button13", "Button14", "Button15"},
            {"AM", "Button20"},
        };
        for (int page = 0; page < 5; ++page) {
            QStringList want;
            for (const char* name : expected[static_cast<std::size_t>(page)])
                want << QString::fromLatin1(name);
            QCOMPARE(tabOrder(&w, w.page(page)), want);
        }
        // The advanced settings, down their groups as laid out.
        auto* advanced = w.findChild<QWidget*>(QStringLiteral("FAdvanced"));
        QVERIFY(advanced);
        QCOMPARE(tabOrder(advanced, advanced),
                 (QStringList{QStringLiteral("wpApi"), QStringLiteral("neverTwice"), QStringLiteral("dropTracking"),
                              QStringLiteral("requestLimit"), QStringLiteral("bClientId"),
                              QStringLiteral("bClientSecret"), QStringLiteral("bAuthUrl"), QStringLiteral("bTokenUrl"),
                              QStringLiteral("bApiBase"), QStringLiteral("hRobots"), QStringLiteral("hPages"),
                              QStringLiteral("hDepth"), QStringLiteral("hTime"), QStringLiteral("hDelay"),
                              QStringLiteral("bOK"), QStringLiteral("bCancel")}));
    }

    void everyControlHasANameAndEveryAltKeyOneOwner()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        // The path is queued before New1 is triggered, so that the answer is there when the action
        // runs; the current project then has to be number 0.
        dialogs.files.push_back(QString::fromStdString(place.dir.file("a.qup")));
        w.New1->trigger();
        QCOMPARE(w.currentProject(), 0);

        struct Scope {
            QString name;
            QList<QWidget*> roots;  // shown together
            QList<QAction*> menus;
            QWidget* named;  // whose input controls need names
        };
        QList<Scope> scopes;
        // The frame with each page in turn (one page shows at a time).
        const QList<QWidget*> frame = {
            w.Button6, w.Button10, w.Button8, w.PC,
            w.centralWidget()->findChild<QLabel*>(QStringLiteral("Label1"), Qt::FindDirectChildrenOnly)};
        for (int page = 0; page < w.PC->count(); ++page)
            scopes.append({QStringLiteral("page %1").arg(page), frame + QList<QWidget*>{w.page(page)},
                           w.menuBar()->actions(), w.page(page)});
        scopes.append({QStringLiteral("frame"), frame, w.menuBar()->actions(), w.centralWidget()});
        // The casts give all four entries one type, which the braced list needs for its element
        // type to be deduced.
        for (QWidget* dialog :
             {static_cast<QWidget*>(w.getDialog()), static_cast<QWidget*>(w.aboutBox()),
              static_cast<QWidget*>(w.logWindow()), w.findChild<QWidget*>(QStringLiteral("FAdvanced"))}) {
            QVERIFY(dialog);
            scopes.append({dialog->objectName(), {dialog}, {}, dialog});
        }

        for (const Scope& scope : scopes) {
            const QMultiMap<QChar, QString> keys = altKeys(scope.roots, scope.menus);
            // The null key is exempt because it gathers all texts that have no mnemonic, and
            // several of those are allowed.
            for (const QChar key : keys.uniqueKeys())
                QVERIFY2(key.isNull() || keys.count(key) == 1,
                         qPrintable(scope.name + QStringLiteral(": Alt+%1 for ").arg(key) +
                                    keys.values(key).join(QStringLiteral(", "))));
            // A button or tab goes without a key only when every letter of it is in use.
            for (const QString& text : keys.values(QChar())) {
                // A text "Go" without a key passes only if both g and o are keys in this scope
                // already. The letters are compared in lower case, so the keys must be in lower
                // case to match; spaces and punctuation are skipped.
                for (const QChar c : text.toLower())
                    QVERIFY2(!c.isLetterOrNumber() || keys.contains(c),
                             qPrintable(scope.name + QStringLiteral(": %1 could have Alt+%2").arg(text).arg(c)));
            }
            const QStringList nameless = unnamed(scope.named);
            QVERIFY2(nameless.isEmpty(),
                     qPrintable(scope.name + QStringLiteral(": unnamed ") + nameless.join(QStringLiteral(", "))));
        }

        // Alt and a caption's key reach its field, as the user types them.
        w.show();
        w.activateWindow();
        // Shortcuts and focus need an active window, so the key press has to wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.PC->setCurrentIndex(0);
        QLabel* caption = nullptr;
        for (QLabel* l : w.page(0)->findChildren<QLabel*>())
            if (!caption && l->buddy() && !qm::app::mnemonicOf(l->text()).isNull())
                caption = l;
        QVERIFY(caption);
        // Focus starts on another control, so finding it on the buddy afterwards shows that the
        // key press moved it there.
        qm::test::ctl<QWidget>(w, "bOk")->setFocus();
        QTest::keyClick(&w, qm::app::mnemonicOf(caption->text()).toLatin1(), Qt::AltModifier);
        QTRY_VERIFY2(caption->buddy()->hasFocus(), qPrintable(caption->text()));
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
        // Set before the window is built, so that its widgets are created at this row's density.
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
            // Pending layout and show events have to run before anything is measured, hence
            // processEvents() after each page change.
            w.pageContents(page)->setVisible(true);
            QApplication::processEvents();
            const QStringList bad = clipped(&w);
            QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("page %1: ").arg(page) + bad.join(QStringLiteral("; "))));
            // A label beside its field keeps a gap from it.
            for (const QLabel* label : w.pageContents(page)->findChildren<QLabel*>()) {
                const QWidget* field = label->buddy();
                if (!label->isVisible() || !field || !field->isVisible())
                    continue;
                // Label and field may have different parents, so both rectangles are mapped to
                // window coordinates before they are compared.
                const QRect l(label->mapTo(&w, QPoint(0, 0)), label->size());
                const QRect f(field->mapTo(&w, QPoint(0, 0)), field->size());
                // The mnemonic's ampersand is not drawn and would make the measured text too wide.
                const QString text = label->text().remove(QLatin1Char('&'));
                const int textEnd = l.left() + label->contentsRect().left() + label->fontMetrics().horizontalAdvance(text);
                // Only a field on the same row and further right is checked; one placed below its
                // caption is not. With a label at 10, no inner margin and text 50 wide, the text
                // ends at 60, so a field at 63 passes and one at 62 fails.
                if (f.top() < l.bottom() && l.top() < f.bottom() && f.left() > l.left())
                    QVERIFY2(f.left() - textEnd >= 3, qPrintable(label->text()));
            }
        }
        // The URL list: the address takes the free width, a visit date and every header show whole.
        {
            w.PC->setCurrentIndex(2);
            w.pageContents(2)->setVisible(true);
            QApplication::processEvents();
            const auto* header = qm::test::ctl<QTableView>(w, "List")->horizontalHeader();
            const QFontMetrics fm(header->font());
            // Equal widths mean the three columns fill the view exactly, with neither a gap at the
            // right nor a need to scroll.
            QCOMPARE(header->length(), header->viewport()->width());
            QVERIFY2(header->sectionSize(1) > header->sectionSize(0) + header->sectionSize(2),
                     qPrintable(QString::number(header->sectionSize(1))));
            QVERIFY(header->sectionSize(2) > fm.horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")));
            for (int c = 0; c < 3; ++c) {
                const QString caption = header->model()->headerData(c, Qt::Horizontal).toString();
                QVERIFY2(header->sectionSize(c) > fm.horizontalAdvance(caption), qPrintable(caption));
            }
        }
        // The run state, the status bar's last section, keeps clear of the window's edge.
        const int runTextEnd = w.SBarRun->mapTo(&w, w.SBarRun->contentsRect().topRight()).x();
        QVERIFY2(w.width() - 1 - runTextEnd >= w.fontMetrics().averageCharWidth(),
                 qPrintable(QStringLiteral("%1 of %2").arg(runTextEnd).arg(w.width())));
        w.getDialog()->Label2->setText(QStringLiteral("http://example.com/"));
        w.getDialog()->Label4->setText(QStringLiteral("123456"));
        w.getDialog()->show();
        QApplication::processEvents();
        if (dpi == 96)
            QCOMPARE(w.getDialog()->size(), QSize(368, 163));
        const QStringList bad = clipped(w.getDialog());
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral("; "))));
        w.getDialog()->hide();
        // A crawl's limits and robots line, as a run shows them, whole at every size.
        qm::HarvestSettings limits;
        limits.maxPages = 1000000;
        limits.maxTime = 604800;
        limits.delay = 60000;
        w.getDialog()->startRun(QStringLiteral("http://example.com/"));
        w.getDialog()->showLimits(limits);
        w.getDialog()->Label6->setText(QStringLiteral("robots.txt kept 123456 pages out"));
        w.getDialog()->show();
        QApplication::processEvents();
        const QStringList cut = clipped(w.getDialog());
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("limits: ") + cut.join(QStringLiteral("; "))));
        // Multiplying before dividing keeps the integer arithmetic exact: the bound is 736 at 96,
        // 1104 at 144 and 1472 at 192, whereas dpi / 96 taken first would give 1 at 144.
        QVERIFY(w.getDialog()->width() < 2 * 368 * dpi / 96);
        // A long address is drawn shortened in the middle, with both its ends, never cut at the edge.
        const QString longAddress = QStringLiteral("http://example.com/") + QString(200, QLatin1Char('x')) +
                                    QStringLiteral("/the-end.html");
        w.getDialog()->startRun(longAddress);
        QApplication::processEvents();
        QLabel* address = w.getDialog()->Label2;
        // text() still returns the full address, so the shortening must happen in painting and can
        // be checked only from the picture.
        QCOMPARE(address->text(), longAddress);
        // An ordinary label with the same font, palette, background and size serves as the
        // reference picture.
        QLabel plain;
        plain.setFont(address->font());
        plain.setPalette(address->palette());
        plain.setAutoFillBackground(address->autoFillBackground());
        plain.resize(address->size());
        const QString shown = address->fontMetrics().elidedText(longAddress, Qt::ElideMiddle, address->contentsRect().width());
        // Makes sure the reference text really is shortened and keeps both ends, since otherwise
        // matching pictures would prove little.
        QVERIFY2(shown.startsWith(QStringLiteral("http://example.")) && shown.contains(QChar(0x2026)) &&
                     shown.endsWith(QStringLiteral("/the-end.html")),
                 qPrintable(shown + QStringLiteral(" in ") + QString::number(address->contentsRect().width())));
        plain.setText(shown);
        // Both pictures are brought to one pixel format, so a difference in format alone cannot
        // make them unequal.
        QCOMPARE(address->grab().toImage().convertToFormat(QImage::Format_ARGB32),
                 plain.grab().toImage().convertToFormat(QImage::Format_ARGB32));
        w.getDialog()->hide();
        for (QDialog* dialog : w.findChildren<QDialog*>(QStringLiteral("FAdvanced"))) {
            dialog->show();
            QApplication::processEvents();
            const QStringList cut = clipped(dialog);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("FAdvanced: ") + cut.join(QStringLiteral("; "))));
            dialog->hide();
        }
        // The loop above passes without checking anything when no such dialog is found, so its
        // existence is asserted here.
        QVERIFY(w.findChild<QDialog*>(QStringLiteral("FAdvanced")));
        useDpi(96);
    }
};

// Supplies main(), which creates the application object and runs the test class. The moc output is
// included after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
