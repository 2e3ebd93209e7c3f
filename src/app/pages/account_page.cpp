/*
 * Shows one project's Blogger and WordPress account settings and saves the edits. showPage fills
 * the fields from the current project and records it as the shown one; from then on saving and
 * connecting work on the shown project, even if the selection has moved. Edits only raise a
 * changed flag, which is cleared after filling the page or after a successful save. A negative
 * project index means that there is none.
 */
#include "app/pages/account_page.h"

#include <QCheckBox>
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
#include "app/tfmain.h"

namespace qm::app {

namespace {

using BlogId = decltype(AccountFields::bid);

// The Blog ID as typed: digits only (blanks around them allowed), within what the project
// keeps; empty means not set (0). Anything else is refused rather than stored as 0.
std::optional<BlogId> blogIdOf(const QString& typed)
{
    const QByteArray text = typed.trimmed().toLatin1();
    if (text.isEmpty())
        return BlogId{0};
    // from_chars would take a minus sign for a signed type, so the digits are checked first: "-5"
    // and "12 34" both end here.
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    BlogId value = 0;
    // A number too large for the type comes back as an error instead of wrapping round, so it is
    // refused like any other bad text.
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), value);
    if (error != std::errc() || end != text.constData() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

AccountPage::AccountPage(TFMain& main) : Page(main, "TS0")
{
    c1 = new QCheckBox(tr("Publish to Blogger"), contents_);
    c1->setObjectName(QStringLiteral("c1"));
    c2 = new QCheckBox(tr("Publish to WordPress"), contents_);
    c2->setObjectName(QStringLiteral("c2"));
    bID = edit("bID");
    bUser = edit("bUser");
    bPass = edit("bPass");
    // Password mode masks only the display; text() still returns what was typed, which fields()
    // relies on.
    bPass->setEchoMode(QLineEdit::Password);
    bURL = edit("bURL");
    wUser = edit("wUser");
    wPass = edit("wPass");
    wPass->setEchoMode(QLineEdit::Password);
    wURL = edit("wURL");
    cat = edit("cat");

    auto* blogger = new QGroupBox(tr("Blogger"), contents_);
    blogger->setObjectName(QStringLiteral("GroupBox1"));
    // The layout is installed on the box, so adding the controls makes the box their parent in
    // place of contents_, and they show and hide with it.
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

    auto* grid = new QGridLayout(contents_);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->addWidget(blogger, 0, 0);
    grid->addWidget(wordpress, 0, 1);
    grid->addWidget(bOk, 1, 1, Qt::AlignRight);
    // Row 2 is empty and takes all the spare height, which keeps the boxes and the button at the
    // top.
    grid->setRowStretch(2, 1);

    // Tab goes down the Blogger box, then down the WordPress box, as they are laid out.
    setFocusOrder({c1, bID, bUser, bPass, bURL, bConnect, c2, wURL, wUser, wPass, cat, bOk});

    // textChanged fires for setText as well as for typing, so showPage raises the flag while
    // filling the fields and has to reset it afterwards.
    for (QLineEdit* e : {bID, bUser, bPass, bURL, wUser, wPass, wURL, cat})
        connect(e, &QLineEdit::textChanged, this, &AccountPage::c1Click);
    // clicked, unlike textChanged, does not fire on setChecked, so only the user's own clicks on
    // the boxes count as edits.
    connect(c1, &QCheckBox::clicked, this, &AccountPage::c1Click);
    connect(c2, &QCheckBox::clicked, this, &AccountPage::c1Click);
    connect(bOk, &QPushButton::clicked, this, &AccountPage::bOkClick);
    connect(bConnect, &QPushButton::clicked, this, &AccountPage::bConnectClick);
}

void AccountPage::showConnection()
{
    // Goes by the shown project, not the selected one, so showPage must call setShownProject
    // before this. Without a project or a snapshot the label is emptied.
    const auto snapshot = main_.shownProject() < 0
                              ? std::nullopt
                              : main_.state().snapshotOf(static_cast<std::size_t>(main_.shownProject()));
    bConnection->setText(snapshot ? BloggerConnect::connectionText(main_.state().settingsCopy(), *snapshot)
                                  : QString());
}

void AccountPage::bConnectClick()
{
    const int position = main_.shownProject();
    auto account = position < 0 ? std::nullopt : main_.state().snapshotOf(static_cast<std::size_t>(position));
    if (!account)
        return;
    const ProgramSettings settings = main_.state().settingsCopy();
    // Without a client id the sign-in is not started, whatever the answer; the user has to press
    // the button again once the id is entered.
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
    const QString message =
        BloggerConnect::run(this, settings, *account, [this](const QUrl& url) { return main_.openInBrowser(url); });
    // The comparison uses the untranslated text, so it must come before CoreText::translate and
    // match the wording that run returns. An empty message opens no box either.
    if (!message.isEmpty() && message != QStringLiteral("Cancelled."))
        dialogs().ok(this, Dialogs::Icon::Error, CoreText::translate(message));
    // The settings are fetched anew because the copy above was taken before the sign-in. The
    // account still carries the typed blog id, so the text is about that blog even if the id is
    // not saved in the project.
    bConnection->setText(BloggerConnect::connectionText(main_.state().settingsCopy(), *account));
}

void AccountPage::showPage()
{
    const int row = main_.currentProject();
    // If no project is selected or the row has no account, the contents are hidden and the fields
    // keep their old texts; the shown project is still updated.
    const auto f = row < 0 ? std::nullopt : accountFieldsAt(main_.state(), static_cast<std::size_t>(row));
    contents_->setVisible(f.has_value());
    main_.setShownProject(row);
    if (f) {
        // An id that is not set appears as "0" and not as an empty field; blogIdOf reads both as
        // 0, so saving an untouched page keeps the value.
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
    }
    showConnection();
    // Filling the fields fired their change events.
    main_.setAccountChanged(false);
}

void AccountPage::c1Click() { changed_ = true; }

AccountFields AccountPage::fields(const std::string& sig) const
{
    AccountFields f;
    // bOkClick refuses bad text before it calls this, so there a 0 means an empty field or a typed
    // zero. A caller without that check would get 0 for "12a" too.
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
    // Read once and used for every step below, so the checks and the save concern the same
    // project.
    const int position = main_.shownProject();
    if (position < 0 || !projectAt(main_.state(), static_cast<std::size_t>(position))) {
        main_.setAccountChanged(false);
        return;
    }
    // Checked before anything is written. Returning here leaves the changed flag set, so the edits
    // stay pending while the user corrects the selected text.
    if (!blogIdOf(bID->text())) {
        dialogs().ok(&main_, Dialogs::Icon::Error,
                     tr("The Blog ID must be a whole number of digits only, from 0 to %1. Nothing was saved.")
                         .arg(std::numeric_limits<BlogId>::max()));
        bID->setFocus();
        bID->selectAll();
        return;
    }
    if (main_.refuseReadOnly(position))
        return;
    BusyScope busy(main_, tr("Saving project..."));
    const Outcome out = saveChanges(main_.state(), static_cast<std::size_t>(position), fields(main_.TS4->text()));
    // Ended by hand, not at the end of the scope, so that the busy state is over before the
    // outcome is shown.
    busy.end();
    main_.showOutcome(out);
    // After a failed save the flag stays set and the edits still count as unsaved.
    if (out.ok)
        main_.setAccountChanged(false);
}

}  // namespace qm::app
