#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <stop_token>

#include "posting/blogger_oauth.h"
#include "project/blog.h"
#include "project/settings.h"

class QWidget;

namespace qm::app {

// "Connect Blogger account…": the sign-in runs off the main thread while a dialog waits for
// the browser. The dialog shows the sign-in's address from the start (selectable, with Copy),
// and says so when no browser could be opened. The window stays live.
class BloggerConnect : public QObject {
    Q_OBJECT
public:
    // Opens an address in the user's browser; false when none could be opened.
    using Browser = std::function<bool(const QUrl&)>;

    // Runs the whole sign-in; returns nothing when the account was connected, else the message.
    // Code::Cancelled when the user cancelled the wait, whatever the sign-in was doing then.
    static Message run(QWidget* parent, const ProgramSettings& settings, const ProjectSnapshot& account,
                       const Browser& openBrowser);

    // The browser sign-in of any service: `work` runs off the main thread, hands the address to
    // open to its callback and returns nothing or why it failed. Same answers as run().
    using SignInWork = std::function<Message(const std::function<void(const BloggerSignIn&)>&, std::stop_token)>;
    static Message runSignIn(QWidget* parent, const QString& title, const QString& waiting, const SignInWork& work,
                             const Browser& openBrowser);

    // The status text shown beside the button.
    static QString connectionText(const ProgramSettings& settings, const ProjectSnapshot& account);
};

}  // namespace qm::app
