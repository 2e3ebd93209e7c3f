/*
 * Turns an exception that leaves an event handler into a modal error box; notify then returns
 * false and the event loop goes on.
 */
#include "app/application.h"

#include <exception>

#include "app/dialogs.h"

namespace qm::app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showException(std::current_exception());
    }
    return false;
}

void showException(std::exception_ptr error)
{
    QString text = Application::tr("Unknown error.");
    try {
        // Rethrowing is how the type behind an exception_ptr is found out.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    dialogs().ok(nullptr, Dialogs::Icon::Error, text);
}

}  // namespace qm::app
