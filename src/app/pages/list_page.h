#pragma once

#include <QList>
#include <cstddef>
#include <functional>
#include <thread>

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

    // Lists of this many entries or more are changed on a thread (a Delete, Undo or sort of a
    // million entries takes a second or more); the window waits meanwhile without freezing.
    static void setBackgroundFrom(std::size_t entries);
    static std::size_t backgroundFrom();
    // Whether such a change is under way; waitForListWork() lets its thread end (before the
    // window's state goes away).
    bool listWorkRunning() const { return working_; }
    void waitForListWork();
    ~ListPage() override;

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

    // Runs `work` on the current project's record, then `done` with its outcome while the wait
    // cursor and `status` still show, then shows the outcome. A short list is changed in place;
    // a long one is copied (listWorkCopy) and changed on a thread, the window disabled meanwhile
    // and the scheduler leaving the project alone, and the copy's lists are taken back on the
    // main thread, or the lists reread when the file was written meanwhile. Work that ends by
    // rereading the lists (`rereads`) is right whatever was written before it; other work (a
    // sort) on a copy the file has moved past is done again on the record.
    enum class Rereads { No, Yes };
    // `workSize` counts entries the work brings that the lists do not hold yet (an Undo's).
    void changeLists(const QString& status, std::size_t workSize, Rereads rereads,
                     std::function<Outcome(Blog&)> work, std::function<void(const Outcome&)> done);

    UrlListModel* model_;
    QTableView* view_ = nullptr;
    QPushButton* undo_ = nullptr;
    DeletedRows lastDeleted_;

private:
    bool working_ = false;
    std::jthread work_;
};

}  // namespace qm::app
