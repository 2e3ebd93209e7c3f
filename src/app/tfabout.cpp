/*
 * Builds a small fixed-size dialog with a logo beside two text labels and a default button below
 * that accepts it. All the work is in the constructor: the widgets are made, placed in nested
 * layouts and given mnemonics, and only then is the size taken from the finished layout.
 */
#include "app/tfabout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mnemonics.h"

namespace qm::app {

TFAbout::TFAbout(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TFAbout"));
    setWindowTitle(QStringLiteral("Quillmere"));

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setPixmap(QPixmap(QStringLiteral(":/quillmere/logo.png")));
    // The label keeps this size whatever the picture's own size, and the picture is scaled to fill
    // it.
    logo->setFixedSize(96, 96);
    logo->setScaledContents(true);

    auto* name = new QLabel(tr("<b>Quillmere</b> version 2.0"), this);
    name->setObjectName(QStringLiteral("Label1"));
    auto* rights = new QLabel(tr("Copyright © the Quillmere authors.\nAll rights reserved."), this);
    rights->setObjectName(QStringLiteral("Label2"));
    rights->setWordWrap(true);

    okButton = new QPushButton(tr("Ok"), this);
    okButton->setObjectName(QStringLiteral("Button1"));
    okButton->setDefault(true);
    okButton->setMinimumWidth(75);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    // Created without a parent; addLayout() below hands it on, so the dialog's layout ends up
    // owning it.
    auto* texts = new QVBoxLayout;
    // This stretch and the one after the last label share the spare height, which centres the
    // texts vertically.
    texts->addStretch();
    texts->addWidget(name);
    texts->addSpacing(8);
    texts->addWidget(rights);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(logo, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(okButton, 0, Qt::AlignHCenter);
    assignMnemonics(this);
    // 314 x 183 where the texts fit it; longer texts or larger fonts get what the layout needs,
    // the wrapped lines their full height at that width.
    const int width = std::max(314, layout->totalMinimumSize().width());
    // The rights label wraps, so the height depends on the width chosen first: if the layout needs
    // 360, the height is measured at 360, not 314.
    setFixedSize(width, std::max(183, layout->totalHeightForWidth(width)));
}

}  // namespace qm::app
