#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "app/pages/advanced_settings.h"
#include "app/spin_edit.h"
#include "app/tfmain.h"
#include "main_window_fixture.h"
#include "project/settings_table.h"
#include "scripted_dialogs.h"

using qm::app::Dialogs;
using qm::app::SpinEdit;
using qm::app::TFMain;
using qm::test::MainWindowPlace;
using qm::test::ScriptedDialogs;

namespace {

// Writes into the editor inside the spin box and so goes round setValue and its clamping. Text
// that is out of range stays pending until interpretText runs or the field is left.
void type(SpinEdit* spin, const QString& text) { spin->findChild<QLineEdit*>()->setText(text); }

QStringList lbLines(TFMain& w)
{
    QStringList out;
    for (int i = 0; i < qm::test::ctl<QListWidget>(w, "LB")->count(); ++i)
        out << qm::test::ctl<QListWidget>(w, "LB")->item(i)->text();
    return out;
}

std::vector<std::string> mirror(TFMain& w) { return *w.state().pingList(); }

}  // namespace

namespace {

// A desktop where no browser can be opened; the addresses it was asked to open are kept.
class NoBrowserMain : public TFMain {
public:
    using TFMain::TFMain;
    // In call order, so a test can tell both that no address was opened and that exactly one was.
    QList<QUrl> opened;
    bool openInBrowser(const QUrl& url) override
    {
        // The address is recorded before failure is reported, so the caller takes its path for a
        // missing browser while the test still sees what it asked for.
        opened << url;
        return false;
    }
};

// The top-level window named `name`, once it shows.
QWidget* shownWindow(const char* name)
{
    // topLevelWidgets also returns hidden windows, and the advanced window exists in the main
    // window from the start, so the name alone would not show that it was opened.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    // Null is an ordinary result here: callers test for it, and the poll below simply tries again.
    return nullptr;
}

}  // namespace

class SettingsPageTest : public QObject {
    Q_OBJECT
private slots:
    // The stored pairs are deliberately awkward: the waits are too large and the counts are in the
    // wrong order. Loading has to repair both without a box and without marking the page changed.
    void pageShowsTheLoadedSettings()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        {
            // The inner block drops this store handle before the window is built and loads from
            // the same place.
            auto store = place.store();
            QVERIFY(store->open());
            store->writeInt("wait", 1000);
            store->writeInt("wait2", 2000);
            store->writeInt("perRun", 4);
            store->writeInt("perRun2", 2);
            store->writeInt("body", 2);
            store->writeInt("dostrip", 1);
            // The line break at the end must not produce an empty row: two addresses are expected
            // in the list and in the state.
            store->writeText("pingURL", "http://a/RPC\r\nhttp://b/?u=[URL]\r\n");
            store->writeText("proxy", "cache.lan");
            store->writeInt("proxyport", 3128);
            store->writeInt("pingwait", 9);
        }
        TFMain w(place.options());
        // 1000 and 2000 both come out as 360. That is a limit on loading, not the field's own,
        // since bWait2 accepts a typed 2880 in the clamping test.
        QCOMPARE(qm::test::ctl<qm::app::SpinEdit>(w, "bWait")->value(), 360);
        QCOMPARE(qm::test::ctl<qm::app::SpinEdit>(w, "bWait2")->value(), 360);
        // The stored 4 and 2 are swapped, so the lower count is in bCount and the higher in
        // bCount2.
        QCOMPARE(qm::test::ctl<qm::app::SpinEdit>(w, "bCount")->value(), 2);
        QCOMPARE(qm::test::ctl<qm::app::SpinEdit>(w, "bCount2")->value(), 4);
        // A stored body of 2 selects RadioButton3. The save test shows the step below it:
        // RadioButton2 is stored as 1.
        QVERIFY(qm::test::ctl<QRadioButton>(w, "RadioButton3")->isChecked());
        QVERIFY(qm::test::ctl<QCheckBox>(w, "strip")->isChecked());
        QCOMPARE(lbLines(w), (QStringList{QStringLiteral("http://a/RPC"), QStringLiteral("http://b/?u=[URL]")}));
        QCOMPARE(mirror(w), (std::vector<std::string>{"http://a/RPC", "http://b/?u=[URL]"}));
        QCOMPARE(qm::test::ctl<QLineEdit>(w, "pServ")->text(), QStringLiteral("cache.lan"));
        QCOMPARE(qm::test::ctl<QLineEdit>(w, "pPort")->text(), QStringLiteral("3128"));
        QCOMPARE(qm::test::ctl<qm::app::SpinEdit>(w, "pwait")->value(), 9);
        // Filling the widgets fires their change signals as well, so loading must not leave the
        // page marked as changed.
        QVERIFY(!w.settingsChanged());
        QVERIFY(dialogs.shown.empty());
    }

    // Supplies the rows for the test of the same name without _data. Text that is no number, or no
    // text at all, falls to the field's minimum rather than back to its earlier value: "abc" gives
    // 1 and an empty wait gives 5.
    void spinFieldsClampTypedText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::newRow("count above") << QStringLiteral("bCount2") << QStringLiteral("25") << 20;
        QTest::newRow("count below") << QStringLiteral("bCount") << QStringLiteral("0") << 1;
        QTest::newRow("count not a number") << QStringLiteral("bCount2") << QStringLiteral("abc") << 1;
        QTest::newRow("wait below") << QStringLiteral("bWait") << QStringLiteral("3") << 5;
        QTest::newRow("wait above") << QStringLiteral("bWait2") << QStringLiteral("9999") << 2880;
        QTest::newRow("wait empty") << QStringLiteral("bWait2") << QStringLiteral("") << 5;
        QTest::newRow("ping wait above") << QStringLiteral("pwait") << QStringLiteral("61") << 60;
        QTest::newRow("ping wait negative") << QStringLiteral("pwait") << QStringLiteral("-4") << 0;
        // The upper limit itself is allowed, so 2880 must come through unaltered.
        QTest::newRow("in range") << QStringLiteral("bWait2") << QStringLiteral("2880") << 2880;
    }
    // Runs once per row with a new window, so no value typed for one row is left over for the
    // next.
    void spinFieldsClampTypedText()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, value);
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        auto* spin = w.findChild<SpinEdit*>(field);
        QVERIFY(spin);
        type(spin, typed);
        spin->interpretText();  // what leaving the field does
        QCOMPARE(spin->value(), value);
        // Far above the limits in the table, so a value set from code has to be clamped just as
        // typed text is.
        spin->setValue(100000);
        QCOMPARE(spin->value(), spin->maximum());
    }

    // Save Changes stores what the page holds: pairs in order, the port's leading number,
    // the proxy as typed, an empty ping list replaced by the default address.
    void saveChangesStoresThePage()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        QSignalSpy waitChanged(&w, &TFMain::waitLimitsChanged);
        QSignalSpy proxy(&w, &TFMain::proxyChanged);
        w.PC->setCurrentIndex(1);
        type(qm::test::ctl<qm::app::SpinEdit>(w, "bCount"), QStringLiteral("7"));
        type(qm::test::ctl<qm::app::SpinEdit>(w, "bCount2"),
             QStringLiteral("25"));  // becomes 20 when the field is left
        qm::test::ctl<qm::app::SpinEdit>(w, "bCount")->interpretText();
        qm::test::ctl<qm::app::SpinEdit>(w, "bWait")->setValue(30);
        qm::test::ctl<qm::app::SpinEdit>(w, "bWait2")->setValue(10);
        qm::test::ctl<qm::app::SpinEdit>(w, "pwait")->setValue(12);
        qm::test::ctl<QRadioButton>(w, "RadioButton2")->setChecked(true);
        qm::test::ctl<QCheckBox>(w, "strip")->setChecked(true);
        qm::test::ctl<QLineEdit>(w, "pServ")->setText(QStringLiteral("   "));
        qm::test::ctl<QLineEdit>(w, "pPort")->setText(QStringLiteral("8080abc"));
        qm::test::ctl<QListWidget>(w, "LB")->setCurrentRow(0);
        qm::test::click(w, "Button17");
        QVERIFY(w.settingsChanged());

        qm::test::click(w, "Button2");
        QCOMPARE(dialogs.texts(), QStringList{qm::app::kSettingsSaved()});
        QCOMPARE(dialogs.shown.front().buttons, Dialogs::Buttons(Dialogs::Ok));
        QVERIFY(!w.settingsChanged());
        QCOMPARE(waitChanged.count(), 1);
        QCOMPARE(proxy.count(), 1);
        QCOMPARE(proxy.front().at(0).toString(), QStringLiteral("   "));
        QCOMPARE(proxy.front().at(1).toInt(), 8080);

        auto store = place.store();
        QCOMPARE(store->readInt("perRun"), std::optional<std::int32_t>(7));
        QCOMPARE(store->readInt("perRun2"), std::optional<std::int32_t>(20));
        QCOMPARE(store->readInt("wait"), std::optional<std::int32_t>(10));
        QCOMPARE(store->readInt("wait2"), std::optional<std::int32_t>(30));
        QCOMPARE(store->readInt("pingwait"), std::optional<std::int32_t>(12));
        QCOMPARE(store->readInt("body"), std::optional<std::int32_t>(1));
        QCOMPARE(store->readInt("dostrip"), std::optional<std::int32_t>(1));
        QCOMPARE(store->readInt("proxyport"), std::optional<std::int32_t>(8080));
        QCOMPARE(store->readText("proxy"), std::optional<std::string>("   "));
        const std::string defaultPing = qm::ProgramSettings().defaultPingAddress();
        QCOMPARE(store->readText("pingURL"), std::optional<std::string>(defaultPing));
        // The page is filled again from what was stored.
        QCOMPARE(qm::test::ctl<qm::app::SpinEdit>(w, "bWait")->value(), 10);
        QCOMPARE(qm::test::ctl<qm::app::SpinEdit>(w, "bWait2")->value(), 30);
        QCOMPARE(lbLines(w), QStringList{QString::fromStdString(defaultPing)});
        {
            QCOMPARE(w.state().settings()->wait, 10);
            QCOMPARE(w.state().settings()->perRun2, 20);
        }

        // Untouched wait fields: no new wait is drawn.
        dialogs.clear();
        qm::test::ctl<QLineEdit>(w, "pPort")->setText(QStringLiteral("abc"));
        qm::test::click(w, "Button2");
        QCOMPARE(waitChanged.count(), 1);
        QCOMPARE(place.store()->readInt("proxyport"), std::optional<std::int32_t>(0));
        QCOMPARE(dialogs.texts(), QStringList{qm::app::kSettingsSaved()});
    }

    void bloggerConnectShowsTheAddressAndSaysWhereTheClientIdGoes()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        {
            auto store = place.store();
            QVERIFY(store->open());
            store->writeText("bloggerAuthUrl", "http://127.0.0.1:9/auth");
        }
        NoBrowserMain w(place.options());
        dialogs.files.push_back(QString::fromStdString(place.dir.file("a.qup")));
        w.New1->trigger();
        w.PC->setCurrentIndex(0);

        // No client id: the box says where it goes, and Yes opens that place.
        dialogs.clear();
        dialogs.answers = {Dialogs::Yes};
        bool advancedShown = false;
        QTimer::singleShot(0, &w, [&] {
            if (QWidget* advanced = shownWindow("FAdvanced")) {
                advancedShown = true;
                advanced->close();
            }
        });
        qm::test::click(w, "bConnect");
        QCOMPARE(dialogs.shown.size(), std::size_t(1));
        QVERIFY(dialogs.texts().front().contains(QStringLiteral("Program Settings > Advanced...")));
        QVERIFY(advancedShown);
        QCOMPARE(w.PC->currentWidget(), w.TS1);
        QVERIFY(w.opened.isEmpty());

        // With a client id and no browser: the address waits in the dialog to be copied, the
        // dialog says the browser did not open, and Cancel is no error.
        qm::ProgramSettings s = w.state().settingsCopy();
        s.bloggerClientId = "client-1";
        w.state().setSettings(s);
        w.PC->setCurrentIndex(0);
        qm::test::ctl<QLineEdit>(w, "bID")->setText(QStringLiteral("12"));
        dialogs.clear();
        QString address, said, copied;
        QTimer poll;
        int tries = 0;
        connect(&poll, &QTimer::timeout, &w, [&] {
            QWidget* wait = shownWindow("BloggerConnectWait");
            auto* field = wait ? wait->findChild<QLineEdit*>(QStringLiteral("SignInAddress")) : nullptr;
            if ((!field || field->text().isEmpty() || w.opened.isEmpty()) && ++tries < 500)
                return;
            poll.stop();
            if (!wait)
                return;
            address = field->text();
            said = wait->findChild<QLabel*>(QStringLiteral("BrowserStatus"))->text();
            wait->findChild<QPushButton*>(QStringLiteral("bCopy"))->click();
            copied = QApplication::clipboard()->text();
            wait->findChild<QPushButton*>(QStringLiteral("bCancel"))->click();
        });
        poll.start(10);
        qm::test::click(w, "bConnect");
        QVERIFY2(address.startsWith(QStringLiteral("http://127.0.0.1:9/auth?")),
                 qPrintable(dialogs.texts().join(u'|')));
        QCOMPARE(w.opened, QList<QUrl>{QUrl(address)});
        QVERIFY(said.contains(QStringLiteral("No browser could be opened")));
        QCOMPARE(copied, address);
        QVERIFY(dialogs.shown.empty());
    }

    // Follows the advanced values through loading, Cancel, OK and finally Save Changes on the
    // page, which must store them along with the page's own.
    void advancedSettingsAreLoadedAndSavedWithThePage()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        {
            auto store = place.store();
            QVERIFY(store->open());
            store->writeInt("wordpressApi", 2);
            store->writeInt("nevertwice", 0);
            store->writeInt("droptracking", 0);
            store->writeInt("requestLimit", 45);
            store->writeInt("harvestRobots", 0);
            store->writeInt("harvestMaxPages", 40);
            store->writeText("bloggerClientId", "client-1");
            store->writeText("bloggerApiBase", "http://127.0.0.1:9/v3");
        }
        TFMain w(place.options());
        w.PC->setCurrentIndex(1);
        // The window is a child of the main window and exists before it is first opened, so its
        // fields can be read and set while it is hidden.
        auto* advanced = w.findChild<qm::app::AdvancedSettings*>(QStringLiteral("FAdvanced"));
        QVERIFY(advanced);
        // The window opens from its button, modally, and says where its values are kept.
        QString note;
        // Queued first because the click on bAdvanced does not return until the window is closed.
        // Cancel inside the handler is what ends it.
        QTimer::singleShot(0, advanced, [advanced, &note] {
            QVERIFY(advanced->isVisible());
            note = advanced->findChild<QLabel*>(QStringLiteral("AdvancedNote"))->text();
            advanced->bCancel->click();
        });
        qm::test::click(w, "bAdvanced");
        QVERIFY(!advanced->isVisible());
        QVERIFY(!w.settingsChanged());
        QVERIFY2(note.contains(place.settingsFile()), qPrintable(note));

        // Cancel puts back what it was opened with; OK saves at once.
        for (const bool ok : {false, true}) {
            dialogs.clear();
            // Both passes enter 321 while the window is open. The Cancel pass must bring back the
            // default delay, and the OK pass must keep 321.
            QTimer::singleShot(0, advanced, [advanced, ok] {
                advanced->hDelay->setValue(321);
                (ok ? advanced->bOK : advanced->bCancel)->click();
            });
            qm::test::click(w, "bAdvanced");
            QCOMPARE(advanced->hDelay->value(), ok ? 321 : qm::ProgramSettings().harvest.delay);
            QVERIFY(!w.settingsChanged());
            // harvestDelay was not among the values stored at the start, so finding nothing after
            // Cancel proves that Cancel wrote nothing.
            QCOMPARE(place.store()->readInt("harvestDelay"), ok ? std::optional<std::int32_t>(321) : std::nullopt);
            QCOMPARE(dialogs.texts(), ok ? QStringList{qm::app::kSettingsSaved()} : QStringList());
        }

        QCOMPARE(advanced->wpApi->currentIndex(), 2);
        QVERIFY(!advanced->neverTwice->isChecked());
        // Saved twice above without a word about them: still the stored choices.
        QVERIFY(!advanced->dropTracking->isChecked());
        QCOMPARE(place.store()->readInt("droptracking"), std::optional<std::int32_t>(0));
        QCOMPARE(advanced->requestLimit->value(), 45);
        QVERIFY(!advanced->hRobots->isChecked());
        QCOMPARE(advanced->hPages->value(), 40);
        QCOMPARE(advanced->bClientId->text(), QStringLiteral("client-1"));
        QCOMPARE(advanced->bClientSecret->echoMode(), QLineEdit::Password);
        QCOMPARE(advanced->bApiBase->text(), QStringLiteral("http://127.0.0.1:9/v3"));
        QVERIFY(advanced->bAuthUrl->text().isEmpty());  // the built-in address, as the hint

        // Set directly on the hidden window, without OK, so the change must mark the page as
        // changed and wait for Save Changes.
        advanced->wpApi->setCurrentIndex(1);
        QVERIFY(w.settingsChanged());
        advanced->neverTwice->setChecked(true);
        QTest::keyClicks(advanced->bClientSecret, QStringLiteral("hush"));
        advanced->bApiBase->clear();
        QTest::keyClicks(advanced->bTokenUrl, QStringLiteral("http://127.0.0.1:9/token"));
        advanced->hDelay->setValue(250);
        advanced->requestLimit->setValue(60);
        // Made after the OK pass above, so it counts only the signal from the coming save, where
        // the limit goes from 45 to 60.
        QSignalSpy limit(&w, &TFMain::requestLimitChanged);
        dialogs.clear();
        qm::test::click(w, "Button2");
        QCOMPARE(limit.count(), 1);
        QCOMPARE(limit.front().front().toInt(), 60);
        QCOMPARE(dialogs.texts(), QStringList{qm::app::kSettingsSaved()});
        QVERIFY(!w.settingsChanged());

        auto store = place.store();
        QCOMPARE(store->readInt("wordpressApi"), std::optional<std::int32_t>(1));
        QCOMPARE(store->readInt("nevertwice"), std::optional<std::int32_t>(1));
        QCOMPARE(store->readInt("harvestDelay"), std::optional<std::int32_t>(250));
        QCOMPARE(store->readInt("requestLimit"), std::optional<std::int32_t>(60));
        // Not touched since loading, so the save must keep 40 rather than put a default in its
        // place.
        QCOMPARE(store->readInt("harvestMaxPages"), std::optional<std::int32_t>(40));
        QCOMPARE(store->readText("bloggerTokenUrl"), std::optional<std::string>("http://127.0.0.1:9/token"));
        // A cleared address is stored as empty text, while the running settings fall back to the
        // built-in one, as the endpoint check below shows.
        QCOMPARE(store->readText("bloggerApiBase"), std::optional<std::string>(""));
        const auto sealed = store->readText("bloggerClientSecret");
        // The stored text must be present but must not contain the typed word. The settings in
        // memory still hold the word itself.
        QVERIFY(sealed && !sealed->empty() && sealed->find("hush") == std::string::npos);
        const qm::ProgramSettings s = w.state().settingsCopy();
        QCOMPARE(s.bloggerClientSecret, std::string("hush"));
        QCOMPARE(s.endpoints.bloggerApiBase, qm::Endpoints{}.bloggerApiBase);
        QCOMPARE(s.harvest.delay, 250);
    }

    // Every setting the window edits has a control bound to it: a value other than the built-in
    // one in each goes from the settings through the controls into the store and back unchanged.
    void everySettingOfTheWindowGoesThroughItsControl()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        const qm::ProgramSettings builtIn = w.state().settingsCopy();
        qm::ProgramSettings s = builtIn;
        std::vector<const qm::Setting*> edited;
        for (const qm::Setting& d : qm::settingsTable()) {
            if (d.group.empty())
                continue;
            edited.push_back(&d);
            if (d.type == qm::SettingType::Bool)
                qm::setInt(d, s, 1 - qm::defaultInt(d));
            else if (qm::isNumber(d))  // next to the default, so a pair stays in order
                qm::setInt(d, s, qm::defaultInt(d) < d.most ? qm::defaultInt(d) + 1 : qm::defaultInt(d) - 1);
            else if (d.type == qm::SettingType::List)
                qm::setText(d, s, "http://127.0.0.1:9/a?u=[URL]\r\nhttp://127.0.0.1:9/b\r\n");
            else
                qm::setText(d, s, "http://127.0.0.1:9/" + std::string(d.key));
        }
        QVERIFY(edited.size() > 20);
        w.state().setSettings(s);
        w.PC->setCurrentIndex(1);
        w.TS1->showPage();
        // Only the controls hold the values now.
        w.state().setSettings(builtIn);
        qm::test::click(w, "Button2");
        QCOMPARE(dialogs.texts(), QStringList{qm::app::kSettingsSaved()});
        const qm::ProgramSettings loaded = qm::loadSettings(*place.store()).settings;
        for (const qm::Setting* d : edited) {
            const auto value = [d](const qm::ProgramSettings& in) {
                return qm::isNumber(*d) ? std::to_string(qm::intValue(*d, in)) : qm::textValue(*d, in);
            };
            QVERIFY2(value(loaded) == value(s), d->key.data());
        }
    }

    // Works the list through Add, Edit (Button19) and Delete (Button17). After most steps both the
    // rows and the copy in the shared state are compared, since a change to one without the other
    // would go unnoticed on screen.
    void pingListAddEditDelete()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        const QString first = QString::fromStdString(qm::ProgramSettings().defaultPingAddress());

        // Only spaces and a tab: after trimming nothing is left, so the list keeps its single
        // default row and the page stays unchanged.
        qm::test::ctl<QLineEdit>(w, "PU")->setText(QStringLiteral(" \t "));
        qm::test::click(w, "Add");
        QCOMPARE(qm::test::ctl<QListWidget>(w, "LB")->count(), 1);
        QVERIFY(!w.settingsChanged());

        // The spaces around the address must be gone in the list and in the state, and the box is
        // emptied once the address is taken.
        qm::test::ctl<QLineEdit>(w, "PU")->setText(QStringLiteral("  http://rpc.example/ping  "));
        qm::test::click(w, "Add");
        QCOMPARE(lbLines(w), (QStringList{first, QStringLiteral("http://rpc.example/ping")}));
        QCOMPARE(qm::test::ctl<QLineEdit>(w, "PU")->text(), QString());
        QVERIFY(w.settingsChanged());
        QCOMPARE(mirror(w).size(), std::size_t(2));
        QCOMPARE(mirror(w).back(), std::string("http://rpc.example/ping"));

        // Edit takes the line out into the box without marking the page changed.
        w.setSettingsChanged(false);
        qm::test::ctl<QListWidget>(w, "LB")->setCurrentRow(0);
        // Edit moves the address rather than copying it: row 0 goes into PU and one row remains.
        // If it were not added again, it would be missing from the list.
        qm::test::click(w, "Button19");
        QCOMPARE(qm::test::ctl<QLineEdit>(w, "PU")->text(), first);
        QCOMPARE(lbLines(w), QStringList{QStringLiteral("http://rpc.example/ping")});
        QCOMPARE(mirror(w), std::vector<std::string>{"http://rpc.example/ping"});
        QVERIFY(!w.settingsChanged());
        qm::test::click(w, "Add");  // back, at the end
        QCOMPARE(lbLines(w), (QStringList{QStringLiteral("http://rpc.example/ping"), first}));

        // Nothing selected: Edit and Delete do nothing.
        w.setSettingsChanged(false);
        // A list keeps its current row apart from its selection, so both are cleared to leave the
        // buttons nothing to act on.
        qm::test::ctl<QListWidget>(w, "LB")->clearSelection();
        qm::test::ctl<QListWidget>(w, "LB")->setCurrentRow(-1);
        qm::test::click(w, "Button19");
        qm::test::click(w, "Button17");
        QCOMPARE(qm::test::ctl<QListWidget>(w, "LB")->count(), 2);
        QVERIFY(!w.settingsChanged());

        // Row 1 is the default address, which went to the end when it was added again, so the
        // other address is the one that remains.
        qm::test::ctl<QListWidget>(w, "LB")->setCurrentRow(1);
        qm::test::click(w, "Button17");
        QCOMPARE(lbLines(w), QStringList{QStringLiteral("http://rpc.example/ping")});
        QCOMPARE(mirror(w), std::vector<std::string>{"http://rpc.example/ping"});
        QVERIFY(w.settingsChanged());

        // Showing the page again drops the unsaved list.
        w.TS1->showPage();
        // Nothing was saved in this test, so the page and the shared copy both return to the
        // single default address.
        QCOMPARE(lbLines(w), QStringList{first});
        QCOMPARE(mirror(w), std::vector<std::string>{first.toStdString()});
        QVERIFY(dialogs.shown.empty());
    }

    // A store that cannot be opened while the window is being built must give an error box and a
    // request to end, yet leave a window whose fields are filled.
    void unusableStoreAtStartEndsTheProgram()
    {
        ScriptedDialogs dialogs;
        qm::test::TempDir dir;
        // A plain file stands where the settings path needs a folder, so the path below it cannot
        // be created or opened.
        qm::test::writeFile(dir.file("blocker"), "not a folder");
        MainWindowPlace place;
        auto options = place.options();
        // Replaced before the window is built, because the constructor is what opens the store and
        // shows the box.
        options.store = std::make_shared<qm::app::QtSettingsStore>(
            place.programPath, QString::fromStdString(dir.file("blocker/settings/q.conf")));
        TFMain w(options);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Unrecoverable error:\nCould not access the registry.")});
        QCOMPARE(dialogs.shown.front().icon, Dialogs::Icon::Error);
        QVERIFY(w.endWasRequested());
        // With nothing loaded, the waits must hold 15 and 30 rather than zero or blank.
        QCOMPARE(qm::test::ctl<qm::app::SpinEdit>(w, "bWait")->value(), 15);
        QCOMPARE(qm::test::ctl<qm::app::SpinEdit>(w, "bWait2")->value(), 30);
    }

    // The store works at start and breaks before the save, so the failure appears in Save Changes
    // and not in the constructor.
    void failedSaveWarnsThenConfirmsAndEnds()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        QSignalSpy end(&w, &TFMain::endRequested);
        QVERIFY(!w.endWasRequested());
        // The settings folder turns into a file: the store can no longer be opened.
        const std::filesystem::path folder = QFileInfo(place.settingsFile()).absolutePath().toStdString();
        // The folder has to be removed first, as a file of the same name cannot be written while
        // it exists.
        std::filesystem::remove_all(folder);
        qm::test::writeFile(folder.string(), "blocked");

        qm::test::click(w, "Button2");
        // The order matters: the warning comes first, and the usual confirmation still follows
        // although the store could not be opened.
        QCOMPARE(dialogs.texts(),
                 (QStringList{QStringLiteral("Could not access the registry.\nOptions will not be saved."),
                              qm::app::kSettingsSaved()}));
        QCOMPARE(dialogs.shown.front().icon, Dialogs::Icon::Warning);
        QVERIFY(w.endWasRequested());
        // The failed save must ask for the end once, even though two boxes were shown.
        QCOMPARE(end.count(), 1);
    }
};

// Supplies main with a QApplication, which the widgets need. The generated moc code is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(SettingsPageTest)
#include "settings_page_test.moc"
