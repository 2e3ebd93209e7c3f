#pragma once

#include <QDialog>
#include <cstddef>
#include <functional>

#include "project/settings.h"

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

    // A new run: the busy bar until the first page is counted, no limits or robots line.
    void startRun(const QString& address);
    // The crawl's limits, in Label5.
    void showLimits(const HarvestSettings& settings);
    // The page being fetched of those collected: the bar shows how far the walk has come.
    void showProgress(std::size_t page, std::size_t collected);
    // How many pages robots.txt kept out so far, in Label6.
    void showExcluded(std::size_t pages);

    void Button1Click();
    void done(int result) override;

private:
    // Grows the dialog to what its texts need (never below its own 368 x 163).
    void fitTexts();

    std::function<void()> FormClose_;
};

}  // namespace qm::app
