#pragma once

#include <string>

#include "app/pages/page.h"

class QPlainTextEdit;

namespace qm::app {

// "Posting Add-On": the text appended to every post of the current project.
class AddOnPage : public Page {
    Q_OBJECT
public:
    explicit AddOnPage(TFMain& main);

    QPlainTextEdit* AM;
    QPushButton* Button20;  // "Save Changes", the same as the account page's

    // TS4Show.
    void showPage() override;
    // The add-on text as the memo holds it.
    std::string text() const;
};

}  // namespace qm::app
