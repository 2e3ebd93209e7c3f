#include "app/pages/settings_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/core_text.h"
#include "app/dialogs.h"
#include "app/pages/advanced_settings.h"
#include "app/qtext.h"
#include "app/settings_store.h"
#include "app/spin_edit.h"
#include "app/tfmain.h"
#include "common/text.h"

namespace qm::app {

SettingsPage::SettingsPage(TFMain& main) : Page(main, "TS1")
{
    // Each field's limits and start value are its setting's.
    auto spin = [this](const char* name, std::string_view key) {
        auto* s = new SpinEdit(0, 0, 0, contents_);
        s->setObjectName(QString::fromLatin1(name));
        s->setMinimumWidth(80);
        binder_.bind(key, s);
        return s;
    };
    bCount = spin("bCount", "perRun");
    bCount2 = spin("bCount2", "perRun2");
    bWait = spin("bWait", "wait");
    bWait2 = spin("bWait2", "wait2");
    pwait = spin("pwait", "pingwait");

    auto fromTo = [this](SpinEdit* from, SpinEdit* to) {
        auto* row = new QHBoxLayout;
        row->addSpacing(16);
        row->addWidget(label(tr("From:"), from));
        row->addWidget(from);
        row->addSpacing(12);
        row->addWidget(label(tr("To:"), to));
        row->addWidget(to);
        row->addStretch();
        return row;
    };

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(label(tr("Number of urls to blog each run:"), bCount));
    left->addLayout(fromTo(bCount, bCount2));
    left->addSpacing(6);
    left->addWidget(label(tr("Time (in minutes) to wait between runs:"), bWait));
    left->addLayout(fromTo(bWait, bWait2));
    left->addSpacing(6);
    left->addWidget(label(tr("Additional delay after ping request to pingomatic (seconds):"), pwait));
    auto* pingRow = new QHBoxLayout;
    pingRow->addSpacing(16);
    pingRow->addWidget(pwait);
    pingRow->addStretch();
    left->addLayout(pingRow);
    left->addSpacing(6);

    auto* group = new QGroupBox(tr("Post Content"), contents_);
    group->setObjectName(QStringLiteral("GroupBox3"));
    auto* gl = new QVBoxLayout(group);
    RadioButton1 = new QRadioButton(tr("Use Meta Description"), group);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(tr("Use Random Text"), group);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(tr("Use QUM Tags"), group);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    PostContent = new QButtonGroup(group);
    PostContent->addButton(RadioButton1, 0);
    PostContent->addButton(RadioButton2, 1);
    PostContent->addButton(RadioButton3, 2);
    RadioButton1->setChecked(true);
    binder_.bind("body", PostContent);
    gl->addWidget(RadioButton1);
    gl->addWidget(RadioButton2);
    gl->addWidget(RadioButton3);
    left->addWidget(group);
    strip = new QCheckBox(tr("Post HTML (Advanced Feature: See Help)"), contents_);
    strip->setObjectName(QStringLiteral("strip"));
    binder_.bind("dostrip", strip);
    left->addWidget(strip);
    left->addStretch();

    auto* right = new QGridLayout;
    right->setVerticalSpacing(4);
    PU = edit("PU");
    Add = button("Add", tr("Add"));
    LB = new QListWidget(contents_);
    LB->setObjectName(QStringLiteral("LB"));
    LB->setSelectionMode(QAbstractItemView::SingleSelection);
    Button19 = button("Button19", tr("Edit"));
    Button17 = button("Button17", tr("Delete"));
    pServ = edit("pServ");
    pPort = edit("pPort");
    binder_.bind("proxy", pServ);
    binder_.bind("proxyport", pPort);
    pPort->setMinimumWidth(80);
    pPort->setMaximumWidth(pPort->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 24);
    bAdvanced = button("bAdvanced", tr("Advanced..."));
    Button2 = button("Button2", tr("Save Changes"));
    Button2->setIcon(QIcon(QStringLiteral(":/quillmere/saveas.png")));
    bAdvanced->setToolTip(tr("WordPress and Blogger interfaces, and the limits of Add From URL"));
    FAdvanced = new AdvancedSettings(&main);
    for (QPushButton* b : {Add, Button19, Button17})
        b->setMinimumWidth(75);
    LB->setAccessibleName(tr("Ping list"));
    // Two "From:" and two "To:" captions: each field gets a name of its own.
    bCount->setAccessibleName(tr("Fewest URLs each run"));
    bCount2->setAccessibleName(tr("Most URLs each run"));
    bWait->setAccessibleName(tr("Shortest wait between runs (minutes)"));
    bWait2->setAccessibleName(tr("Longest wait between runs (minutes)"));
    bCount->setToolTip(tr("Each run posts a random number of addresses between these two"));
    bCount2->setToolTip(bCount->toolTip());
    bWait->setToolTip(tr("The wait before the next run is drawn at random between these two"));
    bWait2->setToolTip(bWait->toolTip());
    pwait->setToolTip(tr("Seconds to wait after the pings of each post"));
    strip->setToolTip(tr("Post the page's HTML instead of its text; see the help first"));
    PU->setToolTip(tr("The address of an update service to ping after each post; [URL] stands for the "
                      "blog's address"));
    Button19->setToolTip(tr("Take the selected ping address back into the field to change it"));
    pServ->setToolTip(tr("The proxy all requests go through; empty: none"));
    pPort->setToolTip(tr("The proxy's port"));

    right->addWidget(label(tr("Ping URL:"), PU), 0, 0, 1, 2);
    right->addWidget(PU, 1, 0);
    right->addWidget(Add, 1, 1);
    right->addWidget(LB, 2, 0, 3, 1);
    right->addWidget(Button19, 2, 1);
    right->addWidget(Button17, 3, 1);
    right->setRowStretch(4, 1);
    auto* proxy = new QHBoxLayout;
    // As between the other labels and their fields (this row would take the grid's, none).
    proxy->setSpacing(3);
    proxy->addWidget(label(tr("Proxy server:"), pServ));
    proxy->addWidget(pServ, 1);
    proxy->addSpacing(1);
    proxy->addWidget(label(tr("Proxy port:"), pPort));
    proxy->addWidget(pPort);
    right->addLayout(proxy, 5, 0, 1, 2);
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(bAdvanced);
    saveRow->addStretch();
    saveRow->addWidget(Button2);
    right->addLayout(saveRow, 6, 0, 1, 2);

    auto* columns = new QHBoxLayout(contents_);
    columns->setContentsMargins(10, 8, 10, 8);
    columns->setSpacing(20);
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);

    for (SpinEdit* s : {bCount, bCount2, bWait, bWait2, pwait})
        connect(s, &QSpinBox::valueChanged, this, &SettingsPage::bCountChange);
    connect(pServ, &QLineEdit::textChanged, this, &SettingsPage::bCountChange);
    connect(pPort, &QLineEdit::textChanged, this, &SettingsPage::bCountChange);
    connect(Add, &QPushButton::clicked, this, &SettingsPage::AddClick);
    connect(PU, &QLineEdit::returnPressed, this, &SettingsPage::AddClick);
    connect(Button19, &QPushButton::clicked, this, &SettingsPage::Button19Click);
    connect(Button17, &QPushButton::clicked, this, &SettingsPage::Button17Click);
    connect(Button2, &QPushButton::clicked, this, &SettingsPage::Button2Click);
    connect(bAdvanced, &QPushButton::clicked, this, &SettingsPage::bAdvancedClick);
    connect(FAdvanced, &AdvancedSettings::edited, this, &SettingsPage::bCountChange);
}

void SettingsPage::bAdvancedClick()
{
    // What the controls hold now, so that Cancel can put it back.
    const bool changedBefore = changed_;
    const ProgramSettings before = edited(main_.state().settingsCopy());
    if (auto* store = dynamic_cast<QtSettingsStore*>(&main_.settingsStore()))
        FAdvanced->setLocation(store->location());
    const QRect main = main_.frameGeometry();
    FAdvanced->adjustSize();
    FAdvanced->move(main.center() - QPoint(FAdvanced->width() / 2, FAdvanced->height() / 2));
    if (FAdvanced->exec() == QDialog::Accepted) {
        if (changed_)
            save();
        return;
    }
    FAdvanced->showSettings(before);
    changed_ = changedBefore;
}

void SettingsPage::showPage()
{
    const ProgramSettings s = main_.state().settingsCopy();
    binder_.show(s);
    LB->clear();
    for (const std::string& line : pingLinesOf(s)) {
        auto* item = new QListWidgetItem(toQt(line), LB);
        item->setData(Qt::UserRole, QByteArray::fromStdString(line));
    }
    syncPingList();
    FAdvanced->showSettings(s);
    changed_ = false;
}

void SettingsPage::bCountChange() { changed_ = true; }

void SettingsPage::syncPingList() { main_.state().setPingList(pingLines()); }

void SettingsPage::AddClick()
{
    // Blank input is ignored; duplicates are not looked for, so the same address can be listed
    // twice.
    const std::string text = trim(toBytes(PU->text()));
    if (text.empty())
        return;
    auto* item = new QListWidgetItem(toQt(text), LB);
    item->setData(Qt::UserRole, QByteArray::fromStdString(text));
    syncPingList();
    PU->clear();
    changed_ = true;
}

void SettingsPage::Button17Click()
{
    const int row = LB->currentRow();
    // A row can be current without being selected, after a Ctrl+click for example, and with no
    // items the current row is -1; in neither case is anything deleted.
    if (row < 0 || !LB->item(row)->isSelected())
        return;
    // takeItem gives up the widget's ownership, so the item has to be deleted here.
    delete LB->takeItem(row);
    syncPingList();
    changed_ = true;
}

// Edit moves the line instead of copying it: it leaves the list, and the state's ping list, until
// Add puts it back at the end. Text already in PU is replaced.
void SettingsPage::Button19Click()
{
    const int row = LB->currentRow();
    if (row < 0 || !LB->item(row)->isSelected())
        return;
    QListWidgetItem* item = LB->takeItem(row);
    PU->setText(item->text());
    delete item;
    syncPingList();
}

std::vector<std::string> SettingsPage::pingLines() const
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(LB->count()));
    for (int i = 0; i < LB->count(); ++i)
        lines.push_back(LB->item(i)->data(Qt::UserRole).toByteArray().toStdString());
    return lines;
}

ProgramSettings SettingsPage::edited(ProgramSettings current)
{
    binder_.read(current);
    current.pingURL = pingTextOf(pingLines());
    FAdvanced->read(current);
    return current;
}

void SettingsPage::Button2Click() { save(); }

bool SettingsPage::save()
{
    const ProgramSettings current = main_.state().settingsCopy();
    const SettingsFromPage page = settingsSaved(current, edited(current));
    // Only this thread writes the settings, so the copy above is still the one in effect.
    main_.state().setSettings(page.settings);
    if (page.waitChanged)
        emit main_.waitLimitsChanged();
    const Status saved = saveSettings(main_.settingsStore(), page.settings);
    if (saved)
        main_.applyNetworkSettings();
    showPage();
    // The store's failure is shown once the new settings are in effect (no lock is held while
    // a box is up); then the program ends after the usual confirmation.
    if (!saved) {
        dialogs().ok(&main_, Dialogs::Icon::Warning, CoreText::translate(saved.failure()));
        main_.requestEnd();
    }
    dialogs().ok(&main_, Dialogs::Icon::None, kSettingsSaved());
    return static_cast<bool>(saved);
}

}  // namespace qm::app
