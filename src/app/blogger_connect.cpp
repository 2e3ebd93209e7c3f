#include "app/blogger_connect.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>
#include <QUrl>

#include <thread>

#include "app/mnemonics.h"
#include "app/qtext.h"
#include "posting/blogger_oauth.h"
#include "web/http_client.h"

namespace qm::app {

QString BloggerConnect::run(QWidget* parent, const ProgramSettings& settings, const ProjectSnapshot& account)
{
    QProgressDialog wait(tr("Waiting for the browser to connect the Blogger account..."), tr("Cancel"), 0, 0, parent);
    wait.setObjectName(QStringLiteral("BloggerConnectWait"));
    wait.setWindowTitle(tr("Connect Blogger account"));
    wait.setWindowModality(Qt::WindowModal);
    wait.setMinimumDuration(0);
    wait.setAutoClose(false);
    wait.setAutoReset(false);
    assignMnemonics(&wait);

    QEventLoop loop;
    QString message;
    bool finished = false;
    QPointer<QProgressDialog> dialog(&wait);
    std::stop_source stop;
    QObject::connect(&wait, &QProgressDialog::canceled, [&] { stop.request_stop(); });

    std::jthread sign([&, settings, account](std::stop_token) {
        HttpClient http;
        const Status s = connectBlogger(
            http, settings, account,
            [&](const BloggerSignIn& in) {
                const QUrl address(toQt(in.address));
                QMetaObject::invokeMethod(
                    &loop, [address] { QDesktopServices::openUrl(address); }, Qt::QueuedConnection);
            },
            stop.get_token());
        const QString text = s ? QString() : toQt(s.error());
        QMetaObject::invokeMethod(
            &loop,
            [&, text] {
                message = text;
                finished = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    wait.show();
    if (!finished)
        loop.exec();
    sign.join();
    wait.close();
    return message;
}

QString BloggerConnect::connectionText(const ProgramSettings& settings, const ProjectSnapshot& account)
{
    if (settings.bloggerClientId.empty())
        return tr("Posting through XML-RPC (no Blogger client id set)");
    return bloggerConnected(settings, account) ? tr("Connected: posting through the Blogger API")
                                               : tr("Not connected: posting through XML-RPC");
}

}  // namespace qm::app
