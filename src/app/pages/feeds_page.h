#pragma once

#include <functional>
#include <stop_token>
#include <thread>

#include "app/pages/page.h"
#include "project/feed_store.h"

class QCheckBox;
class QProgressBar;
class QSpinBox;
class QTreeWidget;

namespace qm::app {

// "Feeds": the project's feed subscriptions with their state; Add (a site's feeds found when
// the address is a page), Remove, Refresh Now, and OPML import and export. Finding and
// refreshing feeds run on a thread of their own, so the window stays free.
class FeedsPage : public Page {
    Q_OBJECT
public:
    explicit FeedsPage(TFMain& main);
    ~FeedsPage() override;

    QLineEdit* FeedAddress;
    QSpinBox* FeedInterval;
    QCheckBox* FeedUseContent;
    QPushButton* bFeedAdd;
    QTreeWidget* FeedList;
    QPushButton *bFeedRemove, *bFeedRefresh, *bFeedImport, *bFeedExport;
    QLabel* FeedError;  // the current feed's last error
    QLabel* FeedProgress;
    QProgressBar* FeedBusy;

    void showPage() override;
    // One subscription as the list shows it.
    void addRow(const FeedSubscription& feed);
    void bFeedAddClick();
    void bFeedRemoveClick();
    void bFeedRefreshClick();
    void bFeedImportClick();
    void bFeedExportClick();
    // Whether a discovery or refresh is running.
    bool busy() const;

private:
    // Runs `work` on the page's thread; `done` then runs on the main thread (not when the page
    // went first). The controls that start work are off meanwhile.
    void runInBackground(const QString& status, std::function<std::function<void()>(std::stop_token)> work);
    void setBusy(bool on);
    // The selected project's file when it may be written; empty (after saying why) otherwise.
    std::string writablePath();
    void subscribe(const std::string& path, const std::vector<std::string>& addresses);

    std::jthread task_;  // last: it ends before the controls it reports to
};

}  // namespace qm::app
