#pragma once

#include "app/pages/list_page.h"

namespace qm::app {

// "URL List": the current project's addresses, adding them by hand, from a file or from web
// pages, deleting, selecting, sorting and previewing.
class UrlPage : public ListPage {
    Q_OBJECT
public:
    explicit UrlPage(TFMain& main);

    QLineEdit* urlAdd;
    QPushButton *bAdd, *Button7, *Button11, *bAddFile, *Button3, *bPreview;
    QPushButton* bUndo;  // puts back the last Delete
    QTableView* List;
    QPushButton *Button1, *Button4, *Button5, *Button9;

    void bAddClick();
    void bAddFileClick();
    void Button3Click();   // Delete
    void Button7Click();   // Add From URL
    void Button11Click();  // Add From Single URL
    void bPreviewClick();
    void Button9Click();  // Select Visited
    void ListColumnClick(int column);

private:
    QWidget* FPreview = nullptr;
    // The column the list was last sorted by (-1: the file's order); a second click on it
    // turns the order around.
    int sortColumn_ = -1;
    bool descending_ = false;

protected:
    void deleteSelected() override { Button3Click(); }
};

}  // namespace qm::app
