// The URL list and exclude list pages: adding, importing, deleting, selecting, sorting.
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>

#include "app/busy_scope.h"
#include "app/dialogs.h"
#include "app/qtext.h"
#include "app/tfmain.h"
#include "app/url_list_model.h"
#include "common/text.h"
#include "urls/url_lists.h"

namespace qm::app {

namespace {

int rowsOf(const QTableView* view) { return view->model() ? view->model()->rowCount() : 0; }

void selectAll(QTableView* view)
{
    // A run names its first and last row, both included: 5 rows give the single run 0 to 4. An
    // empty view gets no run, since {0, -1} would name a row that does not exist.
    const int n = rowsOf(view);
    selectRuns(view, n > 0 ? RowRuns{{0, n - 1}} : RowRuns{});
}

void invert(QTableView* view) { selectRuns(view, complementOf(selectedRuns(view), rowsOf(view))); }

}  // namespace

void TFMain::bAddClick()
{
    const int row = currentProject();
    const std::string text = toBytes(urlAdd->text());
    // Blank text is ignored without a box. The trimmed copy serves this test only; addUrl gets the
    // text as typed.
    if (row < 0 || trim(text).empty())
        return;
    const Outcome out = addUrl(state_, static_cast<std::size_t>(row), text);
    // The field is emptied only when one row was added, so an address that was not taken stays
    // there to be corrected.
    if (out.rows == 1)
        urlAdd->clear();
    refreshLists(false, false);  // Add rereads the lists itself
    showOutcome(out);
}

void TFMain::bAddFileClick()
{
    const int row = currentProject();
    if (row < 0)
        return;
    Dialogs::FileRequest request;
    request.title = QStringLiteral("Add From File");
    request.filters = {QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")};
    request.defaultSuffix = QStringLiteral("txt");
    request.readOnly = true;
    const auto file = dialogs().openFile(this, request);
    if (!file)
        return;
    BusyScope busy(*this, QStringLiteral("Adding URLs from ") + QFileInfo(*file).fileName() + QStringLiteral("..."));
    const Outcome out = addUrlsFromFile(state_, static_cast<std::size_t>(row), QFile::encodeName(*file).toStdString());
    refreshLists(false, false);
    // Gives the normal cursor back before a box waits for the user; the destructor's own end()
    // then does nothing.
    busy.end();
    showOutcome(out);
}

void TFMain::Button3Click()
{
    const int row = currentProject();
    std::vector<std::size_t> positions = selectedPositions(List);
    if (row < 0 || positions.empty())
        return;
    BusyScope busy(*this, QStringLiteral("Deleting URLs..."));
    const Outcome out = deleteUrls(state_, static_cast<std::size_t>(row), std::move(positions));
    // The selection is dropped because positions shift: once rows 2 and 3 of 6 are gone, the
    // former row 4 is row 2, and a kept selection could mark URLs the user never chose.
    refreshLists(true, false);
    busy.end();
    showOutcome(out);
}

void TFMain::Button12Click()
{
    const int row = currentProject();
    if (row < 0)
        return;
    const Outcome out = addExclude(state_, static_cast<std::size_t>(row), toBytes(Edit1->text()));
    if (out.rows == 1)
        Edit1->clear();
    refreshLists(false, false);
    showOutcome(out);
}

void TFMain::Button16Click()
{
    const int row = currentProject();
    std::vector<std::size_t> positions = selectedPositions(ListE);
    if (row < 0 || positions.empty())
        return;
    const Outcome out = deleteExcludes(state_, static_cast<std::size_t>(row), std::move(positions));
    refreshLists(true, false);
    showOutcome(out);
}

// --- selection ---

void TFMain::Button1Click() { selectAll(List); }
void TFMain::Button4Click() { selectRuns(List, {}); }
void TFMain::Button5Click() { invert(List); }

void TFMain::Button9Click()
{
    const Blog* blog = urlModel_->source();
    // With no project in the model, the selection is simply emptied.
    selectRuns(List, blog ? runsOf(selectVisited(*blog)) : RowRuns{});
}

void TFMain::Button13Click() { selectAll(ListE); }
void TFMain::Button14Click() { invert(ListE); }
void TFMain::Button15Click() { selectRuns(ListE, {}); }

// --- sorting ---

void TFMain::ListColumnClick(int column)
{
    Blog* blog = currentBlog();
    // The table must be showing the current project, or the sort would reorder one list while the
    // repaint went to another.
    if (!blog || urlModel_->source() != blog)
        return;
    // The sort key is found by the header's displayed text, not by the column number, so the
    // captions must stay the ones urlSortKeyOfCaption knows. A column without a key leaves the
    // order alone.
    const QString caption = urlModel_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const auto key = urlSortKeyOfCaption(toBytes(caption));
    if (!key)
        return;
    // Only the main thread touches the sequences, so no lock: the order is the view's own.
    sortUrlList(*blog, *key);
    urlModel_->repaintAll();
}

}  // namespace qm::app
