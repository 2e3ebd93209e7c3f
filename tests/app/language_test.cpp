// The program in German: every text a user meets is translated and fits its control, and the
// translation files know every text of the sources.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtTest>
#include <filesystem>
#include <thread>

#include "app/core_text.h"
#include "app/language.h"
#include "app/mnemonics.h"
#include "app/pages/advanced_settings.h"
#include "app/tfabout.h"
#include "app/tfget.h"
#include "app/tfhistory.h"
#include "app/tflog.h"
#include "app/tfmain.h"
#include "main_window_fixture.h"
#include "scripted_dialogs.h"
#include "widget_checks.h"

using qm::app::Language;
using qm::app::TFGet;
using qm::app::TFMain;
using qm::test::ctl;
using qm::test::MainWindowPlace;
using qm::test::PeerProcess;
using qm::test::ScriptedDialogs;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Texts that are the same in German: names, abbreviations, what the user types.
const QStringList kSameInGerman = {
    QStringLiteral("Quillmere"), QStringLiteral("Blogger"), QStringLiteral("WordPress"), QStringLiteral("Name"),
    QStringLiteral("ID"),        QStringLiteral("URL"),     QStringLiteral("URL:"),      QStringLiteral("XML-RPC"),
    QStringLiteral("Status"),
};

// A number, a web address, or an address or file name of the walk's own: data, the same in
// every language.
bool isData(const QString& text)
{
    // Only the ASCII letters count. "3/17" and "123456" hold none and pass as data, while a single
    // letter is enough to send a text on to the other tests.
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression address(QStringLiteral("^https?://\\S*$"));
    // "<site>" and "<dir>" are the marks walk() puts in place of the peer's address and its
    // temporary folder, so this test works on texts that went through that replacement. A mark in
    // the middle of a sentence does not make it data.
    return !text.contains(letter) || text.startsWith(QLatin1String("<site>")) ||
           text.startsWith(QLatin1String("<dir>")) || address.match(text).hasMatch();
}

// Every text a user can meet on `root` and the windows it owns, in creation order, each with
// where it was found. Data (list rows, the log's lines, typed text) is not collected.
struct Texts {
    // where[i] is the place of text[i]. Append through add() alone, or the two lists get out of
    // step and noEnglishLeftInGerman() compares the wrong pairs.
    QStringList where;
    QStringList text;
    // Blank texts are left out along with their place. A text that is blank in one language only
    // therefore shifts the list of places, and the comparison of the places of two walks fails.
    void add(const QString& place, const QString& t)
    {
        if (t.trimmed().isEmpty())
            return;
        where << place;
        text << t;
    }
};

// The class name and object name do not change with the language, so they identify a control in
// both walks: a QLineEdit named bID gives "QLineEdit bID".
QString nameOf(const QObject* o)
{
    return QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName();
}

// Qt names its internal helper widgets with the prefix "qt_". The search goes up through the
// parents, so whatever sits inside such a helper is skipped too; a null object gives false.
bool qtOwn(const QObject* o)
{
    for (; o; o = o->parent())
        if (o->objectName().startsWith(QStringLiteral("qt_")))
            return true;
    return false;
}

// Reads the texts as they stand at the moment of the call, so the steps that change labels have to
// be done before. The casts are independent tests rather than a chain: each kind of control adds
// its own texts to the common ones (tooltip, accessible texts, what's this).
void collect(QWidget* root, Texts& out)
{
    // findChildren() leaves out the root itself, so it is put in front. The search is recursive
    // and also finds dialogs that have the root as an ancestor.
    QList<QWidget*> widgets{root};
    widgets += root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (qtOwn(w))
            continue;
        const QString at = nameOf(w);
        // Only a window shows its title, so a title set on an embedded widget is not collected.
        if (w->isWindow())
            out.add(at + QStringLiteral(" title"), w->windowTitle());
        out.add(at + QStringLiteral(" tooltip"), w->toolTip());
        out.add(at + QStringLiteral(" accessible name"), w->accessibleName());
        out.add(at + QStringLiteral(" accessible description"), w->accessibleDescription());
        out.add(at + QStringLiteral(" what's this"), w->whatsThis());
        if (auto* l = qobject_cast<QLabel*>(w))
            out.add(at, l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            out.add(at, b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            out.add(at, g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            out.add(at + QStringLiteral(" placeholder"), e->placeholderText());
        if (auto* e = qobject_cast<QPlainTextEdit*>(w))
            out.add(at + QStringLiteral(" placeholder"), e->placeholderText());
        // The items are read from the box itself, so its list does not have to be opened.
        if (auto* box = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < box->count(); ++i)
                out.add(at + QStringLiteral(" item %1").arg(i), box->itemText(i));
        if (auto* m = qobject_cast<QMenu*>(w))
            out.add(at, m->title());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) {
                out.add(at + QStringLiteral(" tab %1").arg(i), t->tabText(i));
                out.add(at + QStringLiteral(" tab %1 tooltip").arg(i), t->tabToolTip(i));
            }
        // Column titles only, no rows. A model without titles of its own answers with the column's
        // number, such as "1", which isData() lets through. A table's header is an item view as
        // well, so the same titles can turn up a second time under its name.
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
            for (int c = 0; c < v->model()->columnCount(); ++c)
                out.add(at + QStringLiteral(" column %1").arg(c), v->model()->headerData(c, Qt::Horizontal).toString());
    }
    // Actions are not widgets, so the loop above misses them. An action without a tooltip of its
    // own reports its text without the mnemonic mark, so that form is compared as well.
    for (QAction* a : root->findChildren<QAction*>()) {
        if (qtOwn(a))
            continue;
        out.add(nameOf(a), a->text());
        out.add(nameOf(a) + QStringLiteral(" tooltip"), a->toolTip());
        out.add(nameOf(a) + QStringLiteral(" status tip"), a->statusTip());
    }
}

// Opens Options > Posting History for the current project and waits until it has read it.
QWidget* openHistory(TFMain& w)
{
    w.PostingHistory1->trigger();
    qm::app::TFHistory* h = w.historyWindow();
    // Waits up to 20 seconds while events are served. Null stands for both failures, no window and
    // a history that was not read in time, and the callers have to test for it.
    if (!h || !QTest::qWaitFor([h] { return h->loaded(); }, 20000))
        return nullptr;
    return h;
}

// One walk through the program as a user takes it: a project, every page, the menus, the
// harvest dialog after a run, the preview, the posting history, the log, About, and the boxes and file dialogs
// that the steps bring up. The same steps in each language give the texts in the same order.
Texts walk()
{
    // The dialogs, the folder and the peer are declared before the window, so they are destroyed
    // after it and stay usable for as long as it exists.
    ScriptedDialogs dialogs;
    MainWindowPlace place;
    PeerProcess site;
    Texts out;
    std::filesystem::create_directories(place.dir.file("site"));
    qm::test::writeFile(place.dir.file("site/index.html"),
                        "<html><head><title>Home</title></head><body><a href=\"a.html\">a</a></body></html>");
    qm::test::writeFile(place.dir.file("site/a.html"), "<html><body><a href=\"index.html\">home</a></body></html>");
    // A step that cannot be done is recorded under "setup" instead of failing here, since walk()
    // is no test function. noEnglishLeftInGerman() looks for that word and fails with the
    // collected texts.
    if (!site.startPython("peers/site_peer.py", {place.dir.file("site")})) {
        out.add(QStringLiteral("setup"), QStringLiteral("the site peer did not start"));
        return out;
    }
    TFMain w(place.options());
    w.show();

    // The answer to a file dialog is queued before the action that asks for it. Keep each push
    // next to its trigger: a step added between them could use up the answer meant for the next
    // one.
    dialogs.files.push_back(qs(place.dir.file("one.qup")));
    w.New1->trigger();
    dialogs.files.push_back(qs(place.dir.file("one.qup")));
    w.Load1->trigger();  // already loaded
    // A file that is no project brings up the two-line message "Error while loading file:" and
    // "Corrupted data.", which noEnglishLeftInGerman() expects among the boxes.
    qm::test::writeFile(place.dir.file("broken.qup"), "not a project");
    dialogs.files.push_back(qs(place.dir.file("broken.qup")));
    w.Load1->trigger();
    // An empty name is what Qt's file dialogs return when the user cancels. The request still
    // leaves its title and filters to collect.
    dialogs.files.push_back(QString());
    w.SaveAs1->trigger();

    w.PC->setCurrentIndex(0);
    qm::test::click(w, "bConnect");  // no client id: refused at once, with a box
    // The field is confirmed once with a word and once with a number, so the texts of both cases
    // are met.
    ctl<QLineEdit>(w, "bID")->setText(QStringLiteral("twelve"));
    qm::test::click(w, "bOk");
    ctl<QLineEdit>(w, "bID")->setText(QStringLiteral("12"));
    qm::test::click(w, "bOk");
    ctl<QLineEdit>(w, "bUser")->setText(QStringLiteral("someone"));
    // The edit of bUser is not confirmed with bOk, so leaving the page asks about unsaved changes.
    // The answer has to be waiting before the page is switched.
    dialogs.answers.push_back(ScriptedDialogs::No);
    w.PC->setCurrentIndex(1);
    qm::test::click(w, "Button2");

    w.PC->setCurrentIndex(2);
    dialogs.files.push_back(QString());
    qm::test::click(w, "bAddFile");
    // A harvest of one page leaves its last news in the dialog.
    ctl<QLineEdit>(w, "urlAdd")->setText(qs(site.baseUrl() + "/index.html"));
    QTimer guard;  // a run that never ends fails the walk instead of hanging it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, w.getDialog(), &QDialog::reject);
    // Started before the click, because the dialog is meant to run inside it. The 60 seconds are a
    // limit for the failing case only; after a normal return the timer is stopped so that it
    // cannot close the dialog later.
    guard.start(60000);
    qm::test::click(w, "Button7");
    guard.stop();
    auto* list = ctl<QTableView>(w, "List");
    // The preview needs a selected row. Without one the step is skipped and noted, which makes the
    // walk count as failed.
    if (list->model()->rowCount() > 0) {
        list->selectRow(0);
        qm::test::click(w, "bPreview");
    } else {
        out.add(QStringLiteral("setup"), QStringLiteral("the harvest found nothing"));
    }
    QWidget* history = openHistory(w);
    w.PC->setCurrentIndex(3);
    w.PC->setCurrentIndex(4);
    w.Button8Click();
    w.aboutBox()->show();
    QApplication::processEvents();

    // Collected after the last step, so labels hold what the steps left in them. The main window
    // comes first, then the history, the boxes and the file dialogs; both walks keep this order,
    // which the comparison by index relies on.
    collect(&w, out);
    if (history)
        collect(history, out);
    else
        out.add(QStringLiteral("setup"), QStringLiteral("no posting history window"));
    for (std::size_t i = 0; i < dialogs.shown.size(); ++i)
        out.add(QStringLiteral("box %1").arg(i), dialogs.shown[i].text);
    for (std::size_t i = 0; i < dialogs.fileRequests.size(); ++i) {
        // Each request adds its title and one entry per filter, all under the number of the
        // request.
        const auto& r = dialogs.fileRequests[i];
        out.add(QStringLiteral("file dialog %1 title").arg(i), r.title);
        for (const QString& f : r.filters)
            out.add(QStringLiteral("file dialog %1 filter").arg(i), f);
    }
    // The walk's own folder and port differ from run to run; they are not texts to compare.
    const QString dir = qs(place.dir.file(""));
    // Done once at the end, so it covers the boxes and file dialogs as well as the controls. With
    // the peer at its own port, the address of index.html becomes "<site>/index.html" in both
    // walks.
    for (QString& t : out.text)
        t.replace(dir, QStringLiteral("<dir>/")).replace(qs(site.baseUrl()), QStringLiteral("<site>"));
    w.aboutBox()->hide();
    return out;
}

// Mnemonics that two controls reachable at the same time share, on each page of the window:
// the menu bar, the frame's buttons, the tabs and the page's own controls.
QStringList mnemonicClashes(TFMain& w)
{
    // Each clash gives one line naming the page, the key and the controls, so an empty list means
    // that none was found. The function switches pages and makes their contents visible, and does
    // not put that back.
    QStringList out;
    for (int page = 0; page < w.PC->count(); ++page) {
        w.PC->setCurrentIndex(page);
        // The contents are shown explicitly, because the visibility test below would otherwise
        // leave out the controls of a page whose contents are hidden.
        w.pageContents(page)->setVisible(true);
        // Built anew for each page: two controls on different pages may share a key, since they
        // cannot be reached at the same time.
        QMap<QChar, QStringList> users;
        // A text without a mnemonic gives a null character and is not noted. The full text is kept
        // beside the name, so the failure message shows where the mark stands.
        auto note = [&](const QString& who, const QString& text) {
            if (const QChar c = qm::app::mnemonicOf(text); !c.isNull())
                users[c] << who + QStringLiteral(" \"") + text + QLatin1Char('"');
        };
        for (QAction* a : w.menuBar()->actions())
            note(QStringLiteral("menu"), a->text());
        for (int i = 0; i < w.PC->count(); ++i)
            note(QStringLiteral("tab"), w.PC->tabText(i));
        for (QWidget* c : w.findChildren<QWidget*>()) {
            // isVisibleTo() leaves out the controls of the pages that are not current, without
            // needing the window itself on screen. The window test drops menus and dialogs, which
            // have the main window as an ancestor but are windows of their own.
            if (!c->isVisibleTo(&w) || qtOwn(c) || c->window() != &w)
                continue;
            if (auto* b = qobject_cast<QAbstractButton*>(c))
                note(c->objectName(), b->text());
            else if (auto* l = qobject_cast<QLabel*>(c); l && l->buddy())
                note(l->buddy()->objectName() + QStringLiteral("'s label"), l->text());
            else if (auto* g = qobject_cast<QGroupBox*>(c))
                note(c->objectName(), g->title());
        }
        // Two buttons "&Save" and "&Start" both end up under S and are listed together; a key with
        // a single user is fine.
        for (auto it = users.cbegin(); it != users.cend(); ++it)
            if (it.value().size() > 1)
                out << QStringLiteral("page %1, Alt+%2: ").arg(page).arg(it.key()) +
                           it.value().join(QStringLiteral(", "));
        // Each menu's entries among themselves.
        for (QAction* a : w.menuBar()->actions()) {
            // A menu's entries compete only with each other while it is open, so each menu gets
            // its own map, apart from the keys of the page. As this runs for each page, a clash
            // inside a menu is reported once per page.
            QMap<QChar, QStringList> entries;
            if (a->menu())
                for (QAction* e : a->menu()->actions())
                    if (const QChar c = qm::app::mnemonicOf(e->text()); !c.isNull())
                        entries[c] << e->text();
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                if (it.value().size() > 1)
                    out << a->text() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
        }
    }
    return out;
}

// Each message's context and source text in a translation file, and whether it is translated.
QMap<QString, bool> messagesOf(const QString& file)
{
    // The key is "context | source", so one source text used in two classes gives two entries.
    // Within one context a later message with the same source replaces the earlier one.
    QMap<QString, bool> out;
    QFile f(file);
    // A file that cannot be read gives an empty map, not an error, so the caller has to check that
    // it got something.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    // In a translation file the context's name comes before its messages, and a message's source
    // before its translation. These two therefore hold the values that belong to the next
    // translation element.
    QString context, source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation"))
            out.insert(context + QStringLiteral(" | ") + source,
                       xml.attributes().value(QLatin1String("type")).isEmpty() &&
                           !xml.readElementText(QXmlStreamReader::IncludeChildElements).isEmpty());
    }
    return out;
}

}  // namespace

// The installed language belongs to the whole application, so each test chooses the one it needs
// before it builds a window, and cleanup() takes it away again. Tests that first check
// untranslated English rely on that.
class LanguageTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and after each data row, failed ones included,
    // so neither the German texts nor a 144 dpi setting carries over into the next.
    void cleanup()
    {
        Language::reset();
        qm::test::useDpi(96);
    }

    void languageFollowsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("twoFailures");
        QTest::addRow("German") << "de_DE"
                                << "de"
                                << "Starten"
                                << "2 Fehlschläge";
        QTest::addRow("Austrian German") << "de_AT"
                                         << "de"
                                         << "Starten"
                                         << "2 Fehlschläge";
        QTest::addRow("English") << "en_GB"
                                 << "en"
                                 << "Start"
                                 << "2 failures";
        // The language is "en" here as for en_GB, but the plural tells the two apart: "2 failures"
        // comes from the English translation file, "2 failure(s)" is the bare source text with
        // only %n filled in.
        QTest::addRow("no translation: English") << "fr_FR"
                                                 << "en"
                                                 << "Start"
                                                 << "2 failure(s)";
        QTest::addRow("C locale") << "C"
                                  << "en"
                                  << "Start"
                                  << "2 failure(s)";
    }

    void languageFollowsTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QFETCH(QString, start);
        QFETCH(QString, twoFailures);
        Language::use(QLocale(QStringLiteral("de_DE")));  // whatever was there before is replaced
        // The return value names the language really in use, not the one asked for: de_AT gives
        // "de", fr_FR gives "en".
        QCOMPARE(Language::use(QLocale(locale)), language);
        QCOMPARE(TFMain::tr("Start"), start);
        QCOMPARE(TFMain::tr("%n failure(s)", nullptr, 2), twoFailures);
    }

    void qtsOwnTextsInGermanWhereInstalled()
    {
        // The standard buttons of boxes and the file dialogs come from Qt's own translation.
        if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")))
            QSKIP("Qt's German translation is not installed (qt6-translations-l10n)");
        Language::use(QLocale(QStringLiteral("de_DE")));
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No);
        // Qt's button texts may carry a mnemonic mark, which is removed so that only the word is
        // compared. The English check below uses a new box, built after the reset.
        QCOMPARE(box.button(QDialogButtonBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Nein"));
        Language::reset();
        QDialogButtonBox english(QDialogButtonBox::No);
        QCOMPARE(english.button(QDialogButtonBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("No"));
    }

    // A core message by code: the English the log and the command line print, and the window's
    // German, made line by line from each line's code and its arguments.
    void coreMessagesByCode_data()
    {
        using qm::Code;
        using qm::Message;
        // An index into coreCases_ rather than the message itself, so qm::Message does not have to
        // be known to Qt's meta type system. The indexes follow the order of the list below;
        // insert new messages at its end or renumber the rows.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        coreCases_ = {
            Message(Code::LoadingFileFailed).then(Code::CorruptedData),
            Message(Code::ProjectCannotBeOpened, {"/tmp/a b.qup"}),
            Message(Code::ProjectCannotBeOpenedWhy, {"/tmp/x: y.qup", "disk I/O error"}),
            Message(Code::GettingUrlCount, {"3", "17"}),
            Message(Code::GettingUrlStage),
            Message(Code::SaveErrorColon).then(Message::free("database is locked")),
            Message(Code::PageEmpty, {"100%2 %1"}),
            Message::free("Something else happened."),
            Message(),
            Message::free("Save error:\ndatabase is locked"),
        };
        // The name goes through "%s" because addRow() takes a printf format. The texts are read as
        // UTF-8 for the sake of the umlauts.
        const auto row = [](const char* name, int which, const char* english, const char* german) {
            QTest::addRow("%s", name) << which << QString::fromUtf8(english) << QString::fromUtf8(german);
        };
        row("two known lines", 0, "Error while loading file:\nCorrupted data.",
            "Fehler beim Laden der Datei:\nBeschädigte Daten.");
        row("a file name inside", 1, "The project file /tmp/a b.qup cannot be opened.",
            "Die Projektdatei /tmp/a b.qup kann nicht geöffnet werden.");
        row("two variable parts", 2, "The project file /tmp/x: y.qup cannot be opened: disk I/O error",
            "Die Projektdatei /tmp/x: y.qup kann nicht geöffnet werden: disk I/O error");
        row("numbers", 3, "Getting URL (3/17):", "URL wird abgerufen (3/17):");
        row("known line, not its longer cousin", 4, "Getting URL:", "URL wird abgerufen:");
        row("engine's words stay", 5, "Save error:\ndatabase is locked", "Fehler beim Speichern:\ndatabase is locked");
        // The argument itself looks like placeholders. Filling it in and then replacing %1 or %2
        // once more over the result would alter the user's data.
        row("a placeholder in the data stays", 6, "The page is empty: 100%2 %1", "Die Seite ist leer: 100%2 %1");
        row("free text", 7, "Something else happened.", "Something else happened.");
        row("empty", 8, "", "");
        row("free text keeps its words, its fixed lines translated", 9, "Save error:\ndatabase is locked",
            "Fehler beim Speichern:\ndatabase is locked");
    }

    void coreMessagesByCode()
    {
        // The English checks come before a language is chosen, and the message is translated both
        // bare and wrapped in an Error, which has to give the same German.
        QFETCH(int, which);
        QFETCH(QString, english);
        QFETCH(QString, german);
        const qm::Message& said = coreCases_.at(static_cast<std::size_t>(which));
        QCOMPARE(QString::fromStdString(said.text()), english);
        QCOMPARE(qm::app::CoreText::translate(said), english);  // no translation installed
        Language::use(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(qm::app::CoreText::translate(said), german);
        QCOMPARE(qm::app::CoreText::translate(qm::Error(said)), german);
    }

    // A status text the worker sets by code, from its own thread, reaches the German window's
    // status bar translated, its address as it was (control bytes escaped on the way).
    void germanStatusBarFromACode()
    {
        Language::use(QLocale(QStringLiteral("de_DE")));
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        w.show();
        std::thread worker([&w] {
            w.log().setStatusText(qm::Message(qm::Code::PostingToBlog, {"http://example.com/a\tb"}));
        });
        // The window's thread waits here without serving events, so setting the text from the
        // worker must not wait for the window; otherwise this join would never return.
        worker.join();
        // The tab in the address arrives as the four visible characters \x09; the rest of the
        // address is unchanged.
        const QString german = QStringLiteral("Veröffentlichung im Blog: http://example.com/a\\x09b");
        // Waiting serves the events through which the text can reach the window. On a time-out the
        // failure shows the status text that was there instead.
        QVERIFY2(QTest::qWaitFor([&] { return w.statusText() == german; }, 10000), qPrintable(w.statusText()));
        // Free text passes as it is.
        w.log().setStatusText(std::string("Posting to blog: http://example.com/"));
        QVERIFY2(QTest::qWaitFor([&] { return w.statusText() == QStringLiteral("Posting to blog: http://example.com/"); },
                                 10000),
                 qPrintable(w.statusText()));
    }

    // Free text (a stored message, a line from before it had a code): the core's fixed lines in
    // it are translated, everything else stays as it is.
    void freeTextKeepsAllButFixedLines_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::addRow("two fixed lines") << "Error while loading file:\nCorrupted data."
                                         << "Fehler beim Laden der Datei:\nBeschädigte Daten.";
        QTest::addRow("engine's words stay") << "Save error:\ndatabase is locked"
                                             << "Fehler beim Speichern:\ndatabase is locked";
        // Only whole fixed lines are recognised in free text. This sentence has a German form when
        // it is given by code, as coreMessagesByCode() checks, but here its file name keeps it
        // from matching.
        QTest::addRow("a line with a variable part is not read back")
            << "The project file /tmp/a b.qup cannot be opened."
            << "The project file /tmp/a b.qup cannot be opened.";
        QTest::addRow("unknown line") << "Something else happened."
                                      << "Something else happened.";
        QTest::addRow("empty") << ""
                               << "";
    }

    void freeTextKeepsAllButFixedLines()
    {
        QFETCH(QString, english);
        QFETCH(QString, german);
        QCOMPARE(qm::app::CoreText::translate(english), english);  // no translation installed
        Language::use(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(qm::app::CoreText::translate(english), german);
        // The same text as a std::string has to give the same German as the QString form.
        QCOMPARE(qm::app::CoreText::translate(english.toStdString()), german);
    }

    // Every core text the window may show has its German: each translatable code's template
    // is a source text of the translation, and none comes back unchanged.
    void everyTranslatableCodeHasGerman()
    {
        Language::use(QLocale(QStringLiteral("de_DE")));
        QStringList english;
        // Runs over the whole range of codes up to Count_, so a newly added code is checked
        // without a change here.
        for (int i = 0; i < static_cast<int>(qm::Code::Count_); ++i) {
            const auto code = static_cast<qm::Code>(i);
            if (!qm::translatable(code))
                continue;
            // Every argument is "x", just enough to fill the template: a message with two counts
            // is compared as "Getting URL (x/x):" against "URL wird abgerufen (x/x):". A German
            // text equal to the English one counts as missing.
            const qm::TextLine line{code, std::vector<std::string>(qm::argCountOf(code), "x")};
            if (qm::app::CoreText::translate(qm::Message(line)) == QString::fromStdString(line.text()))
                english << QString::fromStdString(line.text());
        }
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('\n'))));
    }

    void noEnglishLeftInGerman()
    {
        // No language is installed at this point, so the first walk gives the source texts. It has
        // to come before the switch to German.
        const Texts english = walk();
        Language::use(QLocale(QStringLiteral("de_DE")));
        const Texts german = walk();
        // Equal places are what allows the loop below to pair the texts by index. A control or box
        // met in one language only fails here.
        QCOMPARE(german.where, english.where);
        // If both walks broke off at the same step, their places would still be equal, so the
        // "setup" entries are looked for separately. Checking one walk is enough after the
        // comparison above.
        QVERIFY2(!english.where.contains(QStringLiteral("setup")), qPrintable(english.text.join(QLatin1Char('\n'))));
        QStringList left;
        for (int i = 0; i < english.text.size(); ++i)
            if (german.text.at(i) == english.text.at(i) && !kSameInGerman.contains(english.text.at(i)) &&
                !isData(english.text.at(i)))
                left << english.where.at(i) + QStringLiteral(": ") + english.text.at(i);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("\n") + left.join(QLatin1Char('\n'))));
        // The walk met the boxes and file dialogs it meant to, the core's among them.
        QStringList boxes;
        for (int i = 0; i < english.text.size(); ++i)
            if (english.where.at(i).startsWith(QLatin1String("box ")))
                boxes << english.text.at(i);
        // Without this list a step that no longer brings up its box would drop out of both walks
        // unnoticed, and its text would go unchecked.
        for (const char* box : {"File already loaded.", "Error while loading file:\nCorrupted data.",
                                "No Blogger client id is set. Enter the client id (and secret) of your own OAuth "
                                "client under Program Settings > Advanced... first.\n\nOpen the Advanced settings now?",
                                "Account Settings Saved", "Progam Settings Saved",
                                "There are unsaved changes. Do you want to save them before continuing?"})
            QVERIFY2(boxes.contains(QString::fromUtf8(box)), box);
        // Counts entries, titles and filters together, not dialogs.
        QVERIFY(english.where.filter(QStringLiteral("file dialog ")).size() >= 4);
    }

    void mnemonicsDoNotClash_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addRow("English") << "en_US";
        QTest::addRow("German") << "de_DE";
    }

    void mnemonicsDoNotClash()
    {
        QFETCH(QString, locale);
        // Chosen before the window is built, so its texts are made in this language from the
        // start.
        Language::use(QLocale(locale));
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        w.show();
        const QStringList clashes = mnemonicClashes(w);
        QVERIFY2(clashes.isEmpty(), qPrintable(QStringLiteral("\n") + clashes.join(QLatin1Char('\n'))));
    }

    void nothingClippedInGerman_data()
    {
        QTest::addColumn<int>("dpi");
        for (int dpi : {96, 144})
            QTest::addRow("%d dpi", dpi) << dpi;
    }

    void nothingClippedInGerman()
    {
        QFETCH(int, dpi);
        Language::use(QLocale(QStringLiteral("de_DE")));
        // Set before the window is built, so that its sizes and fonts are worked out for this
        // resolution; cleanup() sets 96 again.
        qm::test::useDpi(dpi);
        ScriptedDialogs dialogs;
        MainWindowPlace place;
        TFMain w(place.options());
        w.show();
        QCOMPARE(w.minimumSize(), w.maximumSize());  // still not resizable
        // The expected sizes are pixels at 96 dpi, so they are not compared in the 144 dpi row.
        if (dpi == 96) {
            // The German texts fit the window's own size.
            QCOMPARE(w.size(), QSize(786, 635));
            QCOMPARE(w.aboutBox()->size(), QSize(314, 183));
        }
        for (int page = 0; page < 5; ++page) {
            w.PC->setCurrentIndex(page);
            w.pageContents(page)->setVisible(true);
            // Lets the pending layout and resize events run first; clipped() would otherwise
            // measure sizes that are not final.
            QApplication::processEvents();
            const QStringList bad = qm::test::clipped(&w);
            QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("page %1: ").arg(page) + bad.join(QStringLiteral("; "))));
        }
        // The run's state is longest while posting runs.
        qm::test::click(w, "Button6");
        QApplication::processEvents();
        QVERIFY2(qm::test::clipped(&w).isEmpty(), qPrintable(qm::test::clipped(&w).join(QStringLiteral("; "))));
        qm::test::click(w, "Button10");

        // The history window belongs to a project, so one is created before it is opened.
        dialogs.files.push_back(qs(place.dir.file("one.qup")));
        w.New1->trigger();
        QWidget* history = openHistory(w);
        QVERIFY(history);
        QVERIFY2(qm::test::clipped(history).isEmpty(),
                 qPrintable(qm::test::clipped(history).join(QStringLiteral("; "))));
        history->hide();

        QDialog* advanced = w.TS1->FAdvanced;
        // Takes the size its German contents ask for before it is measured.
        advanced->adjustSize();
        advanced->show();
        QApplication::processEvents();
        QVERIFY2(qm::test::clipped(advanced).isEmpty(),
                 qPrintable(qm::test::clipped(advanced).join(QStringLiteral("; "))));
        advanced->hide();

        TFGet* get = w.getDialog();
        // No harvest runs here, so the labels are filled by hand: the German stage text, an
        // address and a six-digit number, to be measured like the texts of a real run.
        get->Label1->setText(TFGet::tr("Getting URL:"));
        get->Label2->setText(QStringLiteral("http://example.com/"));
        get->Label4->setText(QStringLiteral("123456"));
        get->showLimits(qm::HarvestSettings{});
        get->show();
        QApplication::processEvents();
        QVERIFY2(qm::test::clipped(get).isEmpty(), qPrintable(qm::test::clipped(get).join(QStringLiteral("; "))));
        get->hide();
        w.aboutBox()->show();
        QApplication::processEvents();
        QVERIFY2(qm::test::clipped(w.aboutBox()).isEmpty(),
                 qPrintable(qm::test::clipped(w.aboutBox()).join(QStringLiteral("; "))));
        w.aboutBox()->hide();
    }

    void translationFilesKnowEveryText()
    {
        // What the translation tool finds in the sources today.
        QTemporaryDir dir;
        // The tool writes into a temporary folder, so the translation files in the source tree are
        // only read.
        QVERIFY(dir.isValid());
        const QString fresh = dir.filePath(QStringLiteral("fresh_de.ts"));
        QProcess lupdate;
        lupdate.start(QStringLiteral(QUILLMERE_LUPDATE),
                      {QStringLiteral("-I"), QStringLiteral(QUILLMERE_SOURCE_DIR "/src"),
                       QStringLiteral("-no-obsolete"), QStringLiteral("-locations"), QStringLiteral("none"),
                       QStringLiteral(QUILLMERE_SOURCE_DIR "/src/app"),
                       QStringLiteral(QUILLMERE_SOURCE_DIR "/src/common/message_table.h"), QStringLiteral("-ts"),
                       fresh});
        // False also when the tool could not be started, not only after two minutes without an
        // end.
        QVERIFY(lupdate.waitForFinished(120000));
        QCOMPARE(lupdate.exitCode(), 0);
        const QMap<QString, bool> sources = messagesOf(fresh);
        // A run that found next to nothing, for example because of a wrong path, fails here
        // instead of showing up as a long list of stale texts below.
        QVERIFY(sources.size() > 100);

        const QMap<QString, bool> german =
            messagesOf(QStringLiteral(QUILLMERE_SOURCE_DIR "/translations/quillmere_de.ts"));
        // Both directions are compared: missing texts are in the sources but not in the German
        // file, stale ones the other way round. The lists are gathered in full before the checks,
        // so one run names all the texts of the first kind that fails.
        QStringList missing, unfinished, stale;
        for (auto it = sources.cbegin(); it != sources.cend(); ++it)
            if (!german.contains(it.key()))
                missing << it.key();
        for (auto it = german.cbegin(); it != german.cend(); ++it) {
            if (!it.value())
                unfinished << it.key();
            if (!sources.contains(it.key()))
                stale << it.key();
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in quillmere_de.ts (run the update_translations "
                                                              "target and translate): ") +
                                               missing.join(QStringLiteral("; "))));
        QVERIFY2(unfinished.isEmpty(),
                 qPrintable(QStringLiteral("unfinished: ") + unfinished.join(QStringLiteral("; "))));
        QVERIFY2(stale.isEmpty(),
                 qPrintable(QStringLiteral("no longer in the sources: ") + stale.join(QStringLiteral("; "))));

        // The English file holds the plural forms, every one of them translated.
        const QMap<QString, bool> english =
            messagesOf(QStringLiteral(QUILLMERE_SOURCE_DIR "/translations/quillmere_en.ts"));
        // An unreadable file gives an empty map, and the loop below would then pass without
        // checking anything.
        QVERIFY(!english.isEmpty());
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            // Only this direction is checked: the English file may leave out source texts, as
            // those without a plural read correctly untranslated.
            QVERIFY2(sources.contains(it.key()), qPrintable(it.key()));
            QVERIFY2(it.value(), qPrintable(it.key()));
        }
    }

private:
    // Filled by coreMessagesByCode_data(), which Qt Test runs on this same object before the rows
    // of coreMessagesByCode() index into it.
    std::vector<qm::Message> coreCases_;
};

QTEST_MAIN(LanguageTest)
#include "language_test.moc"
