/*
 * The page edits one text, the add-on of the current project, and has no saving code of its own.
 * Its button runs bOkClick of the account page, so both pages go through the same save, and text()
 * gives the memo's content to whoever needs it.
 */
#include "app/pages/addon_page.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/pages/account_page.h"
#include "app/qtext.h"
#include "app/tfmain.h"

namespace qm::app {

AddOnPage::AddOnPage(TFMain& main) : Page(main, "TS4")
{
    AM = new QPlainTextEdit(contents_);
    AM->setObjectName(QStringLiteral("AM"));
    // Tab moves on, as in the other fields of the window.
    AM->setTabChangesFocus(true);
    AM->setToolTip(tr("Text added to the end of every post from this project"));
    Button20 = button("Button20", tr("Save Changes"));
    Button20->setIcon(QIcon(QStringLiteral(":/quillmere/saveas.png")));
    auto* layout = new QVBoxLayout(contents_);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(label(tr("Content included after each Post:"), AM));
    layout->addWidget(AM, 1);
    layout->addWidget(Button20, 0, Qt::AlignRight);

    connect(AM, &QPlainTextEdit::textChanged, this, [this] { changed_ = true; });
    connect(Button20, &QPushButton::clicked, this, [this] { main_.TS0->bOkClick(); });
}

void AddOnPage::showPage()
{
    const int row = main_.currentProject();
    const auto f = row < 0 ? std::nullopt : accountFieldsAt(main_.state(), static_cast<std::size_t>(row));
    contents_->setVisible(f.has_value());
    main_.setShownProject(row);
    if (f)
        AM->setPlainText(toQt(f->sig));
    // This stays last: setPlainText emits textChanged, and the handler from the constructor sets
    // changed_, so clearing the mark before the fill would leave a freshly shown page looking
    // edited.
    main_.setAccountChanged(false);
}

std::string AddOnPage::text() const { return toBytes(AM->toPlainText()); }

}  // namespace qm::app
