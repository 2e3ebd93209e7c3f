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
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <ctime>

#include "app/dialogs.h"
#include "app/instance_guard.h"
#include "app/log_sink.h"
#include "app/qtext.h"
#include "app/settings_store.h"
#include "app/spin_edit.h"
#include "app/tfabout.h"
#include "app/tfget.h"
#include "app/tflog.h"
#include "app/url_list_model.h"
#include "common/text.h"
#include "posting/scheduler.h"

// The pictures live in the static app library; a static library's resources must be
// registered by hand.
static void registerPictures() { Q_INIT_RESOURCE(quillmere); }

namespace qm::app {

namespace {

QPushButton* button(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* edit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QTableView* listView(const char* name, QAbstractItemModel* model, const QList<int>& widths, QWidget* parent)
{
    auto* v = new QTableView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setShowGrid(false);
    v->setWordWrap(false);
    v->setAlternatingRowColors(true);
    v->verticalHeader()->hide();
    // Rows of one height let the view place a million of them without measuring any.
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
    v->horizontalHeader()->setHighlightSections(false);
    v->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    v->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < widths.size(); ++i)
        v->setColumnWidth(i, widths.at(i));
    return v;
}

QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    return l;
}

}  // namespace

TFMain::TFMain(const TFMainOptions& options, QWidget* parent)
    : QMainWindow(parent), state_(log_), options_(options)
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
        this, [this](const QStringList& lines) { FLog->appendLines(lines); },
        [this](const QString& text) { setStatusText(text); });
    log_.setSink(sink_);

    // 2. One copy per program file.
    guard_ = std::make_unique<InstanceGuard>(options_.programPath, options_.lockFolder);
    if (!guard_->acquire()) {
        dialogs().ok(this, Dialogs::Icon::Error, kAlreadyRunning);
        requestEnd();
    }

    // 3-5. The data mutex and the start gate live in state_; the posting worker starts here
    // and waits at the start gate.
    startPosting();

    // 6. The first activation hides the window to the tray.
    firstShow_ = true;

    // 7. The program settings, which also fill their page.
    LoadedSettings loaded = loadSettings(*options_.store);
    {
        std::lock_guard lock(state_.dataMutex());
        state_.settings = loaded.settings;
    }
    if (loaded.storeFailed) {
        dialogs().ok(this, Dialogs::Icon::Error, QString::fromLatin1(kSettingsLoadError));
        requestEnd();
    }
    applyProxy();
    TS1Show();

    // 8. The scheduler's generator.
    random_.seed(static_cast<std::uint32_t>(std::time(nullptr)));

    programmaticPage_ = true;
    PC->setCurrentWidget(TS2);
    programmaticPage_ = false;
    shownPage_ = PC->currentIndex();
    PCChange();
}

TFMain::~TFMain()
{
    // A window destroyed without closing (tests, a refused copy) still ends its threads.
    stopWorker();
    log_.setSink(nullptr);
    if (sink_)
        sink_->detach();
    if (Icon)
        Icon->hide();
}

bool TFMain::holdsInstance() const { return guard_ && guard_->held(); }

void TFMain::buildMenus()
{
    auto action = [this](QMenu* menu, const char* name, const QString& caption, const QString& icon,
                         const QKeySequence& keys = QKeySequence()) {
        auto* a = menu->addAction(QIcon(icon), caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        a->setIconVisibleInMenu(true);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    New1 = action(file, "New1", QStringLiteral("New"), QStringLiteral(":/quillmere/new.png"), QKeySequence(Qt::CTRL | Qt::Key_N));
    Load1 = action(file, "Load1", QStringLiteral("Load"), QStringLiteral(":/quillmere/load.png"), QKeySequence(Qt::CTRL | Qt::Key_L));
    SaveAs1 = action(file, "SaveAs1", QStringLiteral("Save As..."), QStringLiteral(":/quillmere/saveas.png"),
                     QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    Exit1 = action(file, "Exit1", QStringLiteral("Exit"), QStringLiteral(":/quillmere/exit.png"), QKeySequence(Qt::ALT | Qt::Key_F4));
    QMenu* opts = menuBar()->addMenu(QStringLiteral("&Options"));
    opts->setObjectName(QStringLiteral("Options1"));
    AccountSettings1 = action(opts, "AccountSettings1", QStringLiteral("Account Settings"), QStringLiteral(":/quillmere/account.png"));
    ProgramSettings1 = action(opts, "ProgramSettings1", QStringLiteral("Program Settings"), QStringLiteral(":/quillmere/settings.png"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    Homepage1 = action(help, "Homepage1", QStringLiteral("Home Page"), QStringLiteral(":/quillmere/home.png"));
    Help2 = action(help, "Help2", QStringLiteral("Help"), QStringLiteral(":/quillmere/help.png"));
    About1 = action(help, "About1", QStringLiteral("About"), QStringLiteral(":/quillmere/about.png"));

    connect(New1, &QAction::triggered, this, [this] { New1Click(); });
    connect(Load1, &QAction::triggered, this, [this] { Load1Click(); });
    connect(SaveAs1, &QAction::triggered, this, [this] { SaveAs1Click(); });
    connect(Exit1, &QAction::triggered, this, &TFMain::Exit1Click);
    connect(AccountSettings1, &QAction::triggered, this, &TFMain::AccountSettings1Click);
    connect(ProgramSettings1, &QAction::triggered, this, &TFMain::ProgramSettings1Click);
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
    Button6 = button("Button6", QStringLiteral("Start"), central);
    Button10 = button("Button10", QStringLiteral("Stop"), central);
    Button8 = button("Button8", QStringLiteral("Show Log"), central);
    Button6->setIcon(QIcon(QStringLiteral(":/quillmere/start.png")));
    Button10->setIcon(QIcon(QStringLiteral(":/quillmere/stop.png")));
    Button8->setIcon(QIcon(QStringLiteral(":/quillmere/log.png")));
    for (QPushButton* b : {Button6, Button10, Button8}) {
        b->setFixedWidth(110);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    top->addLayout(buttons);

    auto* projects = new QVBoxLayout;
    projects->setSpacing(2);
    auto* projectsLabel = label(QStringLiteral("Loaded Projects:"), central);
    projectsLabel->setObjectName(QStringLiteral("Label1"));
    projects->addWidget(projectsLabel);
    BV = new QTreeWidget(central);
    BV->setObjectName(QStringLiteral("BV"));
    BV->setColumnCount(1);
    BV->setHeaderLabels({QStringLiteral("Name")});
    BV->setRootIsDecorated(false);
    BV->setItemsExpandable(false);
    BV->setUniformRowHeights(true);
    BV->setSelectionMode(QAbstractItemView::SingleSelection);
    BV->setSelectionBehavior(QAbstractItemView::SelectRows);
    BV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BV->setContextMenuPolicy(Qt::CustomContextMenu);
    BV->setFixedHeight(104);
    projects->addWidget(BV);
    top->addLayout(projects, 1);
    layout->addLayout(top);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Close1 = PopupMenu1->addAction(QStringLiteral("Close"));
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
        {
            std::lock_guard lock(state_.dataMutex());
            if (row >= 0 && static_cast<std::size_t>(row) < state_.projects.size())
                state_.projects[static_cast<std::size_t>(row)].checked = item->checkState(0) == Qt::Checked;
        }
        BVChange();
    });

    PC = new QTabWidget(central);
    PC->setObjectName(QStringLiteral("PC"));
    TS0 = buildAccountPage();
    TS1 = buildSettingsPage();
    TS2 = buildUrlPage();
    TS3 = buildExcludePage();
    TS4 = buildAddOnPage();
    PC->addTab(TS0, QStringLiteral("Account Settings"));
    PC->addTab(TS1, QStringLiteral("Program Settings"));
    PC->addTab(TS2, QStringLiteral("URL List"));
    PC->addTab(TS3, QStringLiteral("Exclude URL List"));
    PC->addTab(TS4, QStringLiteral("Posting Add-On"));
    layout->addWidget(PC, 1);
    connect(PC, &QTabWidget::currentChanged, this, [this](int index) {
        // The question about pending edits comes before the new page fills itself.
        if (!programmaticPage_)
            PCChanging();
        shownPage_ = index;
        PCChange();
        switch (index) {
        case 0: TS0Show(); break;
        case 1: TS1Show(); break;
        case 4: TS4Show(); break;
        default: break;
        }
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

    // A fixed frame: the pages are laid out for this size.
    setFixedSize(786, 635);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QWidget* TFMain::buildAccountPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS0"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget(page);
    box->setObjectName(QStringLiteral("TS0Contents"));
    contents_[0] = box;
    outer->addWidget(box);

    c1 = new QCheckBox(QStringLiteral("Publish to Blogger"), box);
    c1->setObjectName(QStringLiteral("c1"));
    c2 = new QCheckBox(QStringLiteral("Publish to WordPress"), box);
    c2->setObjectName(QStringLiteral("c2"));
    bID = edit("bID", box);
    bUser = edit("bUser", box);
    bPass = edit("bPass", box);
    bPass->setEchoMode(QLineEdit::Password);
    bURL = edit("bURL", box);
    wUser = edit("wUser", box);
    wPass = edit("wPass", box);
    wPass->setEchoMode(QLineEdit::Password);
    wURL = edit("wURL", box);
    cat = edit("cat", box);

    auto* blogger = new QGroupBox(QStringLiteral("Blogger"), box);
    blogger->setObjectName(QStringLiteral("GroupBox1"));
    auto* bl = new QGridLayout(blogger);
    bl->addWidget(c1, 0, 0, 1, 2);
    bl->addWidget(label(QStringLiteral("Blog ID:"), blogger), 1, 0);
    bl->addWidget(bID, 1, 1);
    bl->addWidget(label(QStringLiteral("User Name:"), blogger), 2, 0);
    bl->addWidget(bUser, 2, 1);
    bl->addWidget(label(QStringLiteral("Password:"), blogger), 3, 0);
    bl->addWidget(bPass, 3, 1);
    bl->addWidget(label(QStringLiteral("Blog URL:"), blogger), 4, 0);
    bl->addWidget(bURL, 4, 1);

    auto* wordpress = new QGroupBox(QStringLiteral("WordPress"), box);
    wordpress->setObjectName(QStringLiteral("GroupBox2"));
    auto* wl = new QGridLayout(wordpress);
    wl->addWidget(c2, 0, 0, 1, 2);
    wl->addWidget(label(QStringLiteral("Blog URL:"), wordpress), 1, 0);
    wl->addWidget(wURL, 1, 1);
    wl->addWidget(label(QStringLiteral("User Name:"), wordpress), 2, 0);
    wl->addWidget(wUser, 2, 1);
    wl->addWidget(label(QStringLiteral("Password:"), wordpress), 3, 0);
    wl->addWidget(wPass, 3, 1);
    wl->addWidget(label(QStringLiteral("Categoreis List::"), wordpress), 4, 0);
    wl->addWidget(cat, 4, 1);

    bOk = button("bOk", QStringLiteral("Save Changes"), box);
    bOk->setIcon(QIcon(QStringLiteral(":/quillmere/saveas.png")));

    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->addWidget(blogger, 0, 0);
    grid->addWidget(wordpress, 0, 1);
    grid->addWidget(bOk, 1, 1, Qt::AlignRight);
    grid->setRowStretch(2, 1);

    for (QLineEdit* e : {bID, bUser, bPass, bURL, wUser, wPass, wURL, cat})
        connect(e, &QLineEdit::textChanged, this, [this] { c1Click(); });
    connect(c1, &QCheckBox::clicked, this, [this] { c1Click(); });
    connect(c2, &QCheckBox::clicked, this, [this] { c1Click(); });
    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    return page;
}

QWidget* TFMain::buildSettingsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS1"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget(page);
    box->setObjectName(QStringLiteral("TS1Contents"));
    contents_[1] = box;
    outer->addWidget(box);

    bCount = new SpinEdit(1, 20, 1, box);
    bCount->setObjectName(QStringLiteral("bCount"));
    bCount2 = new SpinEdit(1, 20, 3, box);
    bCount2->setObjectName(QStringLiteral("bCount2"));
    bWait = new SpinEdit(5, 2880, 15, box);
    bWait->setObjectName(QStringLiteral("bWait"));
    bWait2 = new SpinEdit(5, 2880, 30, box);
    bWait2->setObjectName(QStringLiteral("bWait2"));
    pwait = new SpinEdit(0, 60, 0, box);
    pwait->setObjectName(QStringLiteral("pwait"));
    for (SpinEdit* s : {bCount, bCount2, bWait, bWait2, pwait})
        s->setFixedWidth(80);

    auto fromTo = [box](SpinEdit* from, SpinEdit* to) {
        auto* row = new QHBoxLayout;
        row->addSpacing(16);
        row->addWidget(label(QStringLiteral("From:"), box));
        row->addWidget(from);
        row->addSpacing(12);
        row->addWidget(label(QStringLiteral("To:"), box));
        row->addWidget(to);
        row->addStretch();
        return row;
    };

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(label(QStringLiteral("Number of urls to blog each run:"), box));
    left->addLayout(fromTo(bCount, bCount2));
    left->addSpacing(6);
    left->addWidget(label(QStringLiteral("Time (in minutes) to wait between runs:"), box));
    left->addLayout(fromTo(bWait, bWait2));
    left->addSpacing(6);
    left->addWidget(label(QStringLiteral("Additional delay after ping request to pingomatic (seconds):"), box));
    auto* pingRow = new QHBoxLayout;
    pingRow->addSpacing(16);
    pingRow->addWidget(pwait);
    pingRow->addStretch();
    left->addLayout(pingRow);
    left->addSpacing(6);

    auto* group = new QGroupBox(QStringLiteral("Post Content"), box);
    group->setObjectName(QStringLiteral("GroupBox3"));
    auto* gl = new QVBoxLayout(group);
    RadioButton1 = new QRadioButton(QStringLiteral("Use Meta Description"), group);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("Use Random Text"), group);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(QStringLiteral("Use QUM Tags"), group);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    PostContent = new QButtonGroup(group);
    PostContent->addButton(RadioButton1, 0);
    PostContent->addButton(RadioButton2, 1);
    PostContent->addButton(RadioButton3, 2);
    RadioButton1->setChecked(true);
    gl->addWidget(RadioButton1);
    gl->addWidget(RadioButton2);
    gl->addWidget(RadioButton3);
    left->addWidget(group);
    strip = new QCheckBox(QStringLiteral("Post HTML (Advanced Feature: See Help)"), box);
    strip->setObjectName(QStringLiteral("strip"));
    left->addWidget(strip);
    left->addStretch();

    auto* right = new QGridLayout;
    right->setVerticalSpacing(4);
    PU = edit("PU", box);
    Add = button("Add", QStringLiteral("Add"), box);
    LB = new QListWidget(box);
    LB->setObjectName(QStringLiteral("LB"));
    LB->setSelectionMode(QAbstractItemView::SingleSelection);
    Button19 = button("Button19", QStringLiteral("Edit"), box);
    Button17 = button("Button17", QStringLiteral("Delete"), box);
    pServ = edit("pServ", box);
    pPort = edit("pPort", box);
    pPort->setFixedWidth(80);
    Button2 = button("Button2", QStringLiteral("Save Changes"), box);
    Button2->setIcon(QIcon(QStringLiteral(":/quillmere/saveas.png")));
    for (QPushButton* b : {Add, Button19, Button17})
        b->setFixedWidth(75);

    right->addWidget(label(QStringLiteral("Ping URL:"), box), 0, 0, 1, 2);
    right->addWidget(PU, 1, 0);
    right->addWidget(Add, 1, 1);
    right->addWidget(LB, 2, 0, 3, 1);
    right->addWidget(Button19, 2, 1);
    right->addWidget(Button17, 3, 1);
    right->setRowStretch(4, 1);
    auto* proxy = new QHBoxLayout;
    proxy->addWidget(label(QStringLiteral("Proxy server:"), box));
    proxy->addWidget(pServ, 1);
    proxy->addSpacing(8);
    proxy->addWidget(label(QStringLiteral("Proxy port:"), box));
    proxy->addWidget(pPort);
    right->addLayout(proxy, 5, 0, 1, 2);
    right->addWidget(Button2, 6, 0, 1, 2, Qt::AlignRight);

    auto* columns = new QHBoxLayout(box);
    columns->setContentsMargins(10, 8, 10, 8);
    columns->setSpacing(20);
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);

    for (SpinEdit* s : {bCount, bCount2, bWait, bWait2, pwait})
        connect(s, &QSpinBox::valueChanged, this, &TFMain::bCountChange);
    connect(pServ, &QLineEdit::textChanged, this, &TFMain::bCountChange);
    connect(pPort, &QLineEdit::textChanged, this, &TFMain::bCountChange);
    connect(Add, &QPushButton::clicked, this, &TFMain::AddClick);
    connect(PU, &QLineEdit::returnPressed, this, &TFMain::AddClick);
    connect(Button19, &QPushButton::clicked, this, &TFMain::Button19Click);
    connect(Button17, &QPushButton::clicked, this, &TFMain::Button17Click);
    connect(Button2, &QPushButton::clicked, this, &TFMain::Button2Click);
    return page;
}

QWidget* TFMain::buildUrlPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS2"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget(page);
    box->setObjectName(QStringLiteral("TS2Contents"));
    contents_[2] = box;
    outer->addWidget(box);

    urlAdd = edit("urlAdd", box);
    urlAdd->setPlaceholderText(QStringLiteral("http://"));
    bAdd = button("bAdd", QStringLiteral("Add"), box);
    Button7 = button("Button7", QStringLiteral("Add From URL"), box);
    Button11 = button("Button11", QStringLiteral("Add From Single URL"), box);
    bAddFile = button("bAddFile", QStringLiteral("Add From File"), box);
    Button3 = button("Button3", QStringLiteral("Delete"), box);
    bPreview = button("bPreview", QStringLiteral("Preview"), box);
    Button1 = button("Button1", QStringLiteral("Select All"), box);
    Button4 = button("Button4", QStringLiteral("Select None"), box);
    Button5 = button("Button5", QStringLiteral("Invert Selection"), box);
    Button9 = button("Button9", QStringLiteral("Select Visited"), box);
    urlModel_ = new UrlListModel(UrlListModel::Kind::Urls, this);
    List = listView("List", urlModel_, {60, 280, 100}, box);
    List->horizontalHeader()->setSectionsClickable(true);

    auto* add = new QHBoxLayout;
    add->addWidget(label(QStringLiteral("URL:"), box));
    add->addWidget(urlAdd, 1);
    add->addWidget(bAdd);
    add->addWidget(Button7);
    add->addWidget(Button11);

    auto* side = new QVBoxLayout;
    side->setSpacing(4);
    for (QPushButton* b : {bAddFile, Button3, bPreview})
        side->addWidget(b);
    side->addSpacing(14);
    for (QPushButton* b : {Button1, Button4, Button5, Button9})
        side->addWidget(b);
    side->addStretch();
    for (QPushButton* b : {bAddFile, Button3, bPreview, Button1, Button4, Button5, Button9})
        b->setFixedWidth(110);

    auto* middle = new QHBoxLayout;
    middle->addWidget(List, 1);
    middle->addLayout(side);

    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(add);
    layout->addLayout(middle, 1);

    connect(bAdd, &QPushButton::clicked, this, [this] { bAddClick(); });
    // Enter in the address box adds it.
    connect(urlAdd, &QLineEdit::returnPressed, this, [this] { bAddClick(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
    connect(bAddFile, &QPushButton::clicked, this, [this] { bAddFileClick(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(bPreview, &QPushButton::clicked, this, [this] { bPreviewClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(List->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { ListColumnClick(column); });
    return page;
}

QWidget* TFMain::buildExcludePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS3"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget(page);
    box->setObjectName(QStringLiteral("TS3Contents"));
    contents_[3] = box;
    outer->addWidget(box);

    Edit1 = edit("Edit1", box);
    Button12 = button("Button12", QStringLiteral("Add"), box);
    Button16 = button("Button16", QStringLiteral("Delete"), box);
    Button13 = button("Button13", QStringLiteral("Select All"), box);
    Button14 = button("Button14", QStringLiteral("Invert Selection"), box);
    Button15 = button("Button15", QStringLiteral("Select None"), box);
    excludeModel_ = new UrlListModel(UrlListModel::Kind::Excludes, this);
    ListE = listView("ListE", excludeModel_, {60, 520}, box);

    auto* add = new QHBoxLayout;
    add->addWidget(label(QStringLiteral("Exclude:"), box));
    add->addWidget(Edit1, 1);
    add->addWidget(Button12);
    Button12->setFixedWidth(110);

    auto* side = new QVBoxLayout;
    side->setSpacing(4);
    side->addWidget(Button16);
    side->addSpacing(14);
    for (QPushButton* b : {Button13, Button14, Button15})
        side->addWidget(b);
    side->addStretch();
    for (QPushButton* b : {Button16, Button13, Button14, Button15})
        b->setFixedWidth(110);

    auto* middle = new QHBoxLayout;
    middle->addWidget(ListE, 1);
    middle->addLayout(side);

    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(add);
    layout->addLayout(middle, 1);

    connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
    connect(Button16, &QPushButton::clicked, this, [this] { Button16Click(); });
    connect(Button13, &QPushButton::clicked, this, [this] { Button13Click(); });
    connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
    connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });
    return page;
}

QWidget* TFMain::buildAddOnPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS4"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget(page);
    box->setObjectName(QStringLiteral("TS4Contents"));
    contents_[4] = box;
    outer->addWidget(box);

    AM = new QPlainTextEdit(box);
    AM->setObjectName(QStringLiteral("AM"));
    Button20 = button("Button20", QStringLiteral("Save Changes"), box);
    Button20->setIcon(QIcon(QStringLiteral(":/quillmere/saveas.png")));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(label(QStringLiteral("Content included after each Post:"), box));
    layout->addWidget(AM, 1);
    layout->addWidget(Button20, 0, Qt::AlignRight);

    connect(AM, &QPlainTextEdit::textChanged, this, [this] { c1Click(); });
    connect(Button20, &QPushButton::clicked, this, [this] { bOkClick(); });
    return page;
}

QWidget* TFMain::pageContents(int page) const { return page >= 0 && page < 5 ? contents_[page] : nullptr; }

void TFMain::setPageVisible(int page, bool on)
{
    if (QWidget* w = pageContents(page))
        w->setVisible(on);
}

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

QUrl TFMain::helpAddress() const
{
    std::string home;
    {
        std::lock_guard lock(const_cast<SharedState&>(state_).dataMutex());
        home = state_.settings.endpoints.homePage;
    }
    if (!home.empty()) {
        QString site = toQt(home);
        while (site.endsWith(QLatin1Char('/')))
            site.chop(1);
        return QUrl(site + QStringLiteral("/help.html"));
    }
    // The guide installed beside the program, or the one in the source tree of a build.
    const QString dir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        dir + QStringLiteral("/../share/quillmere/help.html"),
#ifdef QUILLMERE_SOURCE_DIR
        QStringLiteral(QUILLMERE_SOURCE_DIR "/docs/help.html"),
#endif
    };
    for (const QString& c : candidates) {
        if (QFileInfo::exists(c))
            return QUrl::fromLocalFile(QFileInfo(c).canonicalFilePath());
    }
    return QUrl::fromLocalFile(QDir::cleanPath(candidates.constFirst()));
}

void TFMain::openInBrowser(const QUrl& url) { QDesktopServices::openUrl(url); }

void TFMain::Homepage1Click()
{
    std::string home;
    {
        std::lock_guard lock(state_.dataMutex());
        home = state_.settings.endpoints.homePage;
    }
    openInBrowser(home.empty() ? helpAddress() : QUrl(toQt(home)));
}

void TFMain::Help2Click() { openInBrowser(helpAddress()); }

void TFMain::AccountSettings1Click()
{
    setPageVisible(0, true);
    if (PC->currentIndex() == 0) {
        TS0Show();
        return;
    }
    programmaticPage_ = true;
    PC->setCurrentIndex(0);
    programmaticPage_ = false;
}

void TFMain::ProgramSettings1Click()
{
    setPageVisible(1, true);
    if (PC->currentIndex() == 1) {
        TS1Show();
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
        for (int page : {0, 2, 3, 4})
            setPageVisible(page, false);
    }
}

void TFMain::unsavedChangesPrompt()
{
    if (accountChanged_ && dialogs().yes(this, kUnsavedChanges))
        bOkClick();
    if (settingsChanged_ && dialogs().yes(this, kUnsavedChanges))
        Button2Click();
}

// --- tray, activation, closing ---

void TFMain::FormActivate()
{
    if (!firstShow_)
        return;
    setPageVisible(0, false);
    setPageVisible(2, false);
    settingsChanged_ = false;
    accountChanged_ = false;
    hideToTray();
    firstShow_ = false;
}

void TFMain::hideToTray()
{
    // Without a notification area the window stays where the user can reach it.
    if (!options_.useTray || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    Icon->show();
    hide();
}

void TFMain::restoreFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

bool TFMain::event(QEvent* e)
{
    const bool result = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate && firstShow_)
        FormActivate();
    return result;
}

void TFMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        hideToTray();
}

void TFMain::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    unsavedChangesPrompt();
    stopWorker();
    if (guard_)
        guard_->release();
    Icon->hide();
    FLog->hide();
}

void TFMain::closeEvent(QCloseEvent* e)
{
    FormClose();
    e->accept();
    emit formClosed();
}

void TFMain::requestEnd()
{
    endRequested_ = true;
    emit endRequested();
}

// --- program settings page ---

void TFMain::TS1Show()
{
    ProgramSettings s;
    {
        std::lock_guard lock(state_.dataMutex());
        s = state_.settings;
    }
    bWait->setValue(s.wait);
    bWait2->setValue(s.wait2);
    bCount->setValue(s.perRun);
    bCount2->setValue(s.perRun2);
    LB->clear();
    for (const std::string& line : pingLinesOf(s)) {
        auto* item = new QListWidgetItem(toQt(line), LB);
        item->setData(Qt::UserRole, QByteArray::fromStdString(line));
    }
    syncPingList();
    if (QAbstractButton* b = PostContent->button(s.body))
        b->setChecked(true);
    pServ->setText(toQt(s.proxy));
    pPort->setText(QString::number(s.proxyport));
    pwait->setValue(s.pingwait);
    strip->setChecked(s.dostrip == 1);
    settingsChanged_ = false;
}

void TFMain::bCountChange() { settingsChanged_ = true; }

void TFMain::syncPingList()
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(LB->count()));
    for (int i = 0; i < LB->count(); ++i)
        lines.push_back(LB->item(i)->data(Qt::UserRole).toByteArray().toStdString());
    std::lock_guard lock(state_.dataMutex());
    state_.pingList = std::move(lines);
}

void TFMain::AddClick()
{
    const std::string text = trim(toBytes(PU->text()));
    if (text.empty())
        return;
    {
        std::lock_guard lock(state_.dataMutex());
        auto* item = new QListWidgetItem(toQt(text), LB);
        item->setData(Qt::UserRole, QByteArray::fromStdString(text));
        syncPingList();
    }
    PU->clear();
    settingsChanged_ = true;
}

void TFMain::Button17Click()
{
    const int row = LB->currentRow();
    if (row < 0 || !LB->item(row)->isSelected())
        return;
    {
        std::lock_guard lock(state_.dataMutex());
        delete LB->takeItem(row);
        syncPingList();
    }
    settingsChanged_ = true;
}

void TFMain::Button19Click()
{
    const int row = LB->currentRow();
    if (row < 0 || !LB->item(row)->isSelected())
        return;
    {
        std::lock_guard lock(state_.dataMutex());
        QListWidgetItem* item = LB->takeItem(row);
        PU->setText(item->text());
        delete item;
        syncPingList();
    }
}

SettingsPageValues TFMain::settingsPageValues()
{
    SettingsPageValues v;
    v.bCount = bCount->value();
    v.bCount2 = bCount2->value();
    v.bWait = bWait->value();
    v.bWait2 = bWait2->value();
    v.pwait = pwait->value();
    v.body = std::max(0, PostContent->checkedId());
    v.strip = strip->isChecked();
    for (int i = 0; i < LB->count(); ++i)
        v.pingLines.push_back(LB->item(i)->data(Qt::UserRole).toByteArray().toStdString());
    v.proxyServer = toBytes(pServ->text());
    v.proxyPortText = toBytes(pPort->text());
    return v;
}

void TFMain::Button2Click()
{
    // A field still being typed in counts as left, as it would be by the click.
    for (SpinEdit* s : {bCount, bCount2, bWait, bWait2, pwait})
        s->interpretText();
    Status saved;
    {
        std::lock_guard lock(state_.dataMutex());
        const SettingsFromPage page = settingsFromPage(state_.settings, settingsPageValues());
        state_.settings = page.settings;
        if (page.waitChanged)
            emit waitLimitsChanged();
        saved = saveSettings(*options_.store, state_.settings);
        if (saved)
            applyProxy();
        TS1Show();
    }
    settingsChanged_ = false;
    // The store's failure is shown once the data mutex is free, so the worker never waits on
    // a box; then the program ends after the usual confirmation.
    if (!saved) {
        dialogs().ok(this, Dialogs::Icon::Warning, toQt(saved.error()));
        requestEnd();
    }
    dialogs().ok(this, Dialogs::Icon::None, kSettingsSaved);
}

void TFMain::applyProxy()
{
    QString server;
    int port = 0;
    {
        std::lock_guard lock(state_.dataMutex());
        if (!state_.settings.proxy.empty()) {
            server = toQt(state_.settings.proxy);
            port = state_.settings.proxyport;
        }
    }
    emit proxyChanged(server, port);
}

}  // namespace qm::app
