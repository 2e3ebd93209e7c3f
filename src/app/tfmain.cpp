#include "app/tfmain.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QShortcut>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <ctime>

#include "app/core_text.h"
#include "app/dialogs.h"
#include "app/instance_guard.h"
#include "app/log_sink.h"
#include "app/mnemonics.h"
#include "app/pages/account_page.h"
#include "app/pages/addon_page.h"
#include "app/pages/exclude_page.h"
#include "app/pages/feeds_page.h"
#include "app/pages/options_page.h"
#include "app/pages/settings_page.h"
#include "app/pages/url_page.h"
#include "app/qtext.h"
#include "app/settings_store.h"
#include "app/tfabout.h"
#include "app/tfget.h"
#include "app/tfhistory.h"
#include "app/tflog.h"
#include "common/text.h"
#include "posting/scheduler.h"

// The pictures live in the static app library; a static library's resources must be
// registered by hand.
static void registerPictures() { Q_INIT_RESOURCE(quillmere); }

namespace qm::app {

// The texts here are functions, not constants, so that each is translated when it is used, after a
// translator has been installed.
QString kUnsavedChanges()
{
    return TFMain::tr("There are unsaved changes. Do you want to save them before continuing?");
}
QString kAlreadyRunning() { return TFMain::tr("Quillmere is already running!"); }
QString kSettingsSaved() { return TFMain::tr("Progam Settings Saved"); }

TFMain::TFMain(const TFMainOptions& options, QWidget* parent) : QMainWindow(parent), state_(log_), options_(options)
{
    if (options_.programPath.isEmpty())
        options_.programPath = QCoreApplication::applicationFilePath();
    if (!options_.store)
        options_.store = std::make_shared<QtSettingsStore>(options_.programPath);
    registerPictures();

    // 1. The window and every control, with the lists empty.
    buildMenus();
    buildFrame();
    FAbout = new TFAbout(this);
    FLog = new TFLog(this);
    FGet = new TFGet(this);
    sink_ = std::make_shared<QtLogSink>(
        this,
        [this](const QStringList& lines) {
            FLog->appendLines(lines);
            countFailures(lines);
        },
        [this](const Message& said) { setStatusText(CoreText::translate(said)); });
    log_.setSink(sink_);

    // 2. One copy per program file.
    guard_ = std::make_unique<InstanceGuard>(options_.programPath, options_.lockFolder);
    if (!guard_->acquire()) {
        dialogs().ok(this, Dialogs::Icon::Error, kAlreadyRunning());
        requestEnd();
    }

    // 3-5. The shared state and the start gate live in state_; the posting worker starts here
    // and waits at the start gate.
    startPosting();

    // 6. The first activation hides the window to the tray.
    firstShow_ = true;

    // 7. The program settings, which also fill their page.
    LoadedSettings loaded = loadSettings(*options_.store);
    state_.setSettings(loaded.settings);
    if (loaded.storeFailed) {
        dialogs().ok(this, Dialogs::Icon::Error, CoreText::translate(std::string(kSettingsLoadError)));
        requestEnd();
    }
    applyNetworkSettings();
    TS1->showPage();

    // 8. The scheduler's generator.
    random_.seed(static_cast<std::uint32_t>(std::time(nullptr)));

    programmaticPage_ = true;
    PC->setCurrentWidget(TS2);
    programmaticPage_ = false;
    shownPage_ = PC->currentIndex();
    PCChange();
    updateRunState();

    // Alt keys: the frame's first, then each page's among them (one page shows at a time).
    QSet<QChar> frameKeys;
    for (const QAction* menu : menuBar()->actions())
        frameKeys.insert(mnemonicOf(menu->text()));
    auto* projectsLabel = centralWidget()->findChild<QLabel*>(QStringLiteral("Label1"), Qt::FindDirectChildrenOnly);
    // The frame leaves the pages the letters their short captions need.
    QList<QWidget*> pageTargets;
    for (int i = 0; i < PC->count(); ++i)
        pageTargets << mnemonicTargets(page(i));
    assignMnemonics({Button6, Button10, Button8, PC, projectsLabel}, frameKeys, mnemonicDemand(pageTargets));
    for (int i = 0; i < PC->count(); ++i) {
        // A crowded page's control whose letters are all in use goes without: a key shared with
        // a control in view would only move the focus between the two.
        QSet<QChar> keys = frameKeys;
        assignMnemonics(mnemonicTargets(page(i)), keys);
    }
}

TFMain::~TFMain()
{
    // A window destroyed without closing (tests, a refused copy) still ends its threads.
    stopWorker();
    for (ListPage* page : {static_cast<ListPage*>(TS2), static_cast<ListPage*>(TS3)})
        if (page)
            page->waitForListWork();
    log_.setSink(nullptr);
    if (sink_)
        sink_->detach();
    if (Icon)
        Icon->hide();
}

// False as long as the guard has not been made, and for a copy that was refused.
bool TFMain::holdsInstance() const { return guard_ && guard_->held(); }

void TFMain::buildMenus()
{
    // The name becomes the object name by which the action can be found. An empty key sequence
    // leaves the action without a shortcut.
    auto action = [this](QMenu* menu, const char* name, const QString& caption, const QString& icon,
                         const QKeySequence& keys = QKeySequence()) {
        auto* a = menu->addAction(QIcon(icon), caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        a->setIconVisibleInMenu(true);
        return a;
    };
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("File1"));
    New1 = action(file, "New1", tr("New"), QStringLiteral(":/quillmere/new.png"), QKeySequence(Qt::CTRL | Qt::Key_N));
    Load1 =
        action(file, "Load1", tr("Load"), QStringLiteral(":/quillmere/load.png"), QKeySequence(Qt::CTRL | Qt::Key_L));
    SaveAs1 = action(file, "SaveAs1", tr("Save As..."), QStringLiteral(":/quillmere/saveas.png"),
                     QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    Exit1 =
        action(file, "Exit1", tr("Exit"), QStringLiteral(":/quillmere/exit.png"), QKeySequence(Qt::ALT | Qt::Key_F4));
    QMenu* opts = menuBar()->addMenu(tr("&Options"));
    opts->setObjectName(QStringLiteral("Options1"));
    AccountSettings1 =
        action(opts, "AccountSettings1", tr("Account Settings"), QStringLiteral(":/quillmere/account.png"));
    ProgramSettings1 =
        action(opts, "ProgramSettings1", tr("Program Settings"), QStringLiteral(":/quillmere/settings.png"));
    PostingHistory1 = action(opts, "PostingHistory1", tr("Posting History..."), QString());
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    Homepage1 = action(help, "Homepage1", tr("Home Page"), QStringLiteral(":/quillmere/home.png"));
    Help2 = action(help, "Help2", tr("Help"), QStringLiteral(":/quillmere/help.png"));
    About1 = action(help, "About1", tr("About"), QStringLiteral(":/quillmere/about.png"));

    connect(New1, &QAction::triggered, this, [this] { New1Click(); });
    connect(Load1, &QAction::triggered, this, [this] { Load1Click(); });
    connect(SaveAs1, &QAction::triggered, this, [this] { SaveAs1Click(); });
    connect(Exit1, &QAction::triggered, this, &TFMain::Exit1Click);
    connect(AccountSettings1, &QAction::triggered, this, &TFMain::AccountSettings1Click);
    connect(ProgramSettings1, &QAction::triggered, this, &TFMain::ProgramSettings1Click);
    connect(PostingHistory1, &QAction::triggered, this, &TFMain::PostingHistory1Click);
    connect(Homepage1, &QAction::triggered, this, &TFMain::Homepage1Click);
    connect(Help2, &QAction::triggered, this, &TFMain::Help2Click);
    connect(About1, &QAction::triggered, this, &TFMain::About1Click);
}

void TFMain::buildFrame()
{
    setObjectName(QStringLiteral("TFMain"));
    setWindowTitle(QStringLiteral("Quillmere"));
    setWindowIcon(QIcon(QStringLiteral(":/quillmere/quillmere.png")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 6, 10, 4);
    layout->setSpacing(6);

    Bevel1 = new QFrame(central);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Panel);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setLineWidth(1);
    auto* bevelLayout = new QVBoxLayout(Bevel1);
    bevelLayout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(Bevel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(764, 59);
    Image1->setPixmap(QPixmap(QStringLiteral(":/quillmere/banner.png")));
    bevelLayout->addWidget(Image1);
    layout->addWidget(Bevel1, 0, Qt::AlignHCenter);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    buttons->addSpacing(18);
    auto button = [central](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, central);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    Button6 = button("Button6", tr("Start"));
    Button10 = button("Button10", tr("Stop"));
    Button8 = button("Button8", tr("Show Log"));
    Button6->setIcon(QIcon(QStringLiteral(":/quillmere/start.png")));
    Button10->setIcon(QIcon(QStringLiteral(":/quillmere/stop.png")));
    Button8->setIcon(QIcon(QStringLiteral(":/quillmere/log.png")));
    Button6->setToolTip(tr("Start posting from the checked projects at random intervals"));
    Button10->setToolTip(tr("Stop starting new posting runs"));
    Button8->setToolTip(tr("Show the log of what the program did"));
    for (QPushButton* b : {Button6, Button10, Button8}) {
        b->setMinimumWidth(110);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    top->addLayout(buttons);

    auto* projects = new QVBoxLayout;
    projects->setSpacing(2);
    auto* projectsLabel = new QLabel(tr("Loaded Projects:"), central);
    projectsLabel->setObjectName(QStringLiteral("Label1"));
    projects->addWidget(projectsLabel);
    BV = new QTreeWidget(central);
    BV->setObjectName(QStringLiteral("BV"));
    BV->setColumnCount(1);
    BV->setHeaderLabels({tr("Name")});
    BV->setRootIsDecorated(false);
    BV->setItemsExpandable(false);
    BV->setUniformRowHeights(true);
    BV->setSelectionMode(QAbstractItemView::SingleSelection);
    BV->setSelectionBehavior(QAbstractItemView::SelectRows);
    BV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BV->setContextMenuPolicy(Qt::CustomContextMenu);
    BV->installEventFilter(this);
    BV->viewport()->installEventFilter(this);
    BV->setFixedHeight(std::max(104, BV->fontMetrics().height() * 6));
    projects->addWidget(BV);
    projectsLabel->setBuddy(BV);
    BV->setAccessibleName(tr("Loaded Projects"));
    BV->setToolTip(tr("The loaded projects: select one to show it; check the ones posting runs take"));
    top->addLayout(projects, 1);
    layout->addLayout(top);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Close1 = PopupMenu1->addAction(tr("Close"));
    Close1->setObjectName(QStringLiteral("Close1"));
    PopupMenu1->setDefaultAction(Close1);
    connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });
    connect(BV, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (currentProject() >= 0)
            PopupMenu1->popup(BV->viewport()->mapToGlobal(at));
    });
    connect(BV, &QTreeWidget::itemSelectionChanged, this, [this] { BVChange(); });
    connect(BV, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (changingRows_)
            return;
        // The scheduler reads the check boxes from the shared state.
        const int row = BV->indexOfTopLevelItem(item);
        if (row >= 0)
            state_.setChecked(static_cast<std::size_t>(row), item->checkState(0) == Qt::Checked);
        BVChange();
    });

    PC = new QTabWidget(central);
    PC->setObjectName(QStringLiteral("PC"));
    TS0 = new AccountPage(*this);
    TS1 = new SettingsPage(*this);
    TS2 = new UrlPage(*this);
    TS3 = new ExcludePage(*this);
    TS4 = new AddOnPage(*this);
    TSFeeds = new FeedsPage(*this);
    TSOptions = new OptionsPage(*this);
    PC->addTab(TS0, tr("Account Settings"));
    PC->addTab(TS1, tr("Program Settings"));
    PC->addTab(TS2, tr("URL List"));
    PC->addTab(TS3, tr("Exclude URL List"));
    PC->addTab(TS4, tr("Posting Add-On"));
    PC->addTab(TSFeeds, tr("Feeds"));
    PC->addTab(TSOptions, tr("Post Options"));
    layout->addWidget(PC, 1);
    connect(PC, &QTabWidget::currentChanged, this, [this](int index) {
        // A tab click asks about pending edits while the page being left still shows: the
        // old page comes back for the question, then the change goes ahead.
        if (!programmaticPage_ && index != shownPage_ && (accountChanged() || settingsChanged())) {
            const QSignalBlocker quiet(PC);
            PC->setCurrentIndex(shownPage_);
            PCChanging();
            programmaticPage_ = true;
            PC->setCurrentIndex(index);
            programmaticPage_ = false;
        }
        shownPage_ = index;
        PCChange();
        if (Page* p = page(index))
            p->showPage();
    });

    SBar = statusBar();
    SBar->setObjectName(QStringLiteral("SBar"));
    SBar->setSizeGripEnabled(false);
    SBarPanel0 = new QLabel(SBar);
    SBarPanel0->setObjectName(QStringLiteral("SBarPanel0"));
    SBarPanel0->setFixedWidth(50);
    SBarPanel1 = new QLabel(SBar);
    SBarPanel1->setObjectName(QStringLiteral("SBarPanel1"));
    SBarPanel1->setMinimumWidth(50);
    SBar->addWidget(SBarPanel0);
    SBar->addWidget(SBarPanel1, 1);
    SBarFailures = new QPushButton(SBar);
    SBarFailures->setObjectName(QStringLiteral("SBarFailures"));
    SBarFailures->setFlat(true);
    SBarFailures->setToolTip(tr("Show the log with the failures"));
    SBarFailures->hide();
    connect(SBarFailures, &QPushButton::clicked, this, &TFMain::Button8Click);
    SBarRun = new QLabel(SBar);
    SBarRun->setObjectName(QStringLiteral("SBarRun"));
    // Room between the last text and the window's edge.
    SBarRun->setContentsMargins(0, 0, SBarRun->fontMetrics().averageCharWidth() * 2, 0);
    SBar->addPermanentWidget(SBarFailures);
    SBar->addPermanentWidget(SBarRun);

    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
    connect(Button8, &QPushButton::clicked, this, &TFMain::Button8Click);

    Icon = new QSystemTrayIcon(QIcon(QStringLiteral(":/quillmere/tray.png")), this);
    Icon->setObjectName(QStringLiteral("Icon"));
    connect(Icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            restoreFromTray();
    });
    if (options_.useTray && QSystemTrayIcon::isSystemTrayAvailable())
        Icon->show();

    // A fixed frame of 786 x 635 where the fonts fit it (96 dots per inch); larger fonts get
    // the size the layouts need, so no text is ever cut.
    PC->setUsesScrollButtons(false);
    for (int i = 0; i < PC->count(); ++i)
        pageContents(i)->setVisible(true);
    setFixedSize(QSize(786, 635).expandedTo(sizeHint()));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Null for an index that has no tab, such as -1; callers test for it.
Page* TFMain::page(int index) const { return qobject_cast<Page*>(PC->widget(index)); }

QWidget* TFMain::pageContents(int index) const
{
    const Page* p = page(index);
    return p ? p->contents() : nullptr;
}

bool TFMain::accountChanged() const { return TS0->changed() || TS4->changed() || TSOptions->changed(); }

void TFMain::setAccountChanged(bool on)
{
    TS0->setChanged(on);
    if (!on) {
        TS4->setChanged(false);
        TSOptions->setChanged(false);
    }
}

bool TFMain::settingsChanged() const { return TS1->changed(); }

void TFMain::setSettingsChanged(bool on) { TS1->setChanged(on); }

// Hides what is on the page while its tab stays in place and can still be clicked.
void TFMain::setPageVisible(int page, bool on)
{
    if (QWidget* w = pageContents(page))
        w->setVisible(on);
}

// The position of the selected project, or -1 when none is selected. Callers must test for the
// negative value before turning it into an unsigned position.
int TFMain::currentProject() const
{
    const QList<QTreeWidgetItem*> selected = BV->selectedItems();
    return selected.isEmpty() ? -1 : BV->indexOfTopLevelItem(selected.constFirst());
}

// --- status text and log ---

void TFMain::setStatusText(const QString& text) { SBarPanel1->setText(text); }

QString TFMain::statusText() const { return SBarPanel1->text(); }

void TFMain::Button8Click() { FLog->showLog(); }

// --- frame ---

void TFMain::About1Click()
{
    const QRect main = frameGeometry();
    FAbout->move(main.center() - QPoint(FAbout->width() / 2, FAbout->height() / 2));
    FAbout->exec();
}

// With a home page set, the guide is looked for there; without one, on the local disk. Trailing
// slashes are cut first, so exactly one stands before the file name.
QUrl TFMain::helpAddress()
{
    const std::string home = state_.settingsCopy().endpoints.homePage;
    if (!home.empty()) {
        QString site = toQt(home);
        while (site.endsWith(QLatin1Char('/')))
            site.chop(1);
        return QUrl(site + QLatin1Char('/') + guideFileName());
    }
    return localHelpAddress();
}

// The file name goes through the translator, so a language with its own guide supplies its own
// name. Without a translation the source text, help.html, comes back.
QString TFMain::guideFileName()
{
    return QCoreApplication::translate("TFMain", "help.html", "the file name of the user guide in this language");
}

QUrl TFMain::localHelpAddress()
{
    // The guide in the user's language, else the English one; installed beside the program,
    // or in the source tree of a build.
    const QString dir = QCoreApplication::applicationDirPath();
    QStringList candidates;
    // The order is the order of preference, all places for the user's language before those for
    // English. When both names are the same, the same places are simply tried twice.
    for (const QString& name : QStringList{guideFileName(), QStringLiteral("help.html")}) {
        candidates << dir + QStringLiteral("/../share/quillmere/") + name;
#ifdef QUILLMERE_SOURCE_DIR
        candidates << QStringLiteral(QUILLMERE_SOURCE_DIR "/docs/") + name;
#endif
    }
    for (const QString& c : candidates) {
        if (QFileInfo::exists(c))
            return QUrl::fromLocalFile(QFileInfo(c).canonicalFilePath());
    }
    // Nothing was found, so the most preferred place is returned for the caller to name in its
    // message. Only cleanPath will do here, as canonicalFilePath gives an empty string for a file
    // that does not exist.
    return QUrl::fromLocalFile(QDir::cleanPath(candidates.constFirst()));
}

bool TFMain::openInBrowser(const QUrl& url) { return QDesktopServices::openUrl(url); }

// With no home page set, the user guide opens instead.
void TFMain::Homepage1Click()
{
    const std::string home = state_.settingsCopy().endpoints.homePage;
    openInBrowser(home.empty() ? helpAddress() : QUrl(toQt(home)));
}

void TFMain::Help2Click()
{
    const QUrl address = helpAddress();
    if (openInBrowser(address))
        return;
    // No browser: the guide shown here, from the copy beside the program.
    const QUrl local = address.isLocalFile() ? address : localHelpAddress();
    // The viewer is made the first time no browser opens, then kept and reused. The window owns it
    // as its parent.
    if (!FHelp) {
        FHelp = new QTextBrowser(this);
        FHelp->setObjectName(QStringLiteral("FHelp"));
        FHelp->setWindowFlags(Qt::Window);
        FHelp->setOpenExternalLinks(true);
        FHelp->resize(760, 600);
        auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), FHelp);
        connect(close, &QShortcut::activated, FHelp, &QWidget::close);
    }
    FHelp->setWindowTitle(tr("Quillmere Help"));
    // A missing guide gets a message with the path that was tried, instead of an empty window.
    if (QFileInfo::exists(local.toLocalFile()))
        FHelp->setSource(local);
    else
        FHelp->setPlainText(tr("The guide was not found at %1, and no browser could be opened.")
                                .arg(QDir::toNativeSeparators(local.toLocalFile())));
    FHelp->show();
    FHelp->raise();
    FHelp->activateWindow();
}

void TFMain::AccountSettings1Click()
{
    // The contents may have been hidden by PCChange or FormActivate, so they are shown before the
    // page is turned to.
    setPageVisible(0, true);
    // Setting the index a tab widget already has emits no currentChanged, so the page has to be
    // refreshed directly; in the other case the handler does it.
    if (PC->currentIndex() == 0) {
        TS0->showPage();
        return;
    }
    programmaticPage_ = true;
    PC->setCurrentIndex(0);
    programmaticPage_ = false;
}

void TFMain::ProgramSettings1Click()
{
    setPageVisible(1, true);
    // As for the account page: no signal comes when the tab is already current, so showPage is
    // called here.
    if (PC->currentIndex() == 1) {
        TS1->showPage();
        return;
    }
    programmaticPage_ = true;
    PC->setCurrentIndex(1);
    programmaticPage_ = false;
}

void TFMain::Exit1Click() { close(); }

void TFMain::PCChanging() { unsavedChangesPrompt(); }

void TFMain::PCChange()
{
    if (currentProject() < 0) {
        for (int page : {0, 2, 3, 4, PC->indexOf(TSOptions)})
            setPageVisible(page, false);
    }
}

// The two sets of edits are asked about separately. Answering no leaves the edits and their marks
// as they are, and there is no way to cancel, unlike the question asked when closing.
void TFMain::unsavedChangesPrompt()
{
    if (accountChanged() && dialogs().yes(this, kUnsavedChanges()))
        TS0->bOkClick();
    if (settingsChanged() && dialogs().yes(this, kUnsavedChanges()))
        TS1->Button2Click();
}

// --- tray, activation, closing ---

void TFMain::FormActivate()
{
    // Acts on the first activation only. The changed marks are cleared here, so later questions
    // concern only edits made from this point on.
    if (!firstShow_)
        return;
    setPageVisible(0, false);
    setPageVisible(2, false);
    setSettingsChanged(false);
    setAccountChanged(false);
    hideToTray();
    firstShow_ = false;
}

void TFMain::hideToTray()
{
    // Without a notification area the window stays where the user can reach it.
    if (!options_.useTray || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The icon is shown before the window hides, since a double click on it is the way back.
    Icon->show();
    hide();
}

void TFMain::restoreFromTray()
{
    // showNormal also undoes the minimized state that may have sent the window to the tray.
    showNormal();
    raise();
    activateWindow();
}

bool TFMain::event(QEvent* e)
{
    // The base class handles the event first, so the activation is complete before the window may
    // be hidden.
    const bool result = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate && firstShow_)
        FormActivate();
    return result;
}

bool TFMain::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == BV && e->type() == QEvent::KeyPress) {
        // Space and Select are swallowed before the tree sees them, so the keyboard cannot toggle
        // a check box through them.
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Select)
            return true;
    }
    if (watched == BV->viewport() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick ||
         e->type() == QEvent::MouseButtonRelease)) {
        // A click below the last row is swallowed too: an event the tree never receives cannot
        // change the selection.
        if (!BV->itemAt(static_cast<QMouseEvent*>(e)->position().toPoint()))
            return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void TFMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Minimizing sends the window to the tray. Where there is none, hideToTray returns at once and
    // the window stays minimized as usual.
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        hideToTray();
}

void TFMain::FormClose()
{
    // The steps run once, however often the window is closed.
    if (closed_)
        return;
    closed_ = true;
    // The worker ends before the guard is released; in the other order a second copy could start
    // while this one was still posting.
    stopWorker();
    if (guard_)
        guard_->release();
    Icon->hide();
    FLog->hide();
}

bool TFMain::confirmClose()
{
    // Quitting mid-run is a decision: what was taken goes back to the lists, but a post on its
    // way is cut short.
    if (!endRequested_ && postingInProgress() && !dialogs().yes(this, tr("A posting run is in progress. Quit anyway?")))
        return false;
    // bOkClick returns no result, so success is read from the mark: if the account still counts as
    // changed after saving, the save did not go through and the window stays open.
    if (accountChanged() && !saveOrDiscard([this] {
            TS0->bOkClick();
            return !accountChanged();
        }))
        return false;
    if (settingsChanged() && !saveOrDiscard([this] { return TS1->save(); }))
        return false;
    return true;
}

// Returns whether closing may go on: after yes, only if the save succeeded; after no, in any case.
// Cancel, like any other way out of the question, keeps the window open.
bool TFMain::saveOrDiscard(const std::function<bool()>& save)
{
    switch (dialogs().message(this, Dialogs::Icon::Question, kUnsavedChanges(),
                              Dialogs::Buttons(Dialogs::Yes) | Dialogs::No | Dialogs::Cancel)) {
    case Dialogs::Yes: return save();
    case Dialogs::No: return true;
    default: return false;
    }
}

void TFMain::closeEvent(QCloseEvent* e)
{
    // A long Delete, Undo or sort ends first (a second or two): its thread has a project's
    // lists in hand.
    if (TS2->listWorkRunning() || TS3->listWorkRunning()) {
        e->ignore();
        return;
    }
    if (!closed_ && !confirmClose()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
    emit formClosed();
}

void TFMain::requestEnd()
{
    // Set before the signal, so that a slot which closes the window at once finds it and
    // confirmClose skips the question about a run in progress. Questions about unsaved edits still
    // come.
    endRequested_ = true;
    emit endRequested();
}

void TFMain::applyNetworkSettings()
{
    // Works on one copy, so the proxy and the limit announced belong to the same state of the
    // settings. No proxy is announced as an empty name with port 0, whatever port is stored.
    const ProgramSettings s = state_.settingsCopy();
    if (s.proxy.empty())
        emit proxyChanged(QString(), 0);
    else
        emit proxyChanged(toQt(s.proxy), s.proxyport);
    emit requestLimitChanged(s.requestLimit);
}

}  // namespace qm::app
