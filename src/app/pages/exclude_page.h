#pragma once

#include "app/pages/list_page.h"

namespace qm::app {

// "Exclude URL List": the texts whose addresses the posting run passes over.
class ExcludePage : public ListPage {
    Q_OBJECT
public:
    explicit ExcludePage(TFMain& main);

    QLineEdit* Edit1;
    QPushButton *Button12, *Button16;  // "Add", "Delete"
    QPushButton* bUndoE;               // puts back the last Delete
    QTableView* ListE;
    QPushButton *Button13, *Button14, *Button15;

    void Button12Click();
    void Button16Click();

protected:
    void deleteSelected() override { Button16Click(); }
};

}  // namespace qm::app
