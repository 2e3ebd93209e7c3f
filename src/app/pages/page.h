#pragma once

#include <QWidget>
#include <initializer_list>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::app {

class TFMain;

// One page of the main window's page control. A page owns its controls (named as the rest of
// the program knows them), its handlers and its unsaved-edits mark. The part of a page that
// shows a project lives in contents(), which the frame hides while no project is selected.
class Page : public QWidget {
    Q_OBJECT
public:
    Page(TFMain& main, const char* name);

    QWidget* contents() const { return contents_; }
    // What to do first, shown in place of the contents while they are hidden.
    QLabel* emptyHint() const { return hint_; }
    bool changed() const { return changed_; }
    void setChanged(bool on) { changed_ = on; }

    // The page's show handler: fills its controls from what they show.
    virtual void showPage() {}

protected:
    // Controls made the same way on every page.
    QPushButton* button(const char* name, const QString& caption);
    QLineEdit* edit(const char* name);
    // A caption for `buddy`, which Alt and the caption's mnemonic then reach.
    QLabel* label(const QString& text, QWidget* buddy = nullptr);
    // The Tab key's order through the page, whatever order the controls were made in.
    static void setFocusOrder(std::initializer_list<QWidget*> widgets);

    bool eventFilter(QObject* watched, QEvent* event) override;

    TFMain& main_;
    QWidget* contents_;
    QLabel* hint_;
    bool changed_ = false;
};

}  // namespace qm::app
