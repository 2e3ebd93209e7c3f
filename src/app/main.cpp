#include <QTimer>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string_view>

#include "app/application.h"
#include "app/language.h"
#include "app/screenshots.h"
#include "app/tfmain.h"
#include "common/platform.h"
#include "common/version.h"

int main(int argc, char** argv)
{
    // A file size limit reached mid-write is a write error the journal reports and recovers
    // from, not a reason to die between two of its steps.
    std::signal(SIGXFSZ, SIG_IGN);
    qm::platform::raiseOpenFileLimit();
    // Answered before the window system is touched, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            std::printf("quillmere %s\n", qm::versionText());
            return 0;
        }
        if (arg == "--help") {
            std::fputs("usage: quillmere [--help | --version]\n"
                       "Opens the Quillmere window; quillmere-cli does the same work from the shell.\n",
                       stdout);
            return 0;
        }
    }
    qm::app::Application app(argc, argv);
    try {
        // LANGUAGE=de (or LANG=de_DE.UTF-8) shows the program in German, LANGUAGE=en in English.
        qm::app::Language::use(QLocale::system());
        QApplication::setApplicationName(QStringLiteral("Quillmere"));
        QApplication::setApplicationDisplayName(QStringLiteral("Quillmere"));
        QApplication::setApplicationVersion(QString::fromUtf8(qm::versionText()));
        // The window hides to the tray; only closing it ends the program.
        QApplication::setQuitOnLastWindowClosed(false);

        qm::app::TFMain main;
        QObject::connect(&main, &qm::app::TFMain::formClosed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        QObject::connect(&main, &qm::app::TFMain::endRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        if (main.endWasRequested())
            return 1;

        const QString shots = qEnvironmentVariable("QUILLMERE_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QTimer::singleShot(300, &main, [&main, shots] {
                const bool ok = qm::app::saveScreenshots(main, shots);
                QCoreApplication::exit(ok ? 0 : 1);
            });
        }
        main.show();
        return QApplication::exec();
    } catch (...) {
        qm::app::showException(std::current_exception());
        return 1;
    }
}
