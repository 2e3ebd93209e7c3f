/*
 * Runs a browser sign-in on a worker thread while a dialog keeps the main thread's events going,
 * and returns a Message that is empty on success. The Blogger entry point only supplies the texts
 * and the work; the shared routine builds the dialog, starts the worker and waits. The worker
 * touches neither the widgets nor the result directly: it queues calls to the dialog, which run in
 * the dialog's event loop. Before returning, the routine stops and joins the worker, because the
 * worker refers to its locals.
 */
#include "app/blogger_connect.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <thread>

#include "app/mnemonics.h"
#include "app/qtext.h"
#include "posting/blogger_oauth.h"
#include "web/http_client.h"

namespace qm::app {

Message BloggerConnect::run(QWidget* parent, const ProgramSettings& settings, const ProjectSnapshot& account,
                            const Browser& openBrowser)
{
    return runSignIn(
        parent, tr("Connect Blogger account"), tr("Waiting for the browser to connect the Blogger account..."),
        [settings, account](const std::function<void(const BloggerSignIn&)>& show, std::stop_token stop) {
            // The client is created and used on the worker thread alone. A success becomes an
            // empty Message.
            HttpClient http;
            const Status s = connectBlogger(http, settings, account, show, stop);
            return s ? Message() : s.failure().what;
        },
        openBrowser);
}

Message BloggerConnect::runSignIn(QWidget* parent, const QString& title, const QString& waitingText,
                                  const SignInWork& work, const Browser& openBrowser)
{
    QDialog wait(parent);
    wait.setObjectName(QStringLiteral("BloggerConnectWait"));
    wait.setWindowTitle(title);
    wait.setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(&wait);
    auto* waiting = new QLabel(waitingText, &wait);
    waiting->setObjectName(QStringLiteral("WaitText"));
    layout->addWidget(waiting);
    auto* address = new QLineEdit(&wait);
    address->setObjectName(QStringLiteral("SignInAddress"));
    address->setReadOnly(true);
    address->setMinimumWidth(address->fontMetrics().averageCharWidth() * 60);
    auto* copy = new QPushButton(tr("Copy"), &wait);
    copy->setObjectName(QStringLiteral("bCopy"));
    // Push buttons in a QDialog are auto-default, so Enter in the address field could otherwise
    // press Copy.
    copy->setAutoDefault(false);
    copy->setEnabled(false);
    auto* addressLabel = new QLabel(tr("If no browser opened, open this address in one:"), &wait);
    addressLabel->setBuddy(address);
    layout->addWidget(addressLabel);
    auto* row = new QHBoxLayout;
    row->addWidget(address, 1);
    row->addWidget(copy);
    layout->addLayout(row);
    auto* browserState = new QLabel(&wait);
    browserState->setObjectName(QStringLiteral("BrowserStatus"));
    browserState->setWordWrap(true);
    browserState->hide();
    layout->addWidget(browserState);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &wait);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("bCancel"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &wait, &QDialog::reject);
    QObject::connect(copy, &QPushButton::clicked, &wait,
                     [address] { QApplication::clipboard()->setText(address->text()); });
    assignMnemonics(&wait);

    Message message;
    // Tells a delivered result from a closed dialog; `message` cannot, being empty both after a
    // success and before any result.
    bool finished = false;
    std::stop_source stop;
    std::jthread sign([&](std::stop_token) {
        const Message said = work(
            [&](const BloggerSignIn& in) {
                const QString text = toQt(in.address);
                // `text` is captured by value because this call returns before the queued one
                // runs. openBrowser is therefore also called on the main thread.
                QMetaObject::invokeMethod(
                    &wait,
                    [&, text] {
                        address->setText(text);
                        address->setCursorPosition(0);
                        copy->setEnabled(true);
                        if (!openBrowser(QUrl(text))) {
                            browserState->setText(tr("No browser could be opened. Copy the address above and open "
                                                     "it in your browser; this window waits for it."));
                            browserState->show();
                            wait.adjustSize();
                            // All of it selected for copying, its beginning in view.
                            address->setFocus();
                            // For 80 characters this is setSelection(80, -80): it starts at the
                            // end and runs backwards, leaving the cursor at 0.
                            address->setSelection(static_cast<int>(text.size()), -static_cast<int>(text.size()));
                        }
                    },
                    Qt::QueuedConnection);
            },
            stop.get_token());
        // Queued, so a sign-in that ends at once still closes the dialog from inside exec(); an
        // accept() before exec() would be lost and the wait would not end.
        QMetaObject::invokeMethod(
            &wait,
            [&, said] {
                message = said;
                finished = true;
                wait.accept();
            },
            Qt::QueuedConnection);
    });
    wait.exec();
    // Cancel, Escape or the close box: the sign-in stops where it is, and that is no error.
    const bool cancelled = !finished;
    // The work watches this stop source, not the thread's own token, so it must be signalled
    // before join(). The main thread then blocks until the work returns. A result still queued
    // here is dropped with the dialog.
    stop.request_stop();
    sign.join();
    return cancelled ? Message(Code::Cancelled) : message;
}

QString BloggerConnect::connectionText(const ProgramSettings& settings, const ProjectSnapshot& account)
{
    if (settings.bloggerClientId.empty())
        return tr("Posting through XML-RPC (no Blogger client id set)");
    return bloggerConnected(settings, account) ? tr("Connected: posting through the Blogger API")
                                               : tr("Not connected: posting through XML-RPC");
}

}  // namespace qm::app
