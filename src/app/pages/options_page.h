#pragma once

#include <map>
#include <string>

#include "app/pages/page.h"
#include "project/blog.h"

namespace qm::app {

// "Post Options": how the current project's posts are composed and where they land, one
// control per post option, in the options' own order.
class OptionsPage : public Page {
    Q_OBJECT
public:
    explicit OptionsPage(TFMain& main);

    QPushButton* bSave;

    void showPage() override;
    // The options as the controls hold them, checked and stored as `project set` stores them;
    // false after showing why one cannot be taken (its control then has the focus).
    bool edits(ProjectOptions& out);

private:
    // The control of each option, by key; its kind follows the option.
    std::map<std::string, QWidget*, std::less<>> controls_;
};

}  // namespace qm::app
