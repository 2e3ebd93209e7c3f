#pragma once

#include <QObject>
#include <QString>

#include "project/blog.h"
#include "project/settings.h"

class QWidget;

namespace qm::app {

// "Connect Blogger account…": the sign-in runs off the main thread while a cancellable busy
// dialog waits; the browser is opened with the sign-in's address. The window stays live.
class BloggerConnect : public QObject {
    Q_OBJECT
public:
    // Runs the whole sign-in; returns "" when the account was connected, else the message.
    // "Cancelled." when the user cancelled the wait.
    static QString run(QWidget* parent, const ProgramSettings& settings, const ProjectSnapshot& account);

    // The status text shown beside the button.
    static QString connectionText(const ProgramSettings& settings, const ProjectSnapshot& account);
};

}  // namespace qm::app
