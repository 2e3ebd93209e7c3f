#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qm::app {

// "Getting URLs": the progress of an Add From URL run. Closing it in any way (Cancel, the
// close box, Escape, or the run telling it that it has finished) runs the close steps first,
// so the dialog disappears only once the run has ended.
class TFGet : public QDialog {
    Q_OBJECT
public:
    explicit TFGet(QWidget* parent);

    QLabel *Label1, *Label2, *Label3, *Label4;
    QLabel* Label5;        // the run's limits
    QLabel* Label6;        // what robots.txt kept out, once it has
    QPushButton* Button1;  // "Cancel"
    QProgressBar* Busy;

    // Runs the dialog modally; `close` runs once when it closes, before it hides.
    int run(std::function<void()> close);

    void Button1Click();
    void done(int result) override;

private:
    std::function<void()> FormClose_;
};

}  // namespace qm::app
