#pragma once

#include <QList>

#include "app/pages/page.h"
#include "app/url_list_model.h"
#include "urls/url_lists.h"

class QTableView;

namespace qm::app {

// A page that shows one of the current project's lists in a virtual view.
class ListPage : public Page {
    Q_OBJECT
public:
    ListPage(TFMain& main, const char* name, UrlListModel::Kind kind);

    UrlListModel* model() const { return model_; }
    QTableView* view() const { return view_; }

    // refreshLists' part for this view: the rows of `blog` (nullptr: none, page blank),
    // the selection cleared or kept by position.
    void showList(const Blog* blog, bool clearSelection);

    void selectAll();
    void selectNone();
    void invertSelection();

    // Undo (the button or Ctrl+Z): the last Delete of this list comes back, with its dates.
    void undoDelete();
    QPushButton* undoButton() const { return undo_; }

protected:
    // The Undo button, named `name`; made by the page so it can place it.
    QPushButton* makeUndoButton(const char* name);
    // After a Delete: what it took, for Undo (an empty set leaves the last one).
    void rememberDeleted(DeletedRows rows);
    void updateUndo();

    // The Delete key in the view: the page's Delete.
    virtual void deleteSelected() {}
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The list view with its columns at least `widths` wide (and as wide as their headers);
    // `stretch` is the column that takes the free width, the last one when -1.
    QTableView* makeView(const char* name, const QList<int>& widths, int stretch = -1);

    UrlListModel* model_;
    QTableView* view_ = nullptr;
    QPushButton* undo_ = nullptr;
    DeletedRows lastDeleted_;
};

}  // namespace qm::app
