#include "app/tfget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <climits>

#include "app/mnemonics.h"

namespace qm::app {

namespace {

// Draws a text too long for it with an ellipsis in the middle, so both ends of an address stay
// readable; text() keeps the whole of it.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect room = contentsRect();
        style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()), foregroundRole());
    }
};

}  // namespace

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
    Label2 = new ElidingLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    // A long address must not widen the dialog; it is shortened in the middle instead.
    Label2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label3 = label("Label3", tr("Links Found:"));
    Label4 = label("Label4", QString());
    Label4->setMinimumWidth(Label4->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    // A busy bar until the crawl has counted its first pages, then pages fetched of those found.
    Busy = new QProgressBar(this);
    Busy->setObjectName(QStringLiteral("Busy"));
    Busy->setRange(0, 0);
    Busy->setTextVisible(false);
    Busy->setAccessibleName(tr("Progress"));
    Busy->setMaximumHeight(14);
    Label5 = label("Label5", QString());
    // The limits line wraps rather than being cut, in every language and font size.
    Label5->setWordWrap(true);
    Label6 = label("Label6", QString());
    Label6->setWordWrap(true);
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
    fitTexts();
    connect(Button1, &QPushButton::clicked, this, &TFGet::Button1Click);
    assignMnemonics(this);
}

void TFGet::fitTexts()
{
    // 368 x 163 where the fonts fit it; larger fonts and longer texts get what the layout needs.
    QLayout* l = layout();
    const int width = std::max(368, l->totalMinimumSize().width());
    const int height = std::max({163, l->totalSizeHint().height(), l->totalHeightForWidth(width)});
    setFixedSize(width, height);
}

void TFGet::startRun(const QString& address)
{
    Label2->setText(address);
    Label4->setText(QStringLiteral("0"));
    Label5->clear();
    Label6->clear();
    Busy->setRange(0, 0);
}

void TFGet::showLimits(const HarvestSettings& settings)
{
    Label5->setText(tr("At most %n page(s)", nullptr, settings.maxPages) +
                    tr(", %n link(s) deep", nullptr, settings.maxDepth) +
                    tr(", %1 s; %2 ms between requests").arg(settings.maxTime).arg(settings.delay) +
                    (settings.robots ? tr("; robots.txt obeyed") : tr("; robots.txt ignored")));
    fitTexts();
}

void TFGet::showProgress(std::size_t page, std::size_t collected)
{
    if (collected == 0)
        return;
    Busy->setRange(0, static_cast<int>(std::min<std::size_t>(collected, INT_MAX)));
    // The page being fetched is not done yet.
    Busy->setValue(static_cast<int>(std::min(page, collected)) - 1);
}

void TFGet::showExcluded(std::size_t pages)
{
    Label6->setText(
        tr("robots.txt kept %n page(s) out", nullptr, static_cast<int>(std::min<std::size_t>(pages, INT_MAX))));
}

int TFGet::run(std::function<void()> close)
{
    FormClose_ = std::move(close);
    fitTexts();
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
