#include <QTimer>
#include <exception>

#include "app/application.h"
#include "app/screenshots.h"
#include "app/tfmain.h"

int main(int argc, char** argv)
{
    qm::app::Application app(argc, argv);
    try {
        QApplication::setApplicationName(QStringLiteral("Quillmere"));
        QApplication::setApplicationDisplayName(QStringLiteral("Quillmere"));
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
