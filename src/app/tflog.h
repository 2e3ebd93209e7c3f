#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

class QKeyEvent;

namespace qm::app {

// The log window: one memo of time-stamped lines, only appended to; closing it hides it.
class TFLog : public QWidget {
    Q_OBJECT
public:
    explicit TFLog(QWidget* mainWindow);

    QPlainTextEdit* Log;

    // Appends lines as one block (the main thread's end of the log sink).
    void appendLines(const QStringList& lines);
    // Shows the window, centred on the main window the first time; brings it to the front.
    void showLog();

protected:
    // Escape closes (hides) the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool placed_ = false;
};

}  // namespace qm::app
