#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "common/log.h"
#include "common/random.h"
#include "posting/session.h"
#include "project/outcome.h"
#include "project/project_commands.h"
#include "project/settings.h"
#include "project/shared_state.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTextBrowser;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm {
class HttpClient;
}  // namespace qm

namespace qm::app {

class AccountPage;
class AddOnPage;
class FeedsPage;
class OptionsPage;
class ExcludePage;
class InstanceGuard;
class Page;
class QtLogSink;
class SettingsPage;
class TFAbout;
class TFGet;
class TFHistory;
class TFLog;
class UrlPage;

// Texts of the frame's boxes, in the user's language.
QString kUnsavedChanges();
QString kAlreadyRunning();
QString kSettingsSaved();

// What the main window is built with; the defaults are the program's own.
struct TFMainOptions {
    QString programPath;                   // empty: this program's file
    QString lockFolder;                    // empty: the user's runtime folder
    std::shared_ptr<SettingsStore> store;  // null: QtSettingsStore for programPath
    bool useTray = true;                   // false: never hide to the tray (tests)
    // The worker's pauses; nothing: the program's own.
    std::optional<Worker::Timing> workerTiming;
};

// The main window: the frame, menus, tray icon, Start/Stop/Show Log, the loaded-projects list,
// the page control with its five pages (each a class of its own, see pages/), the status bar
// and the question about unsaved edits when the page or the project changes.
class TFMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMain(const TFMainOptions& options = TFMainOptions(), QWidget* parent = nullptr);
    ~TFMain() override;

    Log& log() { return log_; }
    SharedState& state() { return state_; }
    SettingsStore& settingsStore() { return *options_.store; }
    TFLog* logWindow() const { return FLog; }
    TFAbout* aboutBox() const { return FAbout; }
    TFGet* getDialog() const { return FGet; }
    // The posting history window, once opened.
    TFHistory* historyWindow() const { return FHistory.get(); }
    // The guide shown inside the program, once Help found no browser.
    QTextBrowser* helpWindow() const { return FHelp; }
    // The HTTP client of harvesting, Add From Single URL and the preview.
    HttpClient& harvestClient() { return *HTTP2; }

    // True once start-up or Save Changes asked the program to end (see endRequested()).
    bool endWasRequested() const { return endRequested_; }
    bool holdsInstance() const;
    void requestEnd();

    // The account-changes flag: edits on "Account Settings" or "Posting Add-On".
    bool accountChanged() const;
    void setAccountChanged(bool on);
    // The settings-changes flag of "Program Settings".
    bool settingsChanged() const;
    void setSettingsChanged(bool on);

    // Panel 1 of the status bar.
    void setStatusText(const QString& text);
    QString statusText() const;

    // The current project's row in BV, -1 when none is selected.
    int currentProject() const;
    Blog* currentBlog();
    // The project whose values the account pages show (their pending edits belong to it).
    int shownProject() const { return shownProject_; }
    void setShownProject(int row) { shownProject_ = row; }

    // Shows a core operation's errors and its info text in boxes.
    void showOutcome(const Outcome& outcome);
    // True (after saying so) when the project at `row` cannot be written: list edits are
    // refused like Save Changes, before anything is asked or written.
    bool refuseReadOnly(int row);
    // Why the project file at `path` cannot be written (the file or its folder is
    // read-only); empty when it can.
    static QString readOnlyText(const std::string& path);
    // The settings' proxy and request limit to both HTTP clients.
    void applyNetworkSettings();
    // Opens an address in the user's browser; false when none could be opened.
    virtual bool openInBrowser(const QUrl& url);

    // --- controls of the frame, by their names ---
    QLabel* Image1;
    QFrame* Bevel1;
    QPushButton* Button6;   // "Start"
    QPushButton* Button10;  // "Stop"
    QPushButton* Button8;   // "Show Log"
    QTreeWidget* BV;
    QMenu* PopupMenu1;
    QAction* Close1;
    QTabWidget* PC;
    AccountPage* TS0;
    SettingsPage* TS1;
    UrlPage* TS2;
    ExcludePage* TS3;
    AddOnPage* TS4;
    FeedsPage* TSFeeds;  // the project's feed subscriptions
    OptionsPage* TSOptions;  // how the project's posts are composed
    QStatusBar* SBar;
    QLabel* SBarPanel0;
    QLabel* SBarPanel1;
    // The posting run's state ("Posting: running — …" / "Posting: stopped") and the failures
    // since Start, which open the log when clicked.
    QLabel* SBarRun;
    QPushButton* SBarFailures;
    QSystemTrayIcon* Icon;

    QAction *New1, *Load1, *SaveAs1, *Exit1, *AccountSettings1, *ProgramSettings1, *PostingHistory1, *Homepage1, *Help2,
        *About1;
    // The scheduler's timer; off until Start.
    QTimer* Timer;

    // The page at `index` of PC, and the part of it hidden while no project is selected.
    Page* page(int index) const;
    QWidget* pageContents(int index) const;

signals:
    // The program should end once its event loop runs (a refused copy, an unusable
    // settings store); main() connects this to the application's quit.
    void endRequested();
    // The main window has closed for good.
    void formClosed();
    // Save Changes moved the wait limits: the scheduler draws a new wait.
    void waitLimitsChanged();
    // The proxy in the settings is to be applied to the HTTP clients (after loading and
    // saving).
    void proxyChanged(const QString& server, int port);
    // The longest one request may take, in seconds.
    void requestLimitChanged(int seconds);

public slots:
    // Handlers of the frame.
    void Button8Click();
    void About1Click();
    void Homepage1Click();
    void Help2Click();
    void AccountSettings1Click();
    void ProgramSettings1Click();
    void PostingHistory1Click();
    void Exit1Click();
    void restoreFromTray();

    // Project commands and the loaded-projects list.
    void New1Click();
    void Load1Click();
    void SaveAs1Click();
    void Close1Click();
    void BVChange();
    void Button6Click();   // Start
    void Button10Click();  // Stop
    void TimerTimer();
    // Shows the run's state in the status bar, on Start/Stop and in the tray's tip.
    void updateRunState();

    // Brings the current project's lists and both views up to date; with reload, rereads
    // them from the project file first.
    void refreshLists(bool clearSelection, bool reload);

    // Asks about pending account edits, then pending settings edits; Yes saves each.
    void unsavedChangesPrompt();

public:
    // The questions asked before the window closes, one after the other (pending account
    // edits, pending settings edits); false keeps the window open: a question answered
    // Cancel, or a save that failed.
    bool confirmClose();

protected:
    // The page control: the prompt before a page is left, the blanking after.
    void PCChanging();
    void PCChange();
    void FormActivate();
    // Stopping the worker and letting go of what the window holds; runs once, from
    // closeEvent, after confirmClose() agreed.
    void FormClose();

    // The one stop path of a posting run: the post in flight finishes or becomes uncertain, and
    // every address taken but not posted goes back to its list.
    void stopWorker();
    // A run is started, or an address is still on its way to a blog.
    bool postingInProgress();

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // The loaded-projects list: a click on empty space keeps the selection, and Space does
    // not toggle posting (the check box does).
    bool eventFilter(QObject* watched, QEvent* event) override;

    QUrl helpAddress();
    // The guide's file beside the program (or in the source tree of a build).
    QUrl localHelpAddress();
    // "help.html", or the guide's file name in the user's language ("help.de.html").
    static QString guideFileName();

    Log log_;
    SharedState state_;
    Random15 random_;

private:
    void buildMenus();
    void buildFrame();
    void setPageVisible(int page, bool on);
    void hideToTray();

    QTreeWidgetItem* addProjectRow(std::size_t position);
    void selectProjectRow(int row);
    void setTimerMinutes(std::int32_t minutes);
    void repaintUrlList(std::size_t position);
    void startPosting();
    // One closing question about pending edits: Yes runs `save` (true when it succeeded),
    // No discards, Cancel keeps the window; true lets the closing go on.
    bool saveOrDiscard(const std::function<bool()>& save);

    TFMainOptions options_;
    std::unique_ptr<InstanceGuard> guard_;
    std::shared_ptr<QtLogSink> sink_;
    TFAbout* FAbout = nullptr;
    TFLog* FLog = nullptr;
    TFGet* FGet = nullptr;
    std::unique_ptr<PostingSession> session_;
    // The guide inside the program, when no browser opens.
    QTextBrowser* FHelp = nullptr;
    // HTTP serves the worker, HTTP2 the harvest, Add From Single URL and the preview.
    std::unique_ptr<HttpClient> HTTP;
    std::unique_ptr<HttpClient> HTTP2;
    // Its reader thread uses state_, so it goes before the members it reads.
    std::unique_ptr<TFHistory> FHistory;
    int shownProject_ = -1;
    // Set while code changes BV, whose own change events must not ask or refresh.
    bool changingRows_ = false;
    bool firstShow_ = true;
    bool endRequested_ = false;
    bool closed_ = false;
    bool programmaticPage_ = false;
    int shownPage_ = 2;
    int failures_ = 0;
    std::uint64_t failuresAtStart_ = 0;
    QTimer* runStateTimer_ = nullptr;
    void countFailures(const QStringList& lines);
};

}  // namespace qm::app
