/*
 * The page adds and deletes the exclude texts of the current project and reports each result
 * through the main window. Both click handlers follow one path: they check that there is a project
 * and that it may be changed, call the project command, refresh the lists and show the outcome.
 * The list view, the selection commands and the undo button come from ListPage, which is given the
 * rows of the last Delete so that Undo can restore them.
 */
#include "app/pages/exclude_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/qtext.h"
#include "app/tfmain.h"
#include "urls/url_lists.h"

namespace qm::app {

ExcludePage::ExcludePage(TFMain& main) : ListPage(main, "TS3", UrlListModel::Kind::Excludes)
{
    Edit1 = edit("Edit1");
    Button12 = button("Button12", tr("Add"));
    Button16 = button("Button16", tr("Delete"));
    Button13 = button("Button13", tr("Select All"));
    Button14 = button("Button14", tr("Invert Selection"));
    Button15 = button("Button15", tr("Select None"));
    bUndoE = makeUndoButton("bUndoE");
    ListE = makeView("ListE", {60, 520});
    ListE->setAccessibleName(tr("Exclude list"));
    Edit1->setToolTip(tr("Addresses that contain this text are never posted"));
    Button16->setToolTip(tr("Delete the selected texts (Undo brings them back)"));
    bUndoE->setToolTip(tr("Bring back the texts of the last Delete"));
    Button14->setToolTip(tr("Select the texts not selected, and only those"));

    auto* add = new QHBoxLayout;
    add->addWidget(label(tr("Exclude:"), Edit1));
    add->addWidget(Edit1, 1);
    add->addWidget(Button12);
    Button12->setMinimumWidth(110);

    auto* side = new QVBoxLayout;
    side->setSpacing(4);
    side->addWidget(Button16);
    side->addWidget(bUndoE);
    side->addSpacing(14);
    for (QPushButton* b : {Button13, Button14, Button15})
        side->addWidget(b);
    side->addStretch();
    for (QPushButton* b : {Button16, bUndoE, Button13, Button14, Button15})
        b->setMinimumWidth(110);

    auto* middle = new QHBoxLayout;
    middle->addWidget(ListE, 1);
    middle->addLayout(side);

    auto* layout = new QVBoxLayout(contents_);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(add);
    layout->addLayout(middle, 1);

    // Tab follows the work: type and add, then the list, then the buttons that act on it. The list
    // is built after the buttons, so the order is set here and not left to the order of creation.
    setFocusOrder({Edit1, Button12, ListE, Button16, bUndoE, Button13, Button14, Button15});

    connect(Button12, &QPushButton::clicked, this, &ExcludePage::Button12Click);
    // Enter in the exclude box adds it, the Delete key in the list deletes, as in the URL list.
    connect(Edit1, &QLineEdit::returnPressed, this, &ExcludePage::Button12Click);
    connect(Button16, &QPushButton::clicked, this, &ExcludePage::Button16Click);
    connect(Button13, &QPushButton::clicked, this, &ExcludePage::selectAll);
    connect(Button14, &QPushButton::clicked, this, &ExcludePage::invertSelection);
    connect(Button15, &QPushButton::clicked, this, &ExcludePage::selectNone);
}

void ExcludePage::Button12Click()
{
    const int row = main_.currentProject();
    // The row is tested before it is cast, since -1 would become a huge position.
    if (row < 0 || main_.refuseReadOnly(row))
        return;
    const Outcome out = addExclude(main_.state(), static_cast<std::size_t>(row), toBytes(Edit1->text()));
    // The box is emptied only when a text was really added; otherwise it stays there for the user
    // to correct.
    if (out.rows == 1)
        Edit1->clear();
    main_.refreshLists(false, false);
    main_.showOutcome(out);
}

void ExcludePage::Button16Click()
{
    const int row = main_.currentProject();
    std::vector<std::size_t> positions = selectedPositions(ListE);
    // refuseReadOnly comes last, so it is not asked when there is no project or nothing is
    // selected.
    if (row < 0 || positions.empty() || main_.refuseReadOnly(row))
        return;
    DeletedRows taken;
    const Outcome out = deleteExcludes(main_.state(), static_cast<std::size_t>(row), std::move(positions), &taken);
    // The deleted rows are handed over before the refresh and the report, so the undo data is
    // already in place when the page is redrawn.
    rememberDeleted(std::move(taken));
    main_.refreshLists(true, false);
    main_.showOutcome(out);
}

}  // namespace qm::app
