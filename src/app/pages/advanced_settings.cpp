/*
 * Builds the Advanced Settings dialog and ties each control to a setting by its key. The binder
 * does the copying both ways: showSettings fills the controls from a ProgramSettings, and read
 * puts their values into one. The dialog saves nothing itself; it emits edited() when a value
 * changes and leaves storing to its owner. The filling_ flag keeps values set by showSettings from
 * counting as the user's edits.
 */
#include "app/pages/advanced_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/mnemonics.h"
#include "app/qtext.h"
#include "app/spin_edit.h"

namespace qm::app {

// Creates and binds all controls first, lays them out next, and connects the change signals last,
// so that nothing set up here is reported as an edit. Child widgets are owned by the dialog.
AdvancedSettings::AdvancedSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FAdvanced"));
    setWindowTitle(tr("Advanced Settings"));
    // Returns the plain QWidget pointer, so callers cast it back; the cast holds because the
    // widget was created with that type in the same expression.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto edit = [this, &named](const char* name) { return static_cast<QLineEdit*>(named(new QLineEdit(this), name)); };
    // Each field's limits and start value are its setting's.
    auto spin = [this, &named](const char* name, std::string_view key) {
        auto* s = static_cast<SpinEdit*>(named(new SpinEdit(0, 0, 0, this), name));
        s->setMinimumWidth(100);
        binder_.bind(key, s);
        return s;
    };

    wpApi = static_cast<QComboBox*>(named(new QComboBox(this), "wpApi"));
    // In the order of the stored numbers.
    wpApi->addItem(tr("Automatic (XML-RPC, REST when XML-RPC is off)"));
    // The position in the list matters: Automatic has index 0, XML-RPC 1 and REST 2. A new choice
    // belongs at the end, since one put in between would change the meaning of numbers already
    // stored.
    wpApi->addItem(tr("XML-RPC"));
    wpApi->addItem(tr("REST API"));
    wpApi->setToolTip(tr("How posts reach WordPress blogs"));
    binder_.bind("wordpressApi", wpApi);
    neverTwice = static_cast<QCheckBox*>(
        named(new QCheckBox(tr("Never publish an address twice to the same blog"), this), "neverTwice"));
    neverTwice->setToolTip(tr("Skip an address the posting history shows as already posted to that blog"));
    binder_.bind("nevertwice", neverTwice);
    dropTracking = static_cast<QCheckBox*>(named(
        new QCheckBox(tr("Count addresses that differ only in tracking parameters as one"), this), "dropTracking"));
    dropTracking->setToolTip(tr("utm_source, fbclid, gclid and the like do not make another page; the list "
                                "keeps the addresses as you typed them"));
    binder_.bind("droptracking", dropTracking);
    requestLimit = spin("requestLimit", "requestLimit");
    requestLimit->setToolTip(tr("A page or a blog that answers slower than this is given up, even while it "
                                "still sends"));

    bClientId = edit("bClientId");
    bClientSecret = edit("bClientSecret");
    bClientSecret->setEchoMode(QLineEdit::Password);
    bClientId->setToolTip(tr("The OAuth client of your own Google project; empty: Blogger is posted to "
                             "through XML-RPC"));
    bClientSecret->setToolTip(tr("Stored sealed with your user key, never in clear"));
    binder_.bind("bloggerClientId", bClientId);
    binder_.bind("bloggerClientSecret", bClientSecret);
    bAuthUrl = edit("bAuthUrl");
    bTokenUrl = edit("bTokenUrl");
    bApiBase = edit("bApiBase");
    binder_.bind("bloggerAuthUrl", bAuthUrl);
    binder_.bind("bloggerTokenUrl", bTokenUrl);
    binder_.bind("bloggerApiBase", bApiBase);
    // Blank is the built-in address, which the binding shows as the field's hint.
    for (QLineEdit* e : {bAuthUrl, bTokenUrl, bApiBase}) {
        // The placeholder exists only once the field is bound, so this loop has to stay below the
        // three bind calls. Before them the tooltip would name no address and the width would be
        // just the margin.
        const QString address = e->placeholderText();
        e->setToolTip(tr("Empty: %1").arg(address));
        // Wide enough for the whole built-in address, with 24 pixels to spare for frame and
        // margins, so the hint is not cut off.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(address) + 24);
    }

    hRobots = static_cast<QCheckBox*>(named(new QCheckBox(tr("Obey robots.txt"), this), "hRobots"));
    hRobots->setToolTip(tr("Leave out the pages a site's robots.txt keeps crawlers from"));
    binder_.bind("harvestRobots", hRobots);
    hPages = spin("hPages", "harvestMaxPages");
    hDepth = spin("hDepth", "harvestMaxDepth");
    hTime = spin("hTime", "harvestMaxTime");
    hDelay = spin("hDelay", "harvestDelay");
    hPages->setToolTip(tr("Add From URL stops after fetching this many pages"));
    hDepth->setToolTip(tr("How many links away from the start page Add From URL goes"));
    hTime->setToolTip(tr("Add From URL stops after this many seconds"));
    hDelay->setToolTip(tr("The pause between two requests to the same site"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bOK = buttons->button(QDialogButtonBox::Ok);
    bOK->setObjectName(QStringLiteral("bOK"));
    // Enter presses OK from the fields of the dialog.
    bOK->setDefault(true);
    bCancel = buttons->button(QDialogButtonBox::Cancel);
    bCancel->setObjectName(QStringLiteral("bCancel"));

    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    auto* posting = new QGroupBox(tr("Posting"), this);
    posting->setObjectName(QStringLiteral("GroupPosting"));
    auto* pf = new QFormLayout(posting);
    pf->addRow(label(tr("WordPress interface:"), wpApi), wpApi);
    pf->addRow(neverTwice);
    pf->addRow(dropTracking);
    pf->addRow(label(tr("Longest time for one request (seconds):"), requestLimit), requestLimit);

    auto* blogger = new QGroupBox(tr("Blogger API"), this);
    blogger->setObjectName(QStringLiteral("GroupBloggerApi"));
    auto* bf = new QFormLayout(blogger);
    bf->addRow(label(tr("Client ID:"), bClientId), bClientId);
    bf->addRow(label(tr("Client secret:"), bClientSecret), bClientSecret);
    bf->addRow(label(tr("Authorization address:"), bAuthUrl), bAuthUrl);
    bf->addRow(label(tr("Token address:"), bTokenUrl), bTokenUrl);
    bf->addRow(label(tr("API address:"), bApiBase), bApiBase);

    auto* harvest = new QGroupBox(tr("Add From URL"), this);
    harvest->setObjectName(QStringLiteral("GroupHarvest"));
    auto* hf = new QFormLayout(harvest);
    hf->addRow(hRobots);
    hf->addRow(label(tr("Most pages:"), hPages), hPages);
    hf->addRow(label(tr("Deepest link depth:"), hDepth), hDepth);
    hf->addRow(label(tr("Longest time (seconds):"), hTime), hTime);
    hf->addRow(label(tr("Delay between requests (ms):"), hDelay), hDelay);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("AdvancedNote"));
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Gives the note its text without a location at first, so it reads correctly even if the owner
    // names none.
    setLocation(QString());
    auto* bottom = new QVBoxLayout;
    bottom->addWidget(note_);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(posting);
    layout->addWidget(blogger);
    layout->addWidget(harvest);
    layout->addLayout(bottom);
    // Ties the dialog to its size hint: the user cannot resize it, and it adapts by itself when
    // setLocation makes the note longer.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The flag is looked at when the signal arrives, not when it is connected, so a single handler
    // serves both filling and editing.
    const auto changed = [this] {
        if (!filling_)
            emit edited();
    };
    // This signal, like those of the check boxes and spin boxes, also fires when the program sets
    // a value, which is why the handler needs its guard. The text fields use textEdited, which
    // only typing triggers.
    connect(wpApi, &QComboBox::currentIndexChanged, this, changed);
    for (QCheckBox* c : {neverTwice, dropTracking, hRobots})
        connect(c, &QCheckBox::toggled, this, changed);
    for (QLineEdit* e : {bClientId, bClientSecret, bAuthUrl, bTokenUrl, bApiBase})
        connect(e, &QLineEdit::textEdited, this, changed);
    for (SpinEdit* s : {requestLimit, hPages, hDepth, hTime, hDelay})
        connect(s, &QSpinBox::valueChanged, this, changed);
    // Comes after all captions have been set, since access keys are chosen from the texts present
    // at this moment.
    assignMnemonics(this);
}

void AdvancedSettings::setLocation(const QString& where)
{
    // The text is built anew on each call, so naming another place replaces the old line and does
    // not add to it.
    const QString saved = tr("OK saves these settings at once, with the rest of the Program Settings page; Cancel "
                             "leaves them as they were.");
    note_->setText(where.isEmpty() ? saved : saved + QLatin1Char('\n') + tr("They are kept in %1").arg(where));
}

void AdvancedSettings::showSettings(const ProgramSettings& s)
{
    // The controls emit their signals during the show call itself, so the flag only has to be set
    // around it. Take care to clear it again if a way out is ever added in between, or later edits
    // would go unreported.
    filling_ = true;
    binder_.show(s);
    filling_ = false;
}

// Goes through the same bindings as showSettings. A control added to the dialog without a bind
// call is therefore neither filled nor read.
void AdvancedSettings::read(ProgramSettings& s) const { binder_.read(s); }

}  // namespace qm::app
