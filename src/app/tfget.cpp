#include "app/tfget.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/mnemonics.h"

namespace qm::app {

TFGet::TFGet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFGet"));
    setWindowTitle(tr("Getting URLs"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    Label1 = label("Label1", tr("Getting URL:"));
    Label2 = label("Label2", QString());
    Label2->setTextFormat(Qt::PlainText);
    // A long address must not widen the dialog; it is cut at the dialog's edge instead.
    Label2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label3 = label("Label3", tr("Links Found:"));
    Label4 = label("Label4", QString());
    Label4->setMinimumWidth(Label4->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    // A busy bar: the crawl has no known end, but the window must not look frozen.
    Busy = new QProgressBar(this);
    Busy->setObjectName(QStringLiteral("Busy"));
    Busy->setRange(0, 0);
    Busy->setTextVisible(false);
    Busy->setMaximumHeight(14);
    Label5 = label("Label5", QString());
    Label6 = label("Label6", QString());
    Button1 = new QPushButton(tr("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumWidth(75);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setVerticalSpacing(6);
    layout->addWidget(Label1, 0, 0, 1, 3);
    layout->addWidget(Label2, 1, 0, 1, 3);
    layout->addWidget(Label3, 2, 0);
    layout->addWidget(Label4, 2, 1);
    layout->addWidget(Busy, 2, 2);
    layout->setColumnStretch(2, 1);
    layout->addWidget(Label5, 3, 0, 1, 3);
    layout->addWidget(Label6, 4, 0, 1, 3);
    layout->addWidget(Button1, 5, 0, 1, 3, Qt::AlignHCenter);
    // 368 x 163 where the fonts fit it; larger fonts get what the layout needs.
    setFixedSize(QSize(368, 163).expandedTo(layout->totalSizeHint()));
    connect(Button1, &QPushButton::clicked, this, &TFGet::Button1Click);
    assignMnemonics(this);
}

int TFGet::run(std::function<void()> close)
{
    FormClose_ = std::move(close);
    if (parentWidget()) {
        const QRect main = parentWidget()->frameGeometry();
        move(main.center() - QPoint(width() / 2, height() / 2));
    }
    return exec();
}

void TFGet::Button1Click() { close(); }

void TFGet::done(int result)
{
    // The close steps run once per run, whichever way the dialog is closed.
    if (auto close = std::exchange(FormClose_, nullptr))
        close();
    QDialog::done(result);
}

}  // namespace qm::app
