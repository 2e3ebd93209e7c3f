#include "app/tfget.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace qm::app {

TFGet::TFGet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFGet"));
    setWindowTitle(QStringLiteral("Getting URLs"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(368, 163);

    auto label = [this](const char* name, const QString& text, int x, int y, int w) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, y, w, 18);
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Getting URL:"), 8, 8, 352);
    Label2 = label("Label2", QString(), 8, 32, 352);
    Label2->setTextFormat(Qt::PlainText);
    Label3 = label("Label3", QStringLiteral("Links Found:"), 8, 56, 70);
    Label4 = label("Label4", QString(), 80, 56, 90);
    // A busy bar: the crawl has no known end, but the window must not look frozen.
    Busy = new QProgressBar(this);
    Busy->setObjectName(QStringLiteral("Busy"));
    Busy->setRange(0, 0);
    Busy->setTextVisible(false);
    Busy->setGeometry(176, 58, 184, 14);
    Label5 = label("Label5", QString(), 8, 80, 352);
    Label6 = label("Label6", QString(), 8, 100, 352);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(147, 124, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TFGet::Button1Click);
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
