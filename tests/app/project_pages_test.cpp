#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/mount.h>
#include <unistd.h>

#include "app/tfhistory.h"
#include "app/tflog.h"
#include "app/pages/options_page.h"
#include "app/pages/url_page.h"
#include "app/tfmain.h"
#include "app/url_list_model.h"
#include "main_window_fixture.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "scripted_dialogs.h"

using qm::app::Dialogs;
using qm::app::RowRuns;
using qm::app::TFMain;
using qm::test::MainWindowPlace;
using qm::test::ScriptedDialogs;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A main window with scripted boxes over its own folder.
struct Desk {
    // Declaration order matters here: members are built top to bottom and destroyed in reverse.
    // The window's initializer calls place.options(), so place must come before it, and on the way
    // out the window goes before the folder and the dialogs it may still use.
    ScriptedDialogs dialogs;
    MainWindowPlace place;
    TFMain w{place.options()};

    std::string file(const std::string& name) const { return place.dir.file(name); }

    // New through the menu, answering the save dialog with `name` in the folder.
    void newProject(const std::string& name)
    {
        // The name has to be in the queue before the action is triggered, because the save dialog
        // takes its answer while trigger() is still running.
        dialogs.files.push_back(qs(file(name)));
        w.New1->trigger();
    }
    // Takes a full path, unlike newProject, so a project in a subfolder can be loaded too. It
    // reports nothing itself: the caller looks at the boxes and the project tree to learn whether
    // the file was accepted.
    void load(const std::string& path)
    {
        dialogs.files.push_back(qs(path));
        w.Load1->trigger();
    }
    // Goes through the edit box and the button instead of the model, so trimming, blank input and
    // refusals are met just as a user meets them.
    void add(const QString& text)
    {
        qm::test::ctl<QLineEdit>(w, "urlAdd")->setText(text);
        qm::test::click(w, "bAdd");
    }
    // Reads the display text through the model from row 0 down, so the result follows the order
    // now shown, sorted or not. In the URL list column 0 is the id, 1 the text and 2 the visit
    // date.
    QStringList column(const QTableView* view, int col) const
    {
        QStringList out;
        const QAbstractItemModel* m = view->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, col).data().toString();
        return out;
    }
    QStringList urls() { return column(qm::test::ctl<QTableView>(w, "List"), 1); }
    // Runs are pairs of first and last row, both included: {2, 3} stands for two rows, {1, 1} for
    // one.
    RowRuns selected(const QTableView* view) const { return qm::app::selectedRuns(view); }
    QString logText() const { return w.logWindow()->Log->toPlainText(); }
    // Asks for the widget's own hidden flag. isVisible() would also be false for a page behind
    // another tab or in a window not yet shown, and most of these tests do not show the window.
    bool pageShown(int page) const { return !w.pageContents(page)->isHidden(); }
    void select(QTableView* view, const RowRuns& runs) { qm::app::selectRuns(view, runs); }
    // Changing the current item can raise the question about unsaved changes at once, so its
    // answer must be queued before the call.
    void selectProject(int row) { w.BV->setCurrentItem(w.BV->topLevelItem(row)); }
};

// Looks at the file independently of the window, so a test can tell a saved value from one that
// merely stands in a field. The header brings the account fields and the path; the lists are then
// read into that same object. An unreadable header gives a default Blog, and the result of reading
// the lists is not passed on.
qm::Blog readBack(const std::string& path)
{
    auto header = qm::readProjectHeader(path);
    if (!header)
        return {};
    qm::Blog b = header.value();
    qm::readProjectLists(b);
    return b;
}

}  // namespace

class ProjectPagesTest : public QObject {
    Q_OBJECT
private slots:
    void newCancelledThenCreated()
    {
        Desk d;
        d.dialogs.files.push_back(QString());  // cancel
        d.w.New1->trigger();
        QCOMPARE(d.w.BV->topLevelItemCount(), 0);
        QVERIFY(d.dialogs.shown.empty());
        // The folder may hold other files by now; what counts is that a cancelled New leaves no
        // project file behind.
        QVERIFY(std::filesystem::is_empty(d.place.dir.path()) || !std::filesystem::exists(d.file("a.qup")));

        d.newProject("a.qup");
        QCOMPARE(d.dialogs.texts(), QStringList{QStringLiteral("Account Settings Saved")});
        QCOMPARE(d.dialogs.shown.front().icon, Dialogs::Icon::None);
        QCOMPARE(d.w.BV->topLevelItemCount(), 1);
        QCOMPARE(d.w.BV->topLevelItem(0)->text(0), QStringLiteral("a.qup"));
        QCOMPARE(d.w.BV->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(d.w.currentProject(), 0);
        // Page 1 is left out because its contents do not depend on a project.
        for (int page : {0, 2, 3, 4})
            QVERIFY(d.pageShown(page));
        QCOMPARE(qm::test::ctl<QLineEdit>(d.w, "bID")->text(), QStringLiteral("0"));
        // Filling the fields for a new project is done by the program, so it must not count as an
        // edit; otherwise the next page change would ask about changes nobody made.
        QVERIFY(!d.w.accountChanged());
        QVERIFY(std::filesystem::exists(d.file("a.qup")));

        // The file of a loaded project is not created anew.
        d.dialogs.clear();
        d.newProject("a.qup");
        QCOMPARE(d.dialogs.texts(), QStringList{QStringLiteral("File already loaded.")});
        QCOMPARE(d.w.BV->topLevelItemCount(), 1);
    }

    void loadRefusesLoadedAndBrokenFiles()
    {
        Desk d;
        d.newProject("a.qup");
        d.add(QStringLiteral("http://a.test/1"));
        // The project must be closed before it can be loaded again, since a loaded path is
        // refused. As Save Changes was not clicked, finding the URL after the reload also shows
        // that adding an entry writes it to the file at once.
        d.w.Close1->trigger();
        QCOMPARE(d.w.BV->topLevelItemCount(), 0);
        QVERIFY(!d.pageShown(2));
        QCOMPARE(qm::test::ctl<QTableView>(d.w, "List")->model()->rowCount(), 0);

        d.load(d.file("a.qup"));
        QCOMPARE(d.w.BV->topLevelItemCount(), 1);
        QCOMPARE(d.urls(), QStringList{QStringLiteral("http://a.test/1")});

        qm::test::writeFile(d.file("broken.qup"), "just some text, not a database\n");
        d.dialogs.clear();
        // Two refusals in a row, without clearing between them: the boxes are compared in the
        // order they came, first the path already loaded, then the content that is no database.
        d.load(d.file("a.qup"));
        d.load(d.file("broken.qup"));
        QCOMPARE(d.dialogs.texts(), (QStringList{QStringLiteral("File already loaded."),
                                                 QStringLiteral("Error while loading file:\nCorrupted data.")}));
        for (const auto& box : d.dialogs.shown)
            QCOMPARE(box.icon, Dialogs::Icon::Error);
        QCOMPARE(d.w.BV->topLevelItemCount(), 1);
    }

    void pendingEditsAskBeforeThePageOrProjectChanges()
    {
        Desk d;
        d.newProject("a.qup");
        // The page is chosen before the edit, so that the change to page 2 further down is really
        // a change and raises the question.
        d.w.PC->setCurrentIndex(0);
        d.dialogs.clear();

        // No: nothing saved, and the page shows the stored value again.
        qm::test::ctl<QLineEdit>(d.w, "bUser")->setText(QStringLiteral("alice"));
        QVERIFY(d.w.accountChanged());
        d.dialogs.answers = {Dialogs::No};
        d.w.PC->setCurrentIndex(2);
        QCOMPARE(d.dialogs.texts(), QStringList{qm::app::kUnsavedChanges()});
        // No does not throw the edit away. It stays pending while another page is shown, and the
        // fields are refilled from the stored values when the user comes back to page 0.
        QVERIFY(d.w.accountChanged());
        d.w.PC->setCurrentIndex(0);  // asks again; answered No by default
        QCOMPARE(qm::test::ctl<QLineEdit>(d.w, "bUser")->text(), QString());
        QVERIFY(!d.w.accountChanged());
        QCOMPARE(readBack(d.file("a.qup")).user, std::string());

        // Yes: saved, once.
        d.dialogs.clear();
        qm::test::ctl<QLineEdit>(d.w, "bUser")->setText(QStringLiteral("alice"));
        // The add-on text sits on page 4 and the user name on page 0, yet both belong to the
        // account: one question covers them and one save writes them. The quotes check that such
        // text comes back from the file unchanged.
        qm::test::ctl<QPlainTextEdit>(d.w, "AM")->setPlainText(QStringLiteral("signed 'A'"));
        d.dialogs.answers = {Dialogs::Yes};
        d.w.PC->setCurrentIndex(2);
        QCOMPARE(d.dialogs.texts(),
                 (QStringList{qm::app::kUnsavedChanges(), QStringLiteral("Account Settings Saved")}));
        QVERIFY(!d.w.accountChanged());
        QCOMPARE(readBack(d.file("a.qup")).user, std::string("alice"));
        QCOMPARE(readBack(d.file("a.qup")).sig, std::string("signed 'A'"));

        // Edits made for one project are saved into that project when another is selected.
        d.newProject("b.qup");
        // A new project is appended and becomes the current one, so edits from here on belong to
        // b.qup.
        QCOMPARE(d.w.currentProject(), 1);
        d.w.PC->setCurrentIndex(0);
        qm::test::ctl<QLineEdit>(d.w, "bUser")->setText(QStringLiteral("bob"));
        d.dialogs.clear();
        d.dialogs.answers = {Dialogs::Yes};
        // The save must happen while the fields still belong to b.qup. Were the row switched
        // first, "bob" would be written into a.qup or overwritten by the stored "alice".
        d.selectProject(0);
        QCOMPARE(d.dialogs.texts(),
                 (QStringList{qm::app::kUnsavedChanges(), QStringLiteral("Account Settings Saved")}));
        QCOMPARE(readBack(d.file("b.qup")).user, std::string("bob"));
        QCOMPARE(readBack(d.file("a.qup")).user, std::string("alice"));
        QCOMPARE(qm::test::ctl<QLineEdit>(d.w, "bUser")->text(), QStringLiteral("alice"));

        // Close with pending edits offers them first; the project then goes without asking again.
        qm::test::ctl<QLineEdit>(d.w, "bUser")->setText(QStringLiteral("carol"));
        d.dialogs.clear();
        d.dialogs.answers = {Dialogs::Yes};
        d.w.Close1->trigger();
        QCOMPARE(d.dialogs.texts(),
                 (QStringList{qm::app::kUnsavedChanges(), QStringLiteral("Account Settings Saved")}));
        QCOMPARE(readBack(d.file("a.qup")).user, std::string("carol"));
        QCOMPARE(d.w.BV->topLevelItemCount(), 1);
        // b.qup is still in the tree, but closing a project does not select a neighbour. With no
        // current project the index is -1 and the project pages hide their contents.
        QCOMPARE(d.w.currentProject(), -1);
        QVERIFY(!d.pageShown(0));
        QVERIFY(!d.w.accountChanged());
    }

    void closingAsksAgainAndKeepsTheWindowOnCancelOrAFailedSave()
    {
        Desk d;
        // The spy has to exist before the first attempt to close, so that a signal sent by a
        // refused close would be counted as well.
        QSignalSpy closed(&d.w, &TFMain::formClosed);
        d.newProject("a.qup");
        d.w.PC->setCurrentIndex(0);
        auto* user = qm::test::ctl<QLineEdit>(d.w, "bUser");
        user->setText(QStringLiteral("alice"));
        // Leaves a pending edit on a page that is no longer shown. Closing has to find it through
        // the pending state, not by looking at the current page.
        d.dialogs.answers = {Dialogs::No};  // kept, not saved
        d.w.PC->setCurrentIndex(2);
        d.dialogs.clear();

        // Cancel: the window stays with the edit.
        d.dialogs.answers = {Dialogs::Cancel};
        // close() returns false when the window refuses its close event, so this checks the
        // decision itself and not just what is visible.
        QVERIFY(!d.w.close());
        QCOMPARE(d.dialogs.texts(), QStringList{qm::app::kUnsavedChanges()});
        QVERIFY(d.dialogs.shown.back().buttons.testFlag(Dialogs::Cancel));
        QCOMPARE(closed.count(), 0);
        // The instance is kept as long as the window stays open and is given up with the close
        // that succeeds at the end of the test.
        QVERIFY(d.w.holdsInstance());
        QVERIFY(d.w.accountChanged());
        QCOMPARE(user->text(), QStringLiteral("alice"));

        // A save that fails keeps the window open and the edit pending.
        namespace fs = std::filesystem;
        // Without write permission the Yes below leads into a save that fails. The expected boxes
        // are then two: the question, followed by the error.
        fs::permissions(d.file("a.qup"), fs::perms::owner_read);
        d.dialogs.clear();
        d.dialogs.answers = {Dialogs::Yes};
        QVERIFY(!d.w.close());
        QCOMPARE(d.dialogs.shown.size(), std::size_t(2));
        QCOMPARE(d.dialogs.shown.back().icon, Dialogs::Icon::Error);
        QCOMPARE(closed.count(), 0);
        QVERIFY(d.w.accountChanged());

        // Settings edits are asked about after the account's, with Cancel too.
        fs::permissions(d.file("a.qup"), fs::perms::owner_read | fs::perms::owner_write);
        // Marks the settings as edited without touching a field, which is enough to make closing
        // ask about them.
        d.w.setSettingsChanged(true);
        d.dialogs.clear();
        // Answers are used in order: Yes saves the account, Cancel answers the settings question.
        // Cancelling there keeps the window open but does not take back the save already made, so
        // "alice" is in the file and the account is no longer pending.
        d.dialogs.answers = {Dialogs::Yes, Dialogs::Cancel};
        QVERIFY(!d.w.close());
        QCOMPARE(d.dialogs.texts(), (QStringList{qm::app::kUnsavedChanges(), QStringLiteral("Account Settings Saved"),
                                                 qm::app::kUnsavedChanges()}));
        QCOMPARE(readBack(d.file("a.qup")).user, std::string("alice"));
        QVERIFY(!d.w.accountChanged());
        QCOMPARE(closed.count(), 0);

        // One answer is enough now: the account was saved in the round before, so just the
        // settings are still asked about.
        d.dialogs.answers = {Dialogs::No};
        QVERIFY(d.w.close());
        QCOMPARE(closed.count(), 1);
        QVERIFY(!d.w.holdsInstance());
    }

    void keyboardMovesOnAndOnlyTheCheckBoxTogglesPosting()
    {
        Desk d;
        d.w.show();
        // Keyboard focus belongs to the active window, so the hasFocus() checks below would mean
        // nothing before the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&d.w));
        d.newProject("a.qup");
        d.add(QStringLiteral("http://a.test/1"));
        d.add(QStringLiteral("http://a.test/2"));

        // The URL table is one Tab stop on the way to the buttons beside it.
        auto* list = qm::test::ctl<QTableView>(d.w, "List");
        list->setFocus();
        // A current cell is set because a table view by default uses Tab to step from cell to
        // cell. With one in place, losing the focus shows that this table does not.
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(!list->hasFocus());

        // Tab in the add-on text moves on and types nothing.
        d.w.PC->setCurrentIndex(4);
        auto* addOn = qm::test::ctl<QPlainTextEdit>(d.w, "AM");
        addOn->setFocus();
        // A plain text edit by default takes Tab as a character, so both effects are checked: the
        // text stays empty and the focus moves on.
        QTest::keyClick(addOn, Qt::Key_Tab);
        QCOMPARE(addOn->toPlainText(), QString());
        QVERIFY(!addOn->hasFocus());

        // Space and clicks on empty space leave the project selected and its posting as it was.
        d.w.BV->setFocus();
        // An item view by default toggles a checkable current item on Space, which here would
        // switch the project's posting on by accident.
        QTest::keyClick(d.w.BV, Qt::Key_Space);
        QCOMPARE(d.w.BV->topLevelItem(0)->checkState(0), Qt::Unchecked);
        // Three pixels above the bottom edge lies well below the single row, so the click hits no
        // item. It must not drop the current project, or the pages would go blank.
        QTest::mouseClick(d.w.BV->viewport(), Qt::LeftButton, {}, QPoint(5, d.w.BV->viewport()->height() - 3));
        QCOMPARE(d.w.currentProject(), 0);
        QVERIFY(d.pageShown(2));

        // Escape closes the log and the posting history.
        d.w.Button8->click();
        QVERIFY(d.w.logWindow()->isVisible());
        // The key goes to the text widget inside the window, as it would for a user reading the
        // log, so Escape has to work from the child and not just from the window itself.
        QTest::keyClick(d.w.logWindow()->Log, Qt::Key_Escape);
        QVERIFY(!d.w.logWindow()->isVisible());
        d.w.PostingHistory1->trigger();
        QVERIFY(d.w.historyWindow()->isVisible());
        QTest::keyClick(d.w.historyWindow()->Ledger, Qt::Key_Escape);
        QVERIFY(!d.w.historyWindow()->isVisible());
    }

    void saveAsMovesTheProjectAndRefusesALoadedFile()
    {
        Desk d;
        d.newProject("a.qup");
        d.newProject("b.qup");
        d.dialogs.clear();
        // b.qup is current, being the last one created. Saving it over a.qup would leave two
        // projects in the tree sharing one file, hence the refusal.
        d.dialogs.files = {qs(d.file("a.qup"))};
        d.w.SaveAs1->trigger();
        QCOMPARE(d.dialogs.texts(), QStringList{QStringLiteral("File already loaded.")});
        QCOMPARE(d.w.BV->topLevelItem(1)->text(0), QStringLiteral("b.qup"));

        d.dialogs.clear();
        d.dialogs.files = {qs(d.file("c.qup"))};
        d.w.SaveAs1->trigger();
        // A successful Save As shows no box, unlike Save Changes, which confirms. The project
        // keeps its row and takes the new file's name.
        QVERIFY(d.dialogs.shown.empty());
        QCOMPARE(d.w.BV->topLevelItem(1)->text(0), QStringLiteral("c.qup"));
        QVERIFY(std::filesystem::exists(d.file("c.qup")));
    }

    void addTrimsAndIgnoresBlanks()
    {
        Desk d;
        d.newProject("a.qup");
        d.add(QStringLiteral(" \t  "));
        QCOMPARE(qm::test::ctl<QTableView>(d.w, "List")->model()->rowCount(), 0);
        // Blank input is not consumed: the box keeps what was typed, whereas a successful add
        // empties it.
        QCOMPARE(qm::test::ctl<QLineEdit>(d.w, "urlAdd")->text(), QStringLiteral(" \t  "));

        // Outer blanks go, the one inside stays. The next entry is the same text already trimmed,
        // and it is accepted as well: duplicates are kept and get an id of their own.
        d.add(QStringLiteral("  http://a.test/x y  "));
        qm::test::ctl<QLineEdit>(d.w, "urlAdd")->setText(QStringLiteral("http://a.test/x y"));
        emit qm::test::ctl<QLineEdit>(d.w, "urlAdd")->returnPressed();  // Enter adds too
        QCOMPARE(d.urls(), (QStringList{QStringLiteral("http://a.test/x y"), QStringLiteral("http://a.test/x y")}));
        QCOMPARE(d.column(qm::test::ctl<QTableView>(d.w, "List"), 0),
                 (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QVERIFY(qm::test::ctl<QLineEdit>(d.w, "urlAdd")->text().isEmpty());
        // Log lines can turn up after the click has returned, so this waits for them instead of
        // comparing at once.
        QTRY_COMPARE(d.logText().count(QStringLiteral(" Added new URL")), 2);

        qm::test::ctl<QLineEdit>(d.w, "Edit1")->setText(QStringLiteral("  spam "));
        qm::test::click(d.w, "Button12");
        QCOMPARE(d.column(qm::test::ctl<QTableView>(d.w, "ListE"), 1), QStringList{QStringLiteral("spam")});
        QVERIFY(qm::test::ctl<QLineEdit>(d.w, "Edit1")->text().isEmpty());
    }

    void addFromFileTakesLinesUpTo1023Characters()
    {
        Desk d;
        d.newProject("a.qup");
        const std::string x(1023, 'x');
        const std::string y(1024, 'y');
        // The lines are: a, empty, b with blanks and a carriage return, 1023 x, c, 1024 y, d. The
        // empty one is skipped, b is trimmed, the x line just fits. The y line, number 6, is one
        // character too long: its first 1023 characters are added and the import ends, leaving d
        // as the one line not read and 5 URLs added.
        qm::test::writeFile(d.file("list.txt"), "a\n\n  b  \r\n" + x + "\nc\n" + y + "\nd\n");
        d.dialogs.files = {qs(d.file("list.txt"))};
        // Clearing after the file name was queued works because clear() empties the record of
        // boxes shown and leaves the queued names in place.
        d.dialogs.clear();
        qm::test::click(d.w, "bAddFile");
        QCOMPARE(d.urls(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), qs(x), QStringLiteral("c"),
                                        qs(std::string(1023, 'y'))}));
        // The cut is said: its line, and what was not read.
        QCOMPARE(d.dialogs.texts(), QStringList{QStringLiteral("Line 6 is longer than 1023 characters: it was cut "
                                                               "there and the import stopped. Lines not read: 1.")});
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Added 5 URLs")));
        QVERIFY(d.w.statusText().isEmpty());
        QVERIFY(d.dialogs.fileRequests.back().readOnly);

        // A file that cannot be opened is reported in the log, and the five entries from before
        // stay as they are.
        d.dialogs.files = {qs(d.file("missing.txt"))};
        qm::test::click(d.w, "bAddFile");
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Error: Failed to open file '") + qs(d.file("missing.txt")) +
                                         QStringLiteral("'")));
        QCOMPARE(qm::test::ctl<QTableView>(d.w, "List")->model()->rowCount(), 5);
    }

    void deleteRemovesTheSelectedRows()
    {
        Desk d;
        d.newProject("a.qup");
        for (int i = 1; i <= 5; ++i)
            d.add(QStringLiteral("http://a.test/%1").arg(i));
        // Rows 0, 2 and 3 hold URLs 1, 3 and 4, so 2 and 5 remain. The gap between the runs
        // matters: removing row 0 first must not shift the others onto the wrong entries.
        d.select(qm::test::ctl<QTableView>(d.w, "List"), {{0, 0}, {2, 3}});
        qm::test::click(d.w, "Button3");
        QCOMPARE(d.urls(), (QStringList{QStringLiteral("http://a.test/2"), QStringLiteral("http://a.test/5")}));
        QVERIFY(d.selected(qm::test::ctl<QTableView>(d.w, "List")).empty());
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Deleted 3 URLs")));
        // The deletion is already in the file, without Save Changes.
        QCOMPARE(readBack(d.file("a.qup")).urlTexts.size(), std::size_t(2));

        qm::test::click(d.w, "Button3");  // nothing selected: nothing happens
        QCOMPARE(qm::test::ctl<QTableView>(d.w, "List")->model()->rowCount(), 2);

        // The Delete key in the list does what the button does.
        d.w.show();
        // Two rows are left, URLs 2 and 5; row 1 is the latter, so the key leaves URL 2.
        d.select(qm::test::ctl<QTableView>(d.w, "List"), {{1, 1}});
        QTest::keyClick(qm::test::ctl<QTableView>(d.w, "List"), Qt::Key_Delete);
        QCOMPARE(d.urls(), QStringList{QStringLiteral("http://a.test/2")});
        QCOMPARE(d.w.BV->topLevelItem(0)->toolTip(0), qs(d.file("a.qup")));  // the full path

        qm::test::ctl<QLineEdit>(d.w, "Edit1")->setText(QStringLiteral("one"));
        qm::test::click(d.w, "Button12");
        qm::test::ctl<QLineEdit>(d.w, "Edit1")->setText(QStringLiteral("two"));
        qm::test::click(d.w, "Button12");
        d.select(qm::test::ctl<QTableView>(d.w, "ListE"), {{1, 1}});
        qm::test::click(d.w, "Button16");
        QCOMPARE(d.column(qm::test::ctl<QTableView>(d.w, "ListE"), 1), QStringList{QStringLiteral("one")});

        // Enter in the exclude box adds; the Delete key in the exclude list deletes.
        qm::test::ctl<QLineEdit>(d.w, "Edit1")->setText(QStringLiteral("three"));
        QTest::keyClick(qm::test::ctl<QLineEdit>(d.w, "Edit1"), Qt::Key_Return);
        QCOMPARE(d.column(qm::test::ctl<QTableView>(d.w, "ListE"), 1),
                 (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
        d.select(qm::test::ctl<QTableView>(d.w, "ListE"), {{0, 0}});
        QTest::keyClick(qm::test::ctl<QTableView>(d.w, "ListE"), Qt::Key_Delete);
        QCOMPARE(d.column(qm::test::ctl<QTableView>(d.w, "ListE"), 1), QStringList{QStringLiteral("three")});
    }

    void emptyPagesSayWhatToDoFirst()
    {
        Desk d;
        d.w.show();
        // isVisibleTo() asks whether the hint would show if its page did. Just one tab is in front
        // at a time, so isVisible() would be false for the hints on the other pages.
        const auto hintShown = [&](int page) { return d.w.page(page)->emptyHint()->isVisibleTo(d.w.page(page)); };
        for (int page : {0, 2, 3, 4}) {
            QVERIFY2(hintShown(page), qPrintable(QString::number(page)));
            QVERIFY(!d.pageShown(page));
            const QString hint = d.w.page(page)->emptyHint()->text();
            QVERIFY(hint.contains(QStringLiteral("File > New")) && hint.contains(QStringLiteral("File > Load")));
        }
        QVERIFY(!hintShown(1));  // the program's settings need no project
        d.newProject("a.qup");
        for (int page = 0; page < 5; ++page) {
            // The pages are visited one by one this time, page 1 included, so that a hint put back
            // by the page change would be noticed.
            d.w.PC->setCurrentIndex(page);
            QVERIFY2(!hintShown(page), qPrintable(QString::number(page)));
            QVERIFY(d.pageShown(page));
        }
    }

    void undoPutsBackTheLastDeletion()
    {
        struct Case {
            const char* name;
            int page;
            const char* view;
            const char* del;
            const char* undo;
            bool byKeys;  // Ctrl+Z instead of the button
        };
        // Both lists go through the same steps; the rows differ in the page, the widgets and the
        // way undo is called.
        const Case cases[] = {
            {"URL list, Undo button", 2, "List", "Button3", "bUndo", false},
            {"URL list, Ctrl+Z", 2, "List", "Button3", "bUndo", true},
            {"exclude list, Undo button", 3, "ListE", "Button16", "bUndoE", false},
            {"exclude list, Ctrl+Z", 3, "ListE", "Button16", "bUndoE", true},
        };
        for (const Case& c : cases) {
            Desk d;
            d.newProject("a.qup");
            // Both lists get four entries whatever the case, so the same selection and the same
            // counts fit either one.
            for (int i = 1; i <= 4; ++i) {
                d.add(QStringLiteral("http://a.test/%1").arg(i));
                qm::test::ctl<QLineEdit>(d.w, "Edit1")->setText(QStringLiteral("x%1").arg(i));
                qm::test::click(d.w, "Button12");
            }
            d.w.show();
            d.w.activateWindow();
            // Ctrl+Z is delivered through the focused view, which needs an active window. The
            // button would work without it.
            QVERIFY(QTest::qWaitForWindowActive(&d.w));
            d.w.PC->setCurrentIndex(c.page);
            auto* view = qm::test::ctl<QTableView>(d.w, c.view);
            auto* undo = qm::test::ctl<QPushButton>(d.w, c.undo);
            const QStringList before = d.column(view, 1);
            QVERIFY2(!undo->isEnabled(), c.name);
            // Deletes rows 0, 2 and 3 of 4 and leaves one in the middle. Undo therefore has to put
            // entries back on both sides of it, and the comparison with the earlier column would
            // catch entries merely appended at the end.
            d.select(view, {{0, 0}, {2, 3}});
            qm::test::click(d.w, c.del);
            QCOMPARE(d.column(view, 1).size(), 1);
            QVERIFY2(undo->isEnabled(), c.name);
            if (c.byKeys) {
                view->setFocus();
                QTest::keySequence(view, QKeySequence::Undo);
            } else {
                undo->click();
            }
            QCOMPARE(d.column(view, 1), before);
            QVERIFY2(!undo->isEnabled(), c.name);  // one deletion, undone once
            // Undo has to reach the file as well as the view; otherwise the entries would be gone
            // again after the next load.
            const qm::Blog stored = readBack(d.file("a.qup"));
            QCOMPARE((c.page == 2 ? stored.urlTexts : stored.excludeTexts).size(), std::size_t(4));

            // Undo belongs to the project it was deleted from.
            d.select(view, {{1, 1}});
            qm::test::click(d.w, c.del);
            QVERIFY2(undo->isEnabled(), c.name);
            // b.qup has had no deletion, so its undo is off. Going back to the first project
            // enables it again, so the deletion is remembered per project and not dropped by the
            // switch.
            d.newProject("b.qup");
            d.w.PC->setCurrentIndex(c.page);
            QVERIFY2(!undo->isEnabled(), c.name);
            d.selectProject(0);
            QVERIFY2(undo->isEnabled(), c.name);
        }
    }

    // A long list's Delete and Undo run on a thread: the window waits, disabled but painting,
    // the project out of the scheduler's way, and they end as they do on the main thread,
    // visit dates and the log line included.
    void longListsChangeOnAThreadAndEndTheSame()
    {
        const std::size_t usual = qm::app::ListPage::backgroundFrom();
        qm::app::ListPage::setBackgroundFrom(1);
        const auto restore = qScopeGuard([usual] { qm::app::ListPage::setBackgroundFrom(usual); });
        Desk d;
        d.newProject("a.qup");
        for (int i = 1; i <= 5; ++i)
            d.add(QStringLiteral("http://a.test/%1").arg(i));
        QVERIFY(qm::stampUrlDate(d.file("a.qup"), 3, "2027-01-04 07:00:00").ok());
        QVERIFY(qm::reloadLists(d.w.state(), 0).ok);
        d.w.refreshLists(false, false);
        d.w.PC->setCurrentIndex(2);
        auto* view = qm::test::ctl<QTableView>(d.w, "List");
        const QStringList before = d.urls(), dates = d.column(view, 2);
        const auto waited = [&] {
            const bool waiting = d.w.TS2->listWorkRunning() && !d.w.isEnabled() &&
                                 qm::projectAt(d.w.state(), 0)->listsInWork;
            return waiting && QTest::qWaitFor([&] { return !d.w.TS2->listWorkRunning(); }, 20000) &&
                   d.w.isEnabled() && !qm::projectAt(d.w.state(), 0)->listsInWork;
        };

        d.select(view, {{0, 0}, {2, 3}});
        qm::test::click(d.w, "Button3");
        QVERIFY(waited());
        QCOMPARE(d.urls(), (QStringList{before.at(1), before.at(4)}));
        QCOMPARE(readBack(d.file("a.qup")).urlTexts.size(), std::size_t(2));
        QTRY_VERIFY(d.logText().contains(QStringLiteral(" Deleted 3 URLs")));

        qm::test::click(d.w, "bUndo");
        QVERIFY(waited());
        QCOMPARE(d.urls(), before);
        QCOMPARE(d.column(view, 2), dates);
        QVERIFY(!qm::test::ctl<QPushButton>(d.w, "bUndo")->isEnabled());
        // Read back in the list's order: the visited entry last.
        QCOMPARE(readBack(d.file("a.qup")).urlDates, (std::vector<std::string>{"", "", "", "", "2027-01-04 07:00:00"}));
    }

    void blogIdThatIsNoNumberIsRefused()
    {
        Desk d;
        d.newProject("a.qup");
        d.w.PC->setCurrentIndex(0);
        struct Case {
            const char* text;
            bool saved;
            std::int64_t stored;
        };
        // The order counts: refused texts come first, while the stored id is still the initial 0,
        // and the accepted ones then replace it in turn with 1234567, 42 and 0. The twenty nines
        // exceed what a signed 64-bit number can hold, blanks around 42 are trimmed, and an empty
        // field means 0.
        const Case cases[] = {
            {"abc", false, 0},          {"12x", false, 0},  {"-5", false, 0}, {"99999999999999999999", false, 0},
            {"1234567", true, 1234567}, {" 42 ", true, 42}, {"", true, 0},
        };
        for (const Case& c : cases) {
            d.dialogs.clear();
            auto* bid = qm::test::ctl<QLineEdit>(d.w, "bID");
            bid->clear();
            // Typed key by key, so a field that swallowed letters or signs would be noticed: after
            // a refusal the text must still be exactly what was typed, ready to be corrected.
            QTest::keyClicks(bid, QString::fromLatin1(c.text));
            qm::test::click(d.w, "bOk");
            QCOMPARE(d.dialogs.shown.size(), std::size_t(1));
            if (c.saved) {
                QCOMPARE(d.dialogs.texts(), QStringList{QStringLiteral("Account Settings Saved")});
                QVERIFY(!d.w.accountChanged());
            } else {
                QCOMPARE(d.dialogs.shown.front().icon, Dialogs::Icon::Error);
                QVERIFY2(d.dialogs.texts().front().contains(QStringLiteral("Blog ID")), c.text);
                QVERIFY(d.w.accountChanged());  // the edit is still pending
                QCOMPARE(bid->text(), QString::fromLatin1(c.text));
            }
            QCOMPARE(static_cast<std::int64_t>(readBack(d.file("a.qup")).bid), c.stored);
        }
    }

    // The post options and the other services' accounts are edits of the project like the
    // account fields: refused with the reason while bad, stored by Save Changes, shown again.
    void postOptionsAndOtherServicesSaveWithTheProject()
    {
        Desk d;
        d.newProject("a.qup");
        d.w.PC->setCurrentWidget(d.w.TSOptions);
        auto* robots = qm::test::ctl<QCheckBox>(d.w, "opt_robots");
        auto* status = qm::test::ctl<QComboBox>(d.w, "opt_status");
        auto* tags = qm::test::ctl<QLineEdit>(d.w, "opt_tags");
        auto* body = qm::test::ctl<QPlainTextEdit>(d.w, "opt_body_template");
        QVERIFY(robots->isChecked());  // the default shows as it works
        QCOMPARE(status->currentData().toString(), QStringLiteral("publish"));
        QTest::keyClick(status, Qt::Key_Down);
        QCOMPARE(status->currentData().toString(), QStringLiteral("draft"));
        QTest::keyClicks(tags, QStringLiteral("news, local"));
        body->setPlainText(QStringLiteral("<p>{excerpt</p>"));
        QVERIFY(d.w.accountChanged());
        d.dialogs.clear();
        qm::test::click(d.w, "bSaveOptions");
        QVERIFY2(d.dialogs.shown.size() == 1, qPrintable(d.dialogs.texts().join(QLatin1Char('|'))));
        QCOMPARE(d.dialogs.shown.front().icon, Dialogs::Icon::Error);
        QVERIFY2(d.dialogs.texts().front().contains(QStringLiteral("Nothing was saved")), qPrintable(d.dialogs.texts().front()));
        QVERIFY(readBack(d.file("a.qup")).options.empty());
        QVERIFY(d.w.accountChanged());

        d.dialogs.clear();
        body->setPlainText(QStringLiteral("<p>{excerpt}</p>"));
        qm::test::click(d.w, "bSaveOptions");
        QCOMPARE(d.dialogs.texts(), QStringList{QStringLiteral("Account Settings Saved")});
        const qm::ProjectOptions stored = readBack(d.file("a.qup")).options;
        QCOMPARE(stored.at("status"), std::string("draft"));
        QCOMPARE(stored.at("tags"), std::string("news, local"));
        QCOMPARE(stored.at("body_template"), std::string("<p>{excerpt}</p>"));
        QVERIFY(!stored.count("robots"));  // a default is stored as not set

        // Mastodon's account through its dialog: a bad address is refused there, the dialog
        // stays; a good account is kept with the page's edits and saved with them.
        d.w.PC->setCurrentWidget(d.w.TS0);
        auto* service = qm::test::ctl<QComboBox>(d.w, "sService");
        service->setCurrentText(QStringLiteral("Mastodon"));
        QCOMPARE(qm::test::ctl<QLabel>(d.w, "sReady")->text(), QStringLiteral("Not set up"));
        d.dialogs.clear();
        bool filled = false;
        QTimer::singleShot(0, &d.w, [&] {
            QWidget* dialog = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QStringLiteral("ServiceAccount") && top->isVisible())
                    dialog = top;
            if (!dialog)
                return;
            auto* instance = dialog->findChild<QLineEdit*>(QStringLiteral("instance"));
            auto* token = dialog->findChild<QLineEdit*>(QStringLiteral("token"));
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("bOk"));
            instance->setText(QStringLiteral("mastodon.example"));
            token->setText(QStringLiteral("secret-token"));
            ok->click();
            filled = dialog->isVisible() && d.dialogs.shown.size() == 1;
            instance->setText(QStringLiteral("https://mastodon.example"));
            ok->click();
        });
        qm::test::click(d.w, "sSetUp");
        QVERIFY(filled);
        QVERIFY(d.dialogs.texts().front().contains(QStringLiteral("http")));
        QCOMPARE(qm::test::ctl<QLabel>(d.w, "sReady")->text(), QStringLiteral("Posts go to this account"));
        QVERIFY(d.w.accountChanged());
        QVERIFY(readBack(d.file("a.qup")).accounts.empty());
        d.dialogs.clear();
        qm::test::click(d.w, "bOk");
        QCOMPARE(d.dialogs.texts(), QStringList{QStringLiteral("Account Settings Saved")});
        const qm::Blog back = readBack(d.file("a.qup"));
        QCOMPARE(back.accounts.at("Mastodon").at("instance").value, std::string("https://mastodon.example"));
        QCOMPARE(back.accounts.at("Mastodon").at("token").value, std::string("secret-token"));
        QVERIFY(!back.accounts.at("Mastodon").count("visibility"));  // left at its default
        QCOMPARE(back.options, stored);                                // the other pages' edits untouched

        // Shown again from the file for the project, after another project was shown.
        d.newProject("b.qup");
        QCOMPARE(d.w.currentProject(), 1);
        QVERIFY(qm::test::ctl<QCheckBox>(d.w, "opt_robots")->isChecked());
        QCOMPARE(tags->text(), QString());
        QCOMPARE(qm::test::ctl<QLabel>(d.w, "sReady")->text(), QStringLiteral("Not set up"));
        d.selectProject(0);
        QCOMPARE(tags->text(), QStringLiteral("news, local"));
        QCOMPARE(status->currentData().toString(), QStringLiteral("draft"));
        QCOMPARE(qm::test::ctl<QLabel>(d.w, "sReady")->text(), QStringLiteral("Posts go to this account"));
    }

    void readOnlyProjectFileRefusesListEdits()
    {
        Desk d;
        d.newProject("a.qup");
        d.add(QStringLiteral("http://a.test/1"));
        qm::test::ctl<QLineEdit>(d.w, "Edit1")->setText(QStringLiteral("spam"));
        qm::test::click(d.w, "Button12");
        qm::test::writeFile(d.file("list.txt"), "http://a.test/2\n");
        namespace fs = std::filesystem;
        fs::permissions(d.file("a.qup"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // The whole content is kept for a byte comparison at the end, which would also catch a
        // write that leaves the lists alike.
        const auto before = qm::test::readFile(d.file("a.qup"));

        d.dialogs.clear();
        qm::test::click(d.w, "bOk");  // Save Changes refuses, saying why
        QCOMPARE(d.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(d.dialogs.shown.back().icon, Dialogs::Icon::Error);
        QVERIFY2(d.dialogs.texts().back().startsWith(QStringLiteral("The project file is read-only")),
                 qPrintable(d.dialogs.texts().back()));

        // The ways to change a list are held as functions so that one loop can demand the same of
        // them: add, import, delete, exclude, and delete an exclude entry.
        const std::function<void()> edits[] = {
            [&] { d.add(QStringLiteral("http://a.test/3")); },
            [&] {
                d.dialogs.files = {qs(d.file("list.txt"))};
                qm::test::click(d.w, "bAddFile");
            },
            [&] {
                d.select(qm::test::ctl<QTableView>(d.w, "List"), {{0, 0}});
                qm::test::click(d.w, "Button3");
            },
            [&] {
                qm::test::ctl<QLineEdit>(d.w, "Edit1")->setText(QStringLiteral("more"));
                qm::test::click(d.w, "Button12");
            },
            [&] {
                d.select(qm::test::ctl<QTableView>(d.w, "ListE"), {{0, 0}});
                qm::test::click(d.w, "Button16");
            },
        };
        for (std::size_t i = 0; i < std::size(edits); ++i) {
            d.dialogs.clear();
            edits[i]();
            // Exactly one box per refused edit; a second would mean the failure was reported
            // twice. The index printed on failure tells which edit it was.
            QVERIFY2(d.dialogs.shown.size() == 1, qPrintable(QString::number(i)));
            QCOMPARE(d.dialogs.shown.back().icon, Dialogs::Icon::Error);
            QVERIFY(d.dialogs.texts().back().contains(QStringLiteral("read-only")));
        }
        // The window must not run ahead of the file: a refused edit may not show in either list.
        QCOMPARE(d.urls(), QStringList{QStringLiteral("http://a.test/1")});
        QCOMPARE(d.column(qm::test::ctl<QTableView>(d.w, "ListE"), 1), QStringList{QStringLiteral("spam")});
        QVERIFY(qm::test::readFile(d.file("a.qup")) == before);

        // A read-only folder is named as such.
        fs::permissions(d.file("a.qup"), fs::perms::owner_read | fs::perms::owner_write);
        // The file itself is writable again; what is missing is the right to create files in its
        // folder, and saving needs that too.
        fs::permissions(d.place.dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        d.dialogs.clear();
        qm::test::click(d.w, "bOk");
        // Put back straight after the click and before the checks, because a failing check returns
        // from the test and would leave a folder whose contents cannot be removed.
        fs::permissions(d.place.dir.path(), fs::perms::owner_all);
        QCOMPARE(d.dialogs.shown.size(), std::size_t(1));
        QVERIFY(d.dialogs.texts().back().startsWith(QStringLiteral("The folder of the project file is read-only")));
    }

    // A project that cannot be written loads with its lists and a warning saying why, never as
    // corrupted; saving it then names the read-only part. Both as the file's permission bits say
    // (which the superuser would pass) and on a file system mounted read-only (which no one can
    // write, root included).
    void readOnlyProjectLoadsWithAWarning_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only file system") << true;
    }

    void readOnlyProjectLoadsWithAWarning()
    {
        QFETCH(bool, mounted);
        namespace fs = std::filesystem;
        Desk d;
        d.newProject("a.qup");
        d.add(QStringLiteral("http://a.test/1"));
        d.w.Close1->trigger();
        QCOMPARE(d.w.BV->topLevelItemCount(), 0);

        // The subfolder serves both rows: as a mount point for the file system, or as a plain
        // folder for the copy with reduced permissions.
        const std::string folder = d.file("ro");
        fs::create_directories(folder);
        // Remembers that the mount succeeded, so the guard below does not try to unmount a plain
        // folder.
        bool mountedNow = false;
        if (mounted) {
            if (::geteuid() != 0)
                QSKIP("mounting a small file system needs root");
            // Mounted writable at first, since the project still has to be copied in; it turns
            // read-only with the remount after the copy.
            if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") != 0)
                QSKIP(qPrintable(
                    QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
            mountedNow = true;
        }
        // Set up before anything that can leave the test early, as failing checks and skips simply
        // return. The window is still alive when the guard runs and may hold the file open; a
        // detaching unmount succeeds even then.
        const auto unmount = qScopeGuard([&] {
            if (mountedNow)
                ::umount2(folder.c_str(), MNT_DETACH);
        });
        const std::string path = folder + "/a.qup";
        fs::copy_file(d.file("a.qup"), path);
        if (mounted)
            QCOMPARE(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        else
            fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Declared after the unmount guard and so run before it. Both run before the Desk,
        // declared earlier still, is destroyed and its folder is cleaned up.
        const auto restore = qScopeGuard([&] {
            if (!mounted)
                fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        });
        const auto before = qm::test::readFile(path);

        d.dialogs.clear();
        d.load(path);
        QCOMPARE(d.w.BV->topLevelItemCount(), 1);
        QCOMPARE(d.urls(), QStringList{QStringLiteral("http://a.test/1")});
        // The list is there and one warning came with it: being unable to write is no reason to
        // refuse the project, unlike broken content, which is an error.
        QCOMPARE(d.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(d.dialogs.shown.back().icon, Dialogs::Icon::Warning);
        QVERIFY2(d.dialogs.texts().back().contains(QStringLiteral("read-only")) &&
                     !d.dialogs.texts().back().contains(QStringLiteral("Corrupted")),
                 qPrintable(d.dialogs.texts().back()));
        // The warning box is the whole report; the log must not call the load an error.
        QVERIFY2(!d.logText().contains(QStringLiteral("Error")), qPrintable(d.logText()));

        d.dialogs.clear();
        qm::test::click(d.w, "bOk");
        QCOMPARE(d.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(d.dialogs.shown.back().icon, Dialogs::Icon::Error);
        QVERIFY2(d.dialogs.texts().back().startsWith(QStringLiteral("The project file is read-only")),
                 qPrintable(d.dialogs.texts().back()));
        QVERIFY(qm::test::readFile(path) == before);
    }

    void sortIsBytewiseStableAndSaveWritesThatOrder()
    {
        Desk d;
        d.newProject("a.qup");
        for (const char* u : {"b", "http://B", "a", "B", "a"})
            d.add(QString::fromLatin1(u));
        // Row 0 holds "b" now and "B" after the sort. The row stays selected although the entry in
        // it changes.
        d.select(qm::test::ctl<QTableView>(d.w, "List"), {{0, 0}});
        qm::test::clickHeader(d.w, "List", 1);  // "URL"
        QCOMPARE(d.urls(), (QStringList{QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("a"),
                                        QStringLiteral("b"), QStringLiteral("http://B")}));
        // The ID column shows each entry's id, not its position.
        QCOMPARE(d.column(qm::test::ctl<QTableView>(d.w, "List"), 0),
                 (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("1"),
                              QStringLiteral("2")}));
        // The selection stays on its position.
        QCOMPARE(d.selected(qm::test::ctl<QTableView>(d.w, "List")), (RowRuns{{0, 0}}));
        // Equal texts keep their previous (id) order.
        qm::Blog* blog = qm::projectAt(d.w.state(), 0);
        QCOMPARE(blog->urlIds[1], 3);
        QCOMPARE(blog->urlIds[2], 5);
        // A second click on the same header turns the order around, a third back again.
        auto* header = qm::test::ctl<QTableView>(d.w, "List")->horizontalHeader();
        qm::test::clickHeader(d.w, "List", 1);
        QCOMPARE(d.urls(), (QStringList{QStringLiteral("http://B"), QStringLiteral("b"), QStringLiteral("a"),
                                        QStringLiteral("a"), QStringLiteral("B")}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        qm::test::clickHeader(d.w, "List", 1);
        QCOMPARE(d.urls().first(), QStringLiteral("B"));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

        d.w.PC->setCurrentIndex(0);
        // Saving numbers the entries anew in the order shown, so the sorted order becomes the
        // order of ids in the file: B was 4 and is now 1.
        qm::test::click(d.w, "bOk");
        const qm::Blog back = readBack(d.file("a.qup"));
        QCOMPARE(back.urlIds, (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
        QCOMPARE(back.urlTexts, (std::vector<std::string>{"B", "a", "a", "b", "http://B"}));

        // With the old ids, sorting by id would bring back "b", once number 1. "B" staying first
        // shows that the window took over the new numbers.
        qm::test::clickHeader(d.w, "List", 0);  // "ID" after a reload: already in order
        QCOMPARE(d.urls().first(), QStringLiteral("B"));
    }

    void selectionButtons()
    {
        Desk d;
        d.newProject("a.qup");
        for (int i = 1; i <= 6; ++i)
            d.add(QStringLiteral("http://a.test/%1").arg(i));
        // The stamps are written straight to the file by id, behind the window's back, so the
        // lists must be refreshed before the window knows of them. Entry 4 gets the earlier stamp
        // and therefore comes before entry 2 in the last two rows.
        QVERIFY(qm::stampUrlDate(d.file("a.qup"), 2, "2024-01-02 03:04:05").ok());
        QVERIFY(qm::stampUrlDate(d.file("a.qup"), 4, "2024-01-01 00:00:00").ok());
        d.w.refreshLists(true, true);  // visited entries now come last, by date
        QCOMPARE(d.urls().mid(4), (QStringList{QStringLiteral("http://a.test/4"), QStringLiteral("http://a.test/2")}));

        struct Case {
            const char* name;
            RowRuns before;
            const char* button;
            RowRuns after;
        };
        // Six rows, 0 to 5. Inverting rows 0, 2 and 3 leaves 1, 4 and 5, and the neighbours 4 and
        // 5 must come back as one run. Select Visited replaces the earlier selection instead of
        // adding to it: rows 0 and 1 are gone afterwards.
        const std::vector<Case> cases = {
            {"Select All", {{1, 1}}, "Button1", {{0, 5}}},
            {"Select None", {{0, 2}, {4, 4}}, "Button4", {}},
            {"Invert", {{0, 0}, {2, 3}}, "Button5", {{1, 1}, {4, 5}}},
            {"Invert all", {{0, 5}}, "Button5", {}},
            {"Select Visited", {{0, 1}}, "Button9", {{4, 5}}},
        };
        for (const Case& c : cases) {
            d.select(qm::test::ctl<QTableView>(d.w, "List"), c.before);
            qm::test::click(d.w, c.button);
            QVERIFY2(d.selected(qm::test::ctl<QTableView>(d.w, "List")) == c.after, c.name);
        }
        // A single range for everything, however long the list.
        qm::test::click(d.w, "Button1");
        QCOMPARE(qm::test::ctl<QTableView>(d.w, "List")->selectionModel()->selection().size(), 1);

        for (const char* e : {"x", "y", "z"}) {
            qm::test::ctl<QLineEdit>(d.w, "Edit1")->setText(QString::fromLatin1(e));
            qm::test::click(d.w, "Button12");
        }
        qm::test::click(d.w, "Button13");
        QCOMPARE(d.selected(qm::test::ctl<QTableView>(d.w, "ListE")), (RowRuns{{0, 2}}));
        // The exclude list has buttons of its own; with three rows, inverting the middle one gives
        // two separate runs.
        d.select(qm::test::ctl<QTableView>(d.w, "ListE"), {{1, 1}});
        qm::test::click(d.w, "Button14");
        QCOMPARE(d.selected(qm::test::ctl<QTableView>(d.w, "ListE")), (RowRuns{{0, 0}, {2, 2}}));
        qm::test::click(d.w, "Button15");
        QVERIFY(d.selected(qm::test::ctl<QTableView>(d.w, "ListE")).empty());

        // A list without visited entries selects nothing.
        d.newProject("b.qup");
        d.add(QStringLiteral("http://b.test/"));
        qm::test::click(d.w, "Button9");
        QVERIFY(d.selected(qm::test::ctl<QTableView>(d.w, "List")).empty());
    }

    void aMillionEntriesShowAndSelectAtOnce()
    {
        Desk d;
        const int n = 1000000;
        {
            d.newProject("big.qup");
            d.w.Close1->trigger();
            qm::ProjectWriter writer;
            QVERIFY(writer.open(d.file("big.qup")).ok());
            writer.begin();
            for (int i = 0; i < n; ++i)
                writer.insertUrl("http://big.test/page/" + std::to_string(i));
            writer.commit();
        }
        d.load(d.file("big.qup"));
        QAbstractItemModel* m = qm::test::ctl<QTableView>(d.w, "List")->model();
        QCOMPARE(m->rowCount(), n);
        QCOMPARE(m->index(n - 1, 0).data().toString(), QStringLiteral("1000000"));
        QCOMPARE(m->index(n - 1, 1).data().toString(), QStringLiteral("http://big.test/page/999999"));
        d.w.PC->setCurrentIndex(2);
        qm::test::ctl<QTableView>(d.w, "List")->scrollToBottom();
        qm::test::click(d.w, "Button1");
        QCOMPARE(qm::test::ctl<QTableView>(d.w, "List")->selectionModel()->selection().size(), 1);
        QVERIFY(qm::test::ctl<QTableView>(d.w, "List")->selectionModel()->isSelected(m->index(n - 1, 2)));
        qm::test::click(d.w, "Button5");
        QVERIFY(!qm::test::ctl<QTableView>(d.w, "List")->selectionModel()->hasSelection());
        // A million entries sort on a thread: the window waits, disabled but painting.
        qm::test::clickHeader(d.w, "List", 1);
        QVERIFY(d.w.TS2->listWorkRunning() && !d.w.isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !d.w.TS2->listWorkRunning(); }, 30000));
        QVERIFY(d.w.isEnabled());
        QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("http://big.test/page/1"));
        QCOMPARE(m->index(2, 1).data().toString(), QStringLiteral("http://big.test/page/10"));
    }
};

QTEST_MAIN(ProjectPagesTest)
#include "project_pages_test.moc"
