/*
 * Builds the account page and moves one project's posting accounts between the application state
 * and the controls. showPage copies the current project's fields into the controls, and bOkClick
 * checks them, gathers them with the add-on and options pages' edits and saves the lot. The
 * remaining services have no controls on the page: their values sit in editedAccounts_, which the
 * Set Up dialog changes and Save Changes writes out. Edits belong to main_.shownProject(), so
 * saving and connecting go by that position and not by the current selection. Two browser
 * sign-ins, one for Blogger and one for other services, run through BloggerConnect.
 */
#include "app/pages/account_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <charconv>
#include <limits>
#include <optional>

#include "app/blogger_connect.h"
#include "app/busy_scope.h"
#include "app/core_text.h"
#include "app/dialogs.h"
#include "app/pages/addon_page.h"
#include "app/pages/settings_page.h"
#include "app/qtext.h"
#include "app/pages/options_page.h"
#include "app/tfmain.h"
#include "app/mnemonics.h"
#include "web/http_client.h"
#include "posting/services.h"

namespace qm::app {

namespace {

using BlogId = decltype(AccountFields::bid);

// The Blog ID as typed: digits only (blanks around them allowed), within what the project
// keeps; empty means not set (0). Anything else is refused rather than stored as 0.
std::optional<BlogId> blogIdOf(const QString& typed)
{
    const QByteArray text = typed.trimmed().toLatin1();
    // A field with nothing but blanks in it counts as empty, since the trimming came first.
    if (text.isEmpty())
        return BlogId{0};
    // Every character is checked before the conversion, because from_chars stops quietly at the
    // first character it cannot use. "12a" and "1 2" are refused here, as is "-5", whatever the
    // signedness of BlogId.
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    BlogId value = 0;
    // Digits alone can still be too many: from_chars then reports out of range and leaves the
    // value untouched, so an oversized number is refused and not cut down to one that fits.
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), value);
    if (error != std::errc() || end != text.constData() + text.size())
        return std::nullopt;
    return value;
}

// The captions of the services' account fields; a field without one shows under its name.
constexpr std::pair<const char*, const char*> kFieldCaptions[] = {
    {"instance", QT_TRANSLATE_NOOP("AccountPage", "Instance:")},
    {"token", QT_TRANSLATE_NOOP("AccountPage", "Access token:")},
    {"visibility", QT_TRANSLATE_NOOP("AccountPage", "Visibility:")},
    {"url", QT_TRANSLATE_NOOP("AccountPage", "Site address:")},
    {"key", QT_TRANSLATE_NOOP("AccountPage", "Admin API key:")},
    {"status", QT_TRANSLATE_NOOP("AccountPage", "Posts land as:")},
    {"tags", QT_TRANSLATE_NOOP("AccountPage", "Tags:")},
    {"categories", QT_TRANSLATE_NOOP("AccountPage", "Categories:")},
    {"client", QT_TRANSLATE_NOOP("AccountPage", "Client id:")},
};

// Searches the caption table by field name. A name missing there is shown with its first letter
// raised and a colon added, so "region" would read "Region:"; such a caption is not translated.
QString fieldCaption(const AccountField& f)
{
    for (const auto& [name, caption] : kFieldCaptions)
        if (f.name == name)
            return QCoreApplication::translate("AccountPage", caption);
    QString name = toQt(f.name);
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name + QLatin1Char(':');
}

// The services the blog table has no columns for: the ones this part of the page shows.
std::vector<const ServiceDescriptor*> otherServices()
{
    // The entries are pointers to the elements of services(), so the loop must bind by reference;
    // a copy of the element would be gone after its turn.
    std::vector<const ServiceDescriptor*> out;
    for (const auto& s : services())
        if (!s.inBlogTable())
            out.push_back(&s);
    return out;
}

// Reads back the two kinds of control the Set Up dialog creates. Another kind of widget, or a null
// pointer, gives an empty string, so a new kind of field control needs a branch here too.
QString controlValue(const QWidget* control)
{
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (const auto* line = qobject_cast<const QLineEdit*>(control))
        return line->text();
    return {};
}

}  // namespace

// Creates the controls first, then places them in three boxes, and connects the editing signals at
// the end. The layouts hand the widgets over to the boxes, whose parent contents_ deletes them
// with the page.
AccountPage::AccountPage(TFMain& main) : Page(main, "TS0")
{
    c1 = new QCheckBox(tr("Publish to Blogger"), contents_);
    c1->setObjectName(QStringLiteral("c1"));
    c2 = new QCheckBox(tr("Publish to WordPress"), contents_);
    c2->setObjectName(QStringLiteral("c2"));
    bID = edit("bID");
    bUser = edit("bUser");
    bPass = edit("bPass");
    bPass->setEchoMode(QLineEdit::Password);
    bURL = edit("bURL");
    wUser = edit("wUser");
    wPass = edit("wPass");
    wPass->setEchoMode(QLineEdit::Password);
    wURL = edit("wURL");
    cat = edit("cat");

    auto* blogger = new QGroupBox(tr("Blogger"), contents_);
    blogger->setObjectName(QStringLiteral("GroupBox1"));
    auto* bl = new QGridLayout(blogger);
    bl->addWidget(c1, 0, 0, 1, 2);
    bl->addWidget(label(tr("Blog ID:"), bID), 1, 0);
    bl->addWidget(bID, 1, 1);
    bl->addWidget(label(tr("User Name:"), bUser), 2, 0);
    bl->addWidget(bUser, 2, 1);
    bl->addWidget(label(tr("Password:"), bPass), 3, 0);
    bl->addWidget(bPass, 3, 1);
    bl->addWidget(label(tr("Blog URL:"), bURL), 4, 0);
    bl->addWidget(bURL, 4, 1);
    bConnect = button("bConnect", tr("Connect Blogger account…"));
    bConnection = new QLabel(contents_);
    bConnection->setObjectName(QStringLiteral("bConnection"));
    bConnection->setWordWrap(true);
    bl->addWidget(bConnect, 5, 0);
    bl->addWidget(bConnection, 5, 1);

    auto* wordpress = new QGroupBox(tr("WordPress"), contents_);
    wordpress->setObjectName(QStringLiteral("GroupBox2"));
    auto* wl = new QGridLayout(wordpress);
    wl->addWidget(c2, 0, 0, 1, 2);
    wl->addWidget(label(tr("Blog URL:"), wURL), 1, 0);
    wl->addWidget(wURL, 1, 1);
    wl->addWidget(label(tr("User Name:"), wUser), 2, 0);
    wl->addWidget(wUser, 2, 1);
    wl->addWidget(label(tr("Password:"), wPass), 3, 0);
    wl->addWidget(wPass, 3, 1);
    wl->addWidget(label(tr("Categoreis List::"), cat), 4, 0);
    wl->addWidget(cat, 4, 1);

    bID->setToolTip(tr("The number of your blog at Blogger"));
    bURL->setToolTip(tr("Your blog's address at Blogger"));
    wURL->setToolTip(tr("Your WordPress blog's address, such as https://example.com/"));
    cat->setToolTip(tr("The categories of new posts, separated by commas"));
    c1->setToolTip(tr("Post to this Blogger blog during posting runs"));
    c2->setToolTip(tr("Post to this WordPress blog during posting runs"));
    bConnect->setToolTip(tr("Let Quillmere post through the Blogger API: sign in with your Google account"));
    bOk = button("bOk", tr("Save Changes"));
    bOk->setIcon(QIcon(QStringLiteral(":/quillmere/saveas.png")));

    // The other services: one chosen at a time, its fields in a dialog of their own.
    auto* others = new QGroupBox(tr("Other services"), contents_);
    others->setObjectName(QStringLiteral("GroupBox3"));
    auto* ol = new QGridLayout(others);
    sService = new QComboBox(others);
    sService->setObjectName(QStringLiteral("sService"));
    sService->setToolTip(tr("A project posts to every service whose account is complete"));
    // The item text doubles as the key: showReadiness and sSetUpClick pass it back to findService.
    // It therefore has to stay the service's own name, untranslated.
    for (const ServiceDescriptor* service : otherServices())
        sService->addItem(toQt(service->name));
    sReady = new QLabel(others);
    sReady->setObjectName(QStringLiteral("sReady"));
    sSetUp = new QPushButton(tr("Set Up…"), others);
    sSetUp->setObjectName(QStringLiteral("sSetUp"));
    sSetUp->setToolTip(tr("The account of the chosen service"));
    ol->addWidget(label(tr("Service:"), sService), 0, 0);
    ol->addWidget(sService, 0, 1);
    ol->addWidget(sReady, 0, 2);
    ol->addWidget(sSetUp, 0, 3);
    ol->setColumnStretch(2, 1);
    // Connected only after the list is filled, because adding the first item already changes the
    // current index and would call showReadiness during construction.
    connect(sService, &QComboBox::currentIndexChanged, this, [this] { showReadiness(); });
    connect(sSetUp, &QPushButton::clicked, this, &AccountPage::sSetUpClick);
    // Without a service outside the blog table the box would offer an empty list, so it is hidden
    // as a whole.
    others->setVisible(sService->count() > 0);

    auto* grid = new QGridLayout(contents_);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->addWidget(blogger, 0, 0);
    grid->addWidget(wordpress, 0, 1);
    grid->addWidget(others, 1, 0, 1, 2);
    grid->addWidget(bOk, 2, 1, Qt::AlignRight);
    grid->setRowStretch(3, 1);

    // Tab goes down the Blogger box, then down the WordPress box, then the other services, as
    // they are laid out.
    setFocusOrder({c1, bID, bUser, bPass, bURL, bConnect, c2, wURL, wUser, wPass, cat, sService, sSetUp, bOk});

    // textChanged also fires when the program sets a text, so showPage has to clear the change
    // mark after filling the fields. The check boxes use clicked, which setChecked does not emit.
    for (QLineEdit* e : {bID, bUser, bPass, bURL, wUser, wPass, wURL, cat})
        connect(e, &QLineEdit::textChanged, this, &AccountPage::c1Click);
    connect(c1, &QCheckBox::clicked, this, &AccountPage::c1Click);
    connect(c2, &QCheckBox::clicked, this, &AccountPage::c1Click);
    connect(bOk, &QPushButton::clicked, this, &AccountPage::bOkClick);
    connect(bConnect, &QPushButton::clicked, this, &AccountPage::bConnectClick);
}

void AccountPage::showConnection()
{
    // A negative position means no project is shown. It is tested before the cast, which would
    // turn -1 into a huge index. Without a snapshot the label is emptied, so it does not keep the
    // text of the project shown before.
    const auto snapshot = main_.shownProject() < 0
                              ? std::nullopt
                              : main_.state().snapshotOf(static_cast<std::size_t>(main_.shownProject()));
    bConnection->setText(snapshot ? BloggerConnect::connectionText(main_.state().settingsCopy(), *snapshot)
                                  : QString());
}

// Works on a snapshot of the shown project, so replacing its blog id below affects the sign-in and
// the label but not the project. The typed id is stored only by Save Changes.
void AccountPage::bConnectClick()
{
    const int position = main_.shownProject();
    auto account = position < 0 ? std::nullopt : main_.state().snapshotOf(static_cast<std::size_t>(position));
    if (!account)
        return;
    const ProgramSettings settings = main_.state().settingsCopy();
    // Without a client id no sign-in is started, whichever answer is given. After a Yes the
    // Program Settings command runs first and then the page's Advanced button; the user has to
    // press Connect again afterwards.
    if (settings.bloggerClientId.empty()) {
        // Say where the client id goes, and take the user there.
        if (dialogs().yes(this, tr("No Blogger client id is set. Enter the client id (and secret) of your own OAuth "
                                   "client under Program Settings > Advanced... first.\n\nOpen the Advanced "
                                   "settings now?"))) {
            main_.ProgramSettings1Click();
            main_.TS1->bAdvancedClick();
        }
        return;
    }
    // The blog id as typed, saved or not: that is the blog the user means.
    account->bid = bidFromText(toBytes(bID->text()));
    // An empty message means success. A cancelled sign-in is the user's own choice and brings up
    // no error box; other failures are shown translated.
    const Message message =
        BloggerConnect::run(this, settings, *account, [this](const QUrl& url) { return main_.openInBrowser(url); });
    if (!message.empty() && message.code() != Code::Cancelled)
        dialogs().ok(this, Dialogs::Icon::Error, CoreText::translate(message));
    // The settings are copied again because the copy above dates from before the sign-in. The
    // account still carries the typed blog id, so the label speaks of that blog even if it is not
    // saved yet.
    bConnection->setText(BloggerConnect::connectionText(main_.state().settingsCopy(), *account));
}

// Judges the account by the edited values, not the saved ones: a blank snapshot gets only
// editedAccounts_ and is handed to the service's own ready check. It has to be called after each
// change to editedAccounts_ or the label goes stale.
void AccountPage::showReadiness()
{
    // An empty list gives an empty name, for which no service is expected; the null case then
    // shows no text at all.
    const ServiceDescriptor* service = findService(toBytes(sService->currentText()));
    ProjectSnapshot account;
    account.accounts = editedAccounts_;
    sReady->setText(!service                ? QString()
                    : service->ready(account) ? tr("Posts go to this account")
                                              : tr("Not set up"));
}

// Builds the dialog from the service's field list, runs it, and takes over the result only on OK.
// The dialog and all that its lambdas capture by reference are locals, which works because exec
// does not return until the dialog is closed.
void AccountPage::sSetUpClick()
{
    const ServiceDescriptor* service = findService(toBytes(sService->currentText()));
    const int position = main_.shownProject();
    if (!service || position < 0)
        return;
    // Holds the values as they were when the dialog opened. They fill the controls, and collect
    // later compares against them to find what the user changed.
    ProjectSnapshot shown;
    shown.accounts = editedAccounts_;
    const QString name = toQt(service->name);

    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ServiceAccount"));
    dialog.setWindowTitle(tr("%1 account").arg(name));
    auto* form = new QFormLayout(&dialog);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Pairs each field with its control in the order of the form. The pointers refer to entries of
    // service->fields, and the widgets belong to the dialog.
    std::vector<std::pair<const AccountField*, QWidget*>> controls;
    for (const AccountField& f : service->fields) {
        QWidget* control = nullptr;
        const QString value = toQt(service->value(shown, f));
        if (f.kind == AccountField::Kind::List) {
            auto* combo = new QComboBox(&dialog);
            for (const auto& choice : f.choices)
                combo->addItem(toQt(choice));
            // The combo is not editable, so this selects the choice with the same text. A value
            // that is not among the choices leaves the first one selected.
            combo->setCurrentText(value);
            control = combo;
        } else {
            auto* line = new QLineEdit(value, &dialog);
            if (f.kind == AccountField::Kind::Secret)
                line->setEchoMode(QLineEdit::Password);
            // The help text appears twice, as the placeholder while the field is empty and as the
            // tooltip below, where it stays readable once something has been typed.
            line->setPlaceholderText(CoreText::translate(f.help));
            line->setMinimumWidth(line->fontMetrics().averageCharWidth() * 50);
            control = line;
        }
        // The object name is the field's name in the descriptor, so a control can be looked up by
        // it.
        control->setObjectName(toQt(f.name));
        control->setToolTip(CoreText::translate(f.help));
        auto* caption = new QLabel(fieldCaption(f), &dialog);
        caption->setBuddy(control);
        form->addRow(caption, control);
        controls.emplace_back(&f, control);
    }
    // What the controls hold, checked field by field into a copy of the accounts.
    auto collect = [&](Blog& scratch) -> std::optional<std::pair<QString, QWidget*>> {
        // Each call starts again from the page's accounts, so what an earlier, refused attempt
        // left in the scratch blog does not leak into the next one.
        scratch.accounts = editedAccounts_;
        for (const auto& [f, control] : controls) {
            const std::string value = toBytes(controlValue(control));
            // A list left at what it shows unset stays unset: no account row for an unused service.
            if (value == service->value(shown, *f))
                continue;
            // The first refused field ends the check. Its message comes back with its control, so
            // the caller can put the focus there; no value coming back means every changed field
            // was accepted.
            if (const Status set = setAccountField(scratch, *service, f->name, value); !set)
                return std::pair{CoreText::translate(set.failure()), control};
        }
        return std::nullopt;
    };
    // The button exists only for services whose descriptor brings a sign-in function.
    if (service->connect) {
        auto* connectButton = new QPushButton(tr("Connect %1 account…").arg(name), &dialog);
        connectButton->setObjectName(QStringLiteral("bConnectService"));
        connectButton->setToolTip(tr("Sign in at the site through your browser"));
        // Push buttons in a dialog are auto-default on their own. Switching that off keeps Enter
        // in a field from starting a sign-in instead of pressing OK.
        connectButton->setAutoDefault(false);
        form->addRow(QString(), connectButton);
        connect(connectButton, &QPushButton::clicked, &dialog, [&] {
            // The fields as typed: that is the site the user means.
            Blog scratch;
            (void)collect(scratch);
            // A refusal by collect is not reported at this point; OK runs the same check and shows
            // it. The sign-in gets the accounts in a snapshot because that is the form connect
            // reads them in.
            ProjectSnapshot typed;
            typed.accounts = scratch.accounts;
            ServiceDescriptor::FieldValues got;
            // The job owns a copy of the typed accounts but fills got by reference. got is read
            // only after runSignIn has returned with an empty message, so a failed sign-in changes
            // no field.
            const Message message = BloggerConnect::runSignIn(
                &dialog, tr("Connect %1 account").arg(name),
                tr("Waiting for the browser to connect the %1 account...").arg(name),
                [&got, service, typed](const std::function<void(const BloggerSignIn&)>& show, std::stop_token stop) {
                    HttpClient http;
                    auto result = service->connect(http, typed, show, stop);
                    // The outcome travels as a message: the failure's text, or an empty one for
                    // success, which the checks after runSignIn rely on.
                    if (!result)
                        return result.failure().what;
                    got = std::move(*result);
                    return Message();
                },
                [this](const QUrl& url) { return main_.openInBrowser(url); });
            if (message.code() == Code::Cancelled)
                return;
            if (!message.empty()) {
                dialogs().ok(&dialog, Dialogs::Icon::Error, CoreText::translate(message));
                return;
            }
            // The values obtained go into the controls only, matched by field name, and a name
            // without a control is passed over. They reach the accounts when OK collects them, so
            // Cancel drops them as it drops typed text.
            for (const auto& [field, value] : got)
                for (const auto& [f, control] : controls)
                    if (f->name == field) {
                        if (auto* line = qobject_cast<QLineEdit*>(control))
                            line->setText(toQt(value));
                        else if (auto* combo = qobject_cast<QComboBox*>(control))
                            combo->setCurrentText(toQt(value));
                    }
        });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("bOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("bCancel"));
    form->addRow(buttons);
    // Declared outside the handler because the accounts collected on OK are still needed after the
    // dialog has closed.
    Blog accepted;
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // A refused value keeps the dialog open, with the focus on the field at fault and
        // everything typed still in place.
        if (const auto refused = collect(accepted)) {
            dialogs().ok(&dialog, Dialogs::Icon::Error, refused->first);
            refused->second->setFocus();
            return;
        }
        dialog.accept();
    });
    assignMnemonics(&dialog);
    // Cancel discards the result, even one partly filled by an earlier refused OK. An OK that
    // changed nothing is treated alike, so the page is not marked as changed for no reason.
    if (dialog.exec() != QDialog::Accepted || accepted.accounts == editedAccounts_)
        return;
    // Kept with the page's other edits until Save Changes.
    editedAccounts_ = std::move(accepted.accounts);
    // Set by hand, since no control on the page itself changed and so no signal reached c1Click.
    changed_ = true;
    showReadiness();
}

// Runs on each change of project: it fills the controls from the state and discards what they
// held. Edits worth keeping must be saved before this is called.
void AccountPage::showPage()
{
    const int row = main_.currentProject();
    const auto f = row < 0 ? std::nullopt : accountFieldsAt(main_.state(), static_cast<std::size_t>(row));
    contents_->setVisible(f.has_value());
    // Must come before showConnection, which asks for the shown project. The row is passed on even
    // when it is negative, so that a later save finds no project and writes nothing.
    main_.setShownProject(row);
    if (f) {
        // An unset id appears as "0", which blogIdOf reads back as 0, so showing and saving a
        // project leaves it unset.
        bID->setText(QString::number(f->bid));
        bUser->setText(toQt(f->user));
        bPass->setText(toQt(f->pass));
        bURL->setText(toQt(f->url));
        wUser->setText(toQt(f->wuser));
        wPass->setText(toQt(f->wpass));
        wURL->setText(toQt(f->wurl));
        cat->setText(toQt(f->cat));
        c1->setChecked(f->pb);
        c2->setChecked(f->pw);
        // Replaces the pending accounts of the project shown before. showReadiness reads them, so
        // it follows directly.
        editedAccounts_ = f->accounts;
        showReadiness();
    }
    showConnection();
    // Filling the fields fired their change events.
    main_.setAccountChanged(false);
}

// Connected to all eight text fields and both check boxes, not just to c1.
void AccountPage::c1Click() { changed_ = true; }

// Gathers the page's own controls only: accounts and options stay at their defaults until bOkClick
// fills them in. An unreadable blog id becomes 0 here, so a caller that saves must check it with
// blogIdOf first.
AccountFields AccountPage::fields(const std::string& sig) const
{
    AccountFields f;
    f.bid = blogIdOf(bID->text()).value_or(0);
    f.user = toBytes(bUser->text());
    f.pass = toBytes(bPass->text());
    f.url = toBytes(bURL->text());
    f.wuser = toBytes(wUser->text());
    f.wpass = toBytes(wPass->text());
    f.wurl = toBytes(wURL->text());
    f.cat = toBytes(cat->text());
    f.pb = c1->isChecked();
    f.pw = c2->isChecked();
    f.sig = sig;
    return f;
}

void AccountPage::bOkClick()
{
    // The pending edits belong to the project the pages show, which during a change of
    // current project is no longer the selected one.
    emit saving();
    // Read after saving() has been emitted. A missing project means there is nothing to write to,
    // so the change mark is cleared and the edits are given up.
    const int position = main_.shownProject();
    if (position < 0 || !projectAt(main_.state(), static_cast<std::size_t>(position))) {
        main_.setAccountChanged(false);
        return;
    }
    // Checked before fields() is called, which would turn the bad text into 0 and overwrite the
    // stored id. The text is selected so that typing replaces it.
    if (!blogIdOf(bID->text())) {
        dialogs().ok(&main_, Dialogs::Icon::Error,
                     tr("The Blog ID must be a whole number of digits only, from 0 to %1. Nothing was saved.")
                         .arg(std::numeric_limits<BlogId>::max()));
        bID->setFocus();
        bID->selectAll();
        return;
    }
    // The stored options are the starting point, and the options page then writes its edits over
    // them. If that page returns false, the save ends with nothing written and the change mark
    // still set.
    const auto stored = accountFieldsAt(main_.state(), static_cast<std::size_t>(position));
    AccountFields edits = fields(main_.TS4->text());
    edits.accounts = editedAccounts_;
    edits.options = stored ? stored->options : ProjectOptions{};
    if (!main_.TSOptions->edits(edits.options))
        return;
    // Asked last, so mistakes in the fields are reported first, but still before anything is
    // written.
    if (main_.refuseReadOnly(position))
        return;
    BusyScope busy(main_, tr("Saving project..."));
    const Outcome out = saveChanges(main_.state(), static_cast<std::size_t>(position), edits);
    // Ended by hand, so that the busy display is over before the outcome is shown.
    busy.end();
    main_.showOutcome(out);
    // After a failed save the mark stays, so the edits still count as pending and can be saved
    // again.
    if (out.ok)
        main_.setAccountChanged(false);
}

}  // namespace qm::app
