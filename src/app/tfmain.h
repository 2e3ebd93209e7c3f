#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "common/log.h"
#include "common/random.h"
#include "project/outcome.h"
#include "project/project_commands.h"
#include "project/settings.h"
#include "project/shared_state.h"
#include "posting/worker.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTableView;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm {
class HttpClient;
class Scheduler;
}

namespace qm::app {

class InstanceGuard;
class QtLogSink;
class SpinEdit;
class TFAbout;
class TFGet;
class TFLog;
class UrlListModel;

inline const QString kUnsavedChanges =
    QStringLiteral("There are unsaved changes. Do you want to save them before continuing?");
inline const QString kAlreadyRunning = QStringLiteral("Quillmere is already running!");
inline const QString kSettingsSaved = QStringLiteral("Progam Settings Saved");

// What the main window is built with; the defaults are the program's own.
struct TFMainOptions {
    QString programPath;  // empty: this program's file
    QString lockFolder;   // empty: the user's runtime folder
    std::shared_ptr<SettingsStore> store;  // null: QtSettingsStore for programPath
    bool useTray = true;  // false: never hide to the tray (tests)
    // The worker's pauses; nothing: the program's own.
    std::optional<Worker::Timing> workerTiming;
};

// The main window: the frame, the five pages, the tray icon, the log and status text, the
// program settings page. The project pages' commands are virtual so the project layer can
// fill them in.
class TFMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMain(const TFMainOptions& options = TFMainOptions(), QWidget* parent = nullptr);
    ~TFMain() override;

    Log& log() { return log_; }
    SharedState& state() { return state_; }
    TFLog* logWindow() const { return FLog; }
    TFAbout* aboutBox() const { return FAbout; }

    // True once start-up or Save Changes asked the program to end (see endRequested()).
    bool endWasRequested() const { return endRequested_; }
    bool holdsInstance() const;

    bool accountChanged() const { return accountChanged_; }
    bool settingsChanged() const { return settingsChanged_; }
    void setAccountChanged(bool on) { accountChanged_ = on; }
    void setSettingsChanged(bool on) { settingsChanged_ = on; }

    // Panel 1 of the status bar.
    void setStatusText(const QString& text);
    QString statusText() const;

    // The current project's row in BV, -1 when none is selected.
    int currentProject() const;

    // --- controls, by their names ---
    QLabel* Image1;
    QFrame* Bevel1;
    QPushButton* Button6;   // "Start"
    QPushButton* Button10;  // "Stop"
    QPushButton* Button8;   // "Show Log"
    QTreeWidget* BV;
    QMenu* PopupMenu1;
    QAction* Close1;
    QTabWidget* PC;
    QWidget *TS0, *TS1, *TS2, *TS3, *TS4;
    QStatusBar* SBar;
    QLabel* SBarPanel0;
    QLabel* SBarPanel1;
    QSystemTrayIcon* Icon;

    QAction *New1, *Load1, *SaveAs1, *Exit1, *AccountSettings1, *ProgramSettings1, *Homepage1, *Help2, *About1;

    // Account Settings
    QCheckBox *c1, *c2;
    QLineEdit *bID, *bUser, *bPass, *bURL, *wUser, *wPass, *wURL, *cat;
    QPushButton* bOk;
    // Program Settings
    SpinEdit *bCount, *bCount2, *bWait, *bWait2, *pwait;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3;
    QButtonGroup* PostContent;
    QCheckBox* strip;
    QLineEdit* PU;
    QPushButton* Add;
    QListWidget* LB;
    QPushButton *Button19, *Button17;  // "Edit", "Delete"
    QLineEdit *pServ, *pPort;
    QPushButton* Button2;  // "Save Changes"
    // URL List
    QLineEdit* urlAdd;
    QPushButton *bAdd, *Button7, *Button11, *bAddFile, *Button3, *bPreview;
    QTableView* List;
    QPushButton *Button1, *Button4, *Button5, *Button9;
    // Exclude URL List
    QLineEdit* Edit1;
    QPushButton *Button12, *Button16;
    QTableView* ListE;
    QPushButton *Button13, *Button14, *Button15;
    // Posting Add-On
    QPlainTextEdit* AM;
    QPushButton* Button20;
    // The scheduler's timer; off until Start.
    QTimer* Timer;

    TFGet* getDialog() const { return FGet; }
    UrlListModel* urlModel() const { return urlModel_; }
    UrlListModel* excludeModel() const { return excludeModel_; }

    // The part of a page that is hidden while no project is selected.
    QWidget* pageContents(int page) const;

signals:
    // The program should end once its event loop runs (a refused copy, an unusable
    // settings store); main() connects this to the application's quit.
    void endRequested();
    // The main window has closed for good.
    void formClosed();
    // Save Changes moved the wait limits: the scheduler draws a new wait. Emitted on the main
    // thread with the data mutex held and the new limits in the settings.
    void waitLimitsChanged();
    // The proxy in the settings is to be applied to the HTTP clients (after loading and
    // saving); the settings are read under the data mutex.
    void proxyChanged(const QString& server, int port);

public slots:
    // Handlers of the frame.
    void Button8Click();
    void About1Click();
    void Homepage1Click();
    void Help2Click();
    void AccountSettings1Click();
    void ProgramSettings1Click();
    void Exit1Click();
    void restoreFromTray();

    // Program Settings.
    void TS1Show();
    void bCountChange();
    void AddClick();
    void Button17Click();
    void Button19Click();
    void Button2Click();

    // Project pages and commands.
    virtual void TS0Show();
    virtual void TS4Show();
    virtual void bOkClick();  // the account pages' Save Changes
    virtual void c1Click();
    virtual void New1Click();
    virtual void Load1Click();
    virtual void SaveAs1Click();
    virtual void Close1Click();
    virtual void BVChange();
    virtual void Button6Click();   // Start
    virtual void Button10Click();  // Stop
    void TimerTimer();
    virtual void bAddClick();
    virtual void bAddFileClick();
    virtual void Button3Click();
    virtual void Button7Click();
    virtual void Button11Click();
    virtual void bPreviewClick();
    virtual void Button12Click();
    virtual void Button16Click();
    virtual void Button1Click();
    virtual void Button4Click();
    virtual void Button5Click();
    virtual void Button9Click();
    virtual void Button13Click();
    virtual void Button14Click();
    virtual void Button15Click();
    virtual void ListColumnClick(int column);

    // Brings the current project's lists and both views up to date; with reload, rereads
    // them from the project file first.
    void refreshLists(bool clearSelection, bool reload);

    // Asks about pending account edits, then pending settings edits; Yes saves each.
    void unsavedChangesPrompt();

protected:
    // The page control: the prompt before a page is left, the blanking after.
    void PCChanging();
    void PCChange();
    void FormActivate();
    // The shutdown questions and stopping the worker; runs once, from closeEvent.
    void FormClose();

    // Stops the posting worker (shutdown); the posting layer fills it in.
    virtual void stopWorker();
    // Opens an address in the user's browser.
    virtual void openInBrowser(const QUrl& url);

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

    // Settings page values as the controls hold them (spin fields clamped first).
    SettingsPageValues settingsPageValues();
    void syncPingList();
    void applyProxy();
    void requestEnd();
    QUrl helpAddress() const;

    Log log_;
    SharedState state_;
    Random15 random_;

private:
    void buildMenus();
    void buildFrame();
    QWidget* buildAccountPage();
    QWidget* buildSettingsPage();
    QWidget* buildUrlPage();
    QWidget* buildExcludePage();
    QWidget* buildAddOnPage();
    void setPageVisible(int page, bool on);
    void hideToTray();

    // Project commands' helpers.
    void showOutcome(const Outcome& outcome);
    AccountFields accountFieldsOfPages() const;
    QTreeWidgetItem* addProjectRow(std::size_t position);
    void selectProjectRow(int row);
    Blog* currentBlog();
    void setTimerMinutes(std::int32_t minutes);
    void repaintUrlList(std::size_t position);
    void startPosting();

    TFMainOptions options_;
    std::unique_ptr<InstanceGuard> guard_;
    std::shared_ptr<QtLogSink> sink_;
    TFAbout* FAbout = nullptr;
    TFLog* FLog = nullptr;
    TFGet* FGet = nullptr;
    UrlListModel* urlModel_ = nullptr;
    UrlListModel* excludeModel_ = nullptr;
    std::unique_ptr<Scheduler> scheduler_;
    // HTTP serves the worker, HTTP2 the harvest, Add From Single URL and the preview.
    std::unique_ptr<HttpClient> HTTP;
    std::unique_ptr<HttpClient> HTTP2;
    std::unique_ptr<Worker> worker_;
    QWidget* FPreview = nullptr;
    // The project whose values the account pages show (their pending edits belong to it).
    int shownProject_ = -1;
    // Set while code changes BV, whose own change events must not ask or refresh.
    bool changingRows_ = false;
    QWidget* contents_[5] = {};
    bool firstShow_ = true;
    bool accountChanged_ = false;
    bool settingsChanged_ = false;
    bool endRequested_ = false;
    bool closed_ = false;
    bool programmaticPage_ = false;
    int shownPage_ = 2;
};

}  // namespace qm::app
