#pragma once

#include <QApplication>

namespace qm::app {

// The application object: an exception that escapes an event handler is shown in a box
// instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an escaped exception's message (what() of a std::exception, else a general text).
void showException(std::exception_ptr error);

}  // namespace qm::app
