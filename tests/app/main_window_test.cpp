#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

#include "app/instance_guard.h"
#include "app/language.h"
#include "app/mnemonics.h"
#include "app/spin_edit.h"
#include "app/tfmain.h"
#include "main_window_fixture.h"
#include "scripted_dialogs.h"

using qm::app::Dialogs;
using qm::app::InstanceGuard;
using qm::app::TFMain;
using qm::app::withoutMnemonic;
using qm::test::MainWindowPlace;
using qm::test::ScriptedDialogs;

namespace {

// Records when the account pages' Save Changes runs, counted in boxes shown so far.
class ProbeMain : public TFMain {
public:
    ProbeMain(const qm::app::TFMainOptions& o, ScriptedDialogs& d) : TFMain(o), dialogs_(d)
    {
        // The page exists by now because the base constructor has run. Each save notes how many
        // boxes had been shown at that moment: 0 is before the first question, 1 is between the
        // first and the second.
        connect(TS0, &qm::app::AccountPage::saving, this, [this] { accountSaves.push_back(dialogs_.shown.size()); });
    }
    std::vector<std::size_t> accountSaves;
    using TFMain::FormActivate;

private:
    // Held by reference, so the dialogs have to be declared before the window in every test that
    // uses this class.
    ScriptedDialogs& dialogs_;
};

// A desktop where no browser opens.
class NoBrowserMain : public TFMain {
public:
    using TFMain::TFMain;
    // Answering false tells the caller that nothing was opened, which sends the Help command to
    // the window inside the program.
    bool openInBrowser(const QUrl&) override { return false; }
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void controlsCarryTheirNamesAndCaptions()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        QCOMPARE(w.objectName(), QStringLiteral("TFMain"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Quillmere"));
        QCOMPARE(w.size(), QSize(786, 635));
        QCOMPARE(w.minimumSize(), w.maximumSize());

        const std::vector<std::pair<const char*, const char*>> buttons = {{"Button6", "Start"},
                                                                          {"Button10", "Stop"},
                                                                          {"Button8", "Show Log"},
                                                                          {"bOk", "Save Changes"},
                                                                          {"Button20", "Save Changes"},
                                                                          {"Button2", "Save Changes"},
                                                                          {"Add", "Add"},
                                                                          {"Button19", "Edit"},
                                                                          {"Button17", "Delete"},
                                                                          {"bAdd", "Add"},
                                                                          {"Button7", "Add From URL"},
                                                                          {"Button11", "Add From Single URL"},
                                                                          {"bAddFile", "Add From File"},
                                                                          {"Button3", "Delete"},
                                                                          {"Button1", "Select All"},
                                                                          {"Button4", "Select None"},
                                                                          {"Button5", "Invert Selection"},
                                                                          {"Button9", "Select Visited"},
                                                                          {"Button12", "Add"},
                                                                          {"Button16", "Delete"},
                                                                          {"Button13", "Select All"},
                                                                          {"Button14", "Invert Selection"},
                                                                          {"Button15", "Select None"},
                                                                          {"bPreview", "Preview"}};
        for (const auto& [name, caption] : buttons) {
            auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(b, name);
            QCOMPARE(withoutMnemonic(b->text()), QString::fromLatin1(caption));
        }
        for (const char* name : {"bID", "bUser", "bPass", "bURL", "wUser", "wPass", "wURL", "cat", "urlAdd", "Edit1",
                                 "PU", "pServ", "pPort"})
            QVERIFY2(w.findChild<QLineEdit*>(QString::fromLatin1(name)), name);
        QCOMPARE(qm::test::ctl<QLineEdit>(w, "bPass")->echoMode(), QLineEdit::Password);
        QCOMPARE(qm::test::ctl<QLineEdit>(w, "wPass")->echoMode(), QLineEdit::Password);
        for (const char* name : {"BV", "PC", "SBar", "LB", "AM", "List", "ListE", "c1", "c2", "strip", "bCount",
                                 "bCount2", "bWait", "bWait2", "pwait", "Image1", "Bevel1"})
            QVERIFY2(w.findChild<QWidget*>(QString::fromLatin1(name)), name);
        QCOMPARE(withoutMnemonic(qm::test::ctl<QCheckBox>(w, "strip")->text()),
                 QStringLiteral("Post HTML (Advanced Feature: See Help)"));
        QCOMPARE(withoutMnemonic(qm::test::ctl<QRadioButton>(w, "RadioButton1")->text()),
                 QStringLiteral("Use Meta Description"));
        QCOMPARE(withoutMnemonic(qm::test::ctl<QRadioButton>(w, "RadioButton2")->text()),
                 QStringLiteral("Use Random Text"));
        QCOMPARE(withoutMnemonic(qm::test::ctl<QRadioButton>(w, "RadioButton3")->text()),
                 QStringLiteral("Use QUM Tags"));

        const QStringList tabs = {QStringLiteral("Account Settings"), QStringLiteral("Program Settings"),
                                  QStringLiteral("URL List"),         QStringLiteral("Exclude URL List"),
                                  QStringLiteral("Posting Add-On"),   QStringLiteral("Feeds"),
                                  QStringLiteral("Post Options")};
        const QStringList pages = {QStringLiteral("TS0"), QStringLiteral("TS1"),     QStringLiteral("TS2"),
                                   QStringLiteral("TS3"), QStringLiteral("TS4"),     QStringLiteral("TSFeeds"),
                                   QStringLiteral("TSOptions")};
        QCOMPARE(w.PC->count(), 7);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(withoutMnemonic(w.PC->tabText(i)), tabs.at(i));
            QCOMPARE(w.PC->widget(i)->objectName(), pages.at(i));
        }
        QCOMPARE(w.PC->currentWidget(), w.TS2);

        auto header = [](QTableView* v, int c) { return v->model()->headerData(c, Qt::Horizontal).toString(); };
        QCOMPARE(header(qm::test::ctl<QTableView>(w, "List"), 0), QStringLiteral("ID"));
        QCOMPARE(header(qm::test::ctl<QTableView>(w, "List"), 1), QStringLiteral("URL"));
        QCOMPARE(header(qm::test::ctl<QTableView>(w, "List"), 2), QStringLiteral("Last Visit"));
        QCOMPARE(header(qm::test::ctl<QTableView>(w, "ListE"), 0), QStringLiteral("Id"));
        QCOMPARE(header(qm::test::ctl<QTableView>(w, "ListE"), 1), QStringLiteral("Url"));

        const std::vector<std::tuple<const char*, const char*, QKeySequence>> actions = {
            {"New1", "New", QKeySequence(Qt::CTRL | Qt::Key_N)},
            {"Load1", "Load", QKeySequence(Qt::CTRL | Qt::Key_L)},
            {"SaveAs1", "Save As...", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {"Exit1", "Exit", QKeySequence(Qt::ALT | Qt::Key_F4)},
            {"AccountSettings1", "Account Settings", QKeySequence()},
            {"ProgramSettings1", "Program Settings", QKeySequence()},
            {"Homepage1", "Home Page", QKeySequence()},
            {"Help2", "Help", QKeySequence()},
            {"About1", "About", QKeySequence()},
            {"Close1", "Close", QKeySequence()}};
        for (const auto& [name, caption, keys] : actions) {
            auto* a = w.findChild<QAction*>(QString::fromLatin1(name));
            QVERIFY2(a, name);
            QCOMPARE(a->text(), QString::fromLatin1(caption));
            QCOMPARE(a->shortcut(), keys);
        }
        QVERIFY(dialogs.shown.empty());
    }

    void promptAsksWhileTheOldPageShows()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        w.show();
        // The page is changed before the edit. Nothing has been edited yet, so this switch asks
        // nothing and uses up no answer.
        w.PC->setCurrentIndex(1);
        qm::test::ctl<QLineEdit>(w, "pServ")->setText(QStringLiteral("proxy.example"));
        QVERIFY(w.settingsChanged());
        // Both start with values that fail the checks below, so the test also fails when the
        // question never comes.
        int pageDuringQuestion = -1;
        bool oldPageVisible = false;
        // Runs while the question is up, the only moment at which the page behind it can be seen.
        dialogs.onMessage = [&](const ScriptedDialogs::Shown&) {
            pageDuringQuestion = w.PC->currentIndex();
            oldPageVisible = w.TS1->isVisible();
        };
        dialogs.answers = {Dialogs::No};
        // A real click on the tab, since this is about what the user sees between the click and
        // the page change. The window was shown first so that the tabs have their places on
        // screen.
        QTest::mouseClick(w.PC->tabBar(), Qt::LeftButton, {}, w.PC->tabBar()->tabRect(2).center());
        QCOMPARE(dialogs.texts(), QStringList{qm::app::kUnsavedChanges()});
        QCOMPARE(pageDuringQuestion, 1);
        QVERIFY(oldPageVisible);
        QCOMPARE(w.PC->currentIndex(), 2);  // then the change goes ahead
        // No means "do not save now", not "throw the edit away", so the flag stays set and a later
        // page change asks again.
        QVERIFY(w.settingsChanged());
    }

    void projectPagesAreBlankWithoutAProject()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        ProbeMain w(place.options(), dialogs);
        w.show();
        // Called directly, so the first activation happens here whether or not the desktop gives
        // the window the focus.
        w.FormActivate();
        // These pages show a project's data and have nothing to show without one. Page 1 holds the
        // program's own settings and stays visible.
        for (int page : {0, 2, 3, 4}) {
            w.PC->setCurrentIndex(page);
            QVERIFY2(!w.pageContents(page)->isVisible(), qPrintable(QString::number(page)));
        }
        w.PC->setCurrentIndex(1);
        QVERIFY(w.pageContents(1)->isVisible());
        // Without a notification area the window stays reachable.
        QVERIFY(w.isVisible());
        QVERIFY(dialogs.shown.empty());
    }

    // Settings edits, then page changes: the question each time until the page is shown
    // again; Yes saves, No keeps the flag.
    void pageChangeAsksAboutSettingsEdits()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        ProbeMain w(place.options(), dialogs);
        w.PC->setCurrentIndex(1);
        qm::test::ctl<QLineEdit>(w, "pServ")->setText(QStringLiteral("proxy.example"));
        // Setting the text from code marks the settings as changed just as typing does, which is
        // what makes the page changes below ask.
        QVERIFY(w.settingsChanged());

        dialogs.answers = {Dialogs::No};
        w.PC->setCurrentIndex(2);
        QCOMPARE(dialogs.texts(), QStringList{qm::app::kUnsavedChanges()});
        QCOMPARE(dialogs.shown.front().icon, Dialogs::Icon::Question);
        // Comparing the whole set of buttons also rules out a Cancel: the question cannot stop the
        // page change, only decide about saving.
        QCOMPARE(dialogs.shown.front().buttons, Dialogs::Buttons(Dialogs::Yes) | Dialogs::No);
        QVERIFY(w.settingsChanged());

        dialogs.answers = {Dialogs::No};
        w.PC->setCurrentIndex(3);
        QCOMPARE(dialogs.shown.size(), std::size_t(2));

        // Back on the page: asked once more, then the page shows the stored values.
        dialogs.answers = {Dialogs::No};
        w.PC->setCurrentIndex(1);
        QCOMPARE(dialogs.shown.size(), std::size_t(3));
        // Showing the page loads the stored values again, which drops the unsaved edit and clears
        // the flag. Nothing was ever saved here, so the field comes back empty.
        QVERIFY(!w.settingsChanged());
        QCOMPARE(qm::test::ctl<QLineEdit>(w, "pServ")->text(), QString());

        qm::test::ctl<QLineEdit>(w, "pServ")->setText(QStringLiteral("proxy.example"));
        // The record is emptied so that the list below holds only the boxes of the second round.
        dialogs.clear();
        dialogs.answers = {Dialogs::Yes};
        w.PC->setCurrentIndex(2);
        // Yes brings two boxes: the question, then the notice that the settings were saved. The
        // order shows that the notice follows the answer.
        QCOMPARE(dialogs.texts(), (QStringList{qm::app::kUnsavedChanges(), qm::app::kSettingsSaved()}));
        QVERIFY(!w.settingsChanged());
        // Read through a new store on the same file, so the value has to have reached the file and
        // not just the window's memory.
        QCOMPARE(place.store()->readText("proxy"), std::optional<std::string>("proxy.example"));
        // Only the settings were edited, so the account page's save must not run along with
        // theirs.
        QVERIFY(w.accountSaves.empty());
        QCOMPARE(dialogs.unscripted, 0);
    }

    void menuPageSwitchAsksNothing()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        ProbeMain w(place.options(), dialogs);
        // A set account flag would give the window a reason to ask, so the silence below belongs
        // to the menu route and not to a lack of changes.
        w.setAccountChanged(true);
        w.ProgramSettings1->trigger();
        QCOMPARE(w.PC->currentWidget(), w.TS1);
        w.AccountSettings1->trigger();
        QCOMPARE(w.PC->currentWidget(), w.TS0);
        QVERIFY(dialogs.shown.empty());
        // The menu brings the page to the front but does not fill it: without a project its
        // contents stay hidden.
        QVERIFY(!w.pageContents(0)->isVisible());
    }

    void closingAsksAccountFirstThenSettings_data()
    {
        QTest::addColumn<int>("accountAnswer");
        QTest::addColumn<int>("settingsAnswer");
        // All four pairs are tried, because either answer must leave the other question in place.
        // The buttons travel as int to fit the column type and are turned back where the answers
        // are queued.
        QTest::newRow("yes yes") << int(Dialogs::Yes) << int(Dialogs::Yes);
        QTest::newRow("yes no") << int(Dialogs::Yes) << int(Dialogs::No);
        QTest::newRow("no yes") << int(Dialogs::No) << int(Dialogs::Yes);
        QTest::newRow("no no") << int(Dialogs::No) << int(Dialogs::No);
    }
    void closingAsksAccountFirstThenSettings()
    {
        QFETCH(int, accountAnswer);
        QFETCH(int, settingsAnswer);
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        ProbeMain w(place.options(), dialogs);
        QSignalSpy closed(&w, &TFMain::formClosed);
        w.PC->setCurrentIndex(1);
        // The settings flag is set by a real edit, because the value 20 is looked for in the file
        // afterwards. The account flag is set by hand, as no project is open to edit.
        qm::test::ctl<qm::app::SpinEdit>(w, "bWait")->setValue(20);
        w.setAccountChanged(true);
        QVERIFY(w.settingsChanged());

        // Answers are used in the order they are queued, so the first belongs to the account
        // question and the second to the settings.
        dialogs.answers = {Dialogs::Button(accountAnswer), Dialogs::Button(settingsAnswer)};
        QVERIFY(w.close());
        // One close must send the signal exactly once, whichever answers were given.
        QCOMPARE(closed.count(), 1);
        // Both questions have the same text, so this list alone cannot show which came first; the
        // save counts below do that.
        QStringList expected = {qm::app::kUnsavedChanges(), qm::app::kUnsavedChanges()};
        if (settingsAnswer == Dialogs::Yes)
            expected << qm::app::kSettingsSaved();
        QCOMPARE(dialogs.texts(), expected);
        // The account save runs between the two questions.
        if (accountAnswer == Dialogs::Yes)
            QCOMPARE(w.accountSaves, std::vector<std::size_t>{1});
        else
            QVERIFY(w.accountSaves.empty());
        // The settings file starts without this value, so after No the key must be absent
        // altogether, not present with a default.
        QCOMPARE(place.store()->readInt("wait"),
                 settingsAnswer == Dialogs::Yes ? std::optional<std::int32_t>(20) : std::nullopt);
        // The lock is given up by the close itself, while the window object still exists, so a new
        // copy can start at once.
        QVERIFY(!w.holdsInstance());
    }

    void firstActivationClearsTheFlags()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        ProbeMain w(place.options(), dialogs);
        // Both flags are set before the first activation to show that it clears them.
        w.setAccountChanged(true);
        w.setSettingsChanged(true);
        w.FormActivate();
        QVERIFY(!w.accountChanged());
        QVERIFY(!w.settingsChanged());
        // Only the first activation counts.
        w.setSettingsChanged(true);
        // The flag survives this time. Clearing on each activation would lose the user's unsaved
        // state whenever the window came back to the front.
        w.FormActivate();
        QVERIFY(w.settingsChanged());
    }

    // Help shows the guide in the user's language, and each guide names every menu entry and page
    // as the program shows them in that language.
    void helpShowsTheGuideThatNamesEveryMenuEntryAndPage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("guide");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("features");
        QTest::addColumn<QString>("outdated");
        QTest::newRow("English") << QStringLiteral("en_US") << QStringLiteral("help.html")
                                 << QStringLiteral("The URL list")
                                 << QStringList{QStringLiteral("Loaded Projects"), QStringLiteral("Connect Blogger account"),
                                                QStringLiteral("Advanced..."), QStringLiteral("application password"),
                                                QStringLiteral("Requeue failed"), QStringLiteral("Undo"),
                                                QStringLiteral("robots.txt")}
                                 << QStringLiteral("without a question");
        // The German row names entries as the German interface shows them, so a changed
        // translation has to be carried into the guide and into this list together.
        QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("help.de.html")
                                << QStringLiteral("Die URL-Liste")
                                << QStringList{QStringLiteral("Geladene Projekte"),
                                               QStringLiteral("Blogger-Konto verbinden"),
                                               QStringLiteral("Erweitert..."), QStringLiteral("Anwendungspasswort"),
                                               QStringLiteral("Fehlgeschlagene erneut einreihen"),
                                               QStringLiteral("Rückgängig"), QStringLiteral("robots.txt")}
                                << QStringLiteral("ohne Rückfrage");
    }

    void helpShowsTheGuideThatNamesEveryMenuEntryAndPage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, guide);
        QFETCH(QString, heading);
        QFETCH(QStringList, features);
        QFETCH(QString, outdated);
        // The language has to be chosen before the window is built, since its texts are made then.
        qm::app::Language::use(QLocale(locale));
        // A failed check returns from the test early; the guard still resets the language, so the
        // next test does not run in German.
        const auto english = qScopeGuard([] { qm::app::Language::reset(); });
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        NoBrowserMain w(place.options());
        // No browser: the guide opens inside the program, in the user's language.
        w.Help2->trigger();
        QVERIFY(w.helpWindow() && w.helpWindow()->isVisible());
        // Only the file name is compared, as the folder depends on where the program finds its
        // guides.
        QCOMPARE(QFileInfo(w.helpWindow()->source().toLocalFile()).fileName(), guide);
        QVERIFY(w.helpWindow()->toPlainText().contains(heading));
        QVERIFY(dialogs.shown.empty());

        // The macro is a string literal set by the build and is joined to the path at compile
        // time. The guide comes from the source tree, where its pictures lie beside it.
        QFile file(QStringLiteral(QUILLMERE_SOURCE_DIR "/docs/") + guide);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        // Every picture the guide shows is there beside it.
        static const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
        int pictures = 0;
        // The count goes up in the loop's own step, once for each match taken by next(), so it
        // equals the number of picture files looked up.
        for (auto m = picture.globalMatch(html); m.hasNext(); ++pictures) {
            const QString path = QStringLiteral(QUILLMERE_SOURCE_DIR "/docs/") + m.next().captured(1);
            QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        }
        // Keeps the loop above from passing on nothing: if the pattern stopped matching the
        // guide's tags, no picture would be checked.
        QVERIFY(pictures >= 2);
        QTextDocument document;
        document.setHtml(html);
        // Names are searched for in the text as read, because tags or entities in the HTML could
        // split a name that looks whole on the page.
        const QString text = document.toPlainText();
        QStringList names;
        for (QAction* menu : w.menuBar()->actions()) {
            names << withoutMnemonic(menu->text());
            // Each entry of the menu bar must have a menu behind it, as menu() is used without a
            // check. A plain action placed directly in the bar would need its own case here.
            for (QAction* entry : menu->menu()->actions())
                if (!entry->isSeparator())
                    names << withoutMnemonic(entry->text());
        }
        // Added by hand, since the loop above reaches only the entries of the menu bar. Its text
        // is used as it is because it holds no ampersand.
        names << w.Close1->text();
        for (int i = 0; i < w.PC->count(); ++i)
            names << withoutMnemonic(w.PC->tabText(i));
        names << features;
        // All missing names are gathered before the check, so one run shows everything the guide
        // still lacks.
        QStringList missing;
        for (const QString& n : names)
            if (!text.contains(n))
                missing << n;
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
        // This phrase describes behaviour the guide must no longer promise; a name check alone
        // would not notice it.
        QVERIFY(!text.contains(outdated));
    }

    void instanceName()
    {
        // The path becomes lower case and each backslash or slash turns into a dot, while the
        // colon stays: "C:\Tools" gives "c:.tools". Lower case is what makes two spellings of one
        // path the same instance.
        QCOMPARE(InstanceGuard::instanceName(QStringLiteral("C:\\Tools\\Quillmere.exe")),
                 QStringLiteral("c:.tools.quillmere.exe"));
        QCOMPARE(InstanceGuard::instanceName(QStringLiteral("/Opt/Q/Quillmere")), QStringLiteral(".opt.q.quillmere"));
        // The path has 1 + 300 + 10 = 311 characters and the name keeps 260. The name must still
        // end in "a.quillmere", so the cut falls at the front and the program's own file name
        // survives.
        const QString longPath = QStringLiteral("/") + QString(300, QLatin1Char('A')) + QStringLiteral("/quillmere");
        const QString name = InstanceGuard::instanceName(longPath);
        QCOMPARE(name.size(), 260);
        QVERIFY(name.endsWith(QStringLiteral("a.quillmere")));
        // Too long for a file name: kept as a digest, still one name per path.
        QVERIFY(InstanceGuard::lockFileName(name).size() < 100);
        // The same name has to give the same file each time, or a second copy would look for a
        // different lock and start.
        QCOMPARE(InstanceGuard::lockFileName(name), InstanceGuard::lockFileName(name));
    }

    void secondCopyOfTheSameProgramIsRefused()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        auto first = std::make_unique<TFMain>(place.options());
        QVERIFY(first->holdsInstance());
        QVERIFY(!first->endWasRequested());

        // The same file, however it is capitalised.
        auto sameFile = place.options();
        sameFile.programPath = QStringLiteral("/OPT/Quillmere/BIN/quillmere");
        {
            TFMain second(sameFile);
            // A refused copy is still built as an object. It holds no lock and asks to end, and
            // whoever created it has to look at that before going on.
            QVERIFY(!second.holdsInstance());
            QVERIFY(second.endWasRequested());
            QCOMPARE(dialogs.texts(), QStringList{qm::app::kAlreadyRunning()});
            QCOMPARE(dialogs.shown.front().icon, Dialogs::Icon::Error);
            QCOMPARE(dialogs.shown.front().buttons, Dialogs::Buttons(Dialogs::Ok));
        }
        // The refused copy has been destroyed by now; its end must not release the lock that
        // belongs to the first.
        QVERIFY(first->holdsInstance());

        // A copy elsewhere runs beside it.
        dialogs.clear();
        auto elsewhere = place.options();
        // The lock folder is still the same one, so it is the different path that gives this copy
        // a lock of its own.
        elsewhere.programPath = QStringLiteral("/home/me/quillmere");
        {
            TFMain other(elsewhere);
            QVERIFY(other.holdsInstance());
        }
        QVERIFY(dialogs.shown.empty());

        // Closing releases the lock for the next start.
        first->close();
        // The object is gone as well before the next start, so this covers a whole run from start
        // to end and the one after it.
        first.reset();
        TFMain next(place.options());
        QVERIFY(next.holdsInstance());
        QVERIFY(dialogs.shown.empty());
    }

    void lockOfACrashedCopyIsTakenOver()
    {
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        // A process that has ended stands for the crashed copy.
        QProcess gone;
        // This Unix command ends at once without doing anything, which gives a process id that was
        // real and is no longer in use.
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted(10000));
        // The id has to be read before waitForFinished(), because QProcess reports 0 once it knows
        // that the process has ended.
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished(10000));
        // Built only to learn where the window will look for its lock, so the file below is
        // written to exactly that path.
        InstanceGuard probe(place.programPath, place.lockFolder());
        QFile lock(probe.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Three lines in the layout QLockFile uses: process id, program name and host name. The
        // host must be this machine, because only here can it be told whether the process still
        // runs.
        lock.write(QByteArray::number(deadPid) + "\nquillmere\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();

        TFMain w(place.options());
        // The leftover file must not block the start, nor bring up the box about a running copy:
        // after a crash the user can simply start again.
        QVERIFY(w.holdsInstance());
        QVERIFY(dialogs.shown.empty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
