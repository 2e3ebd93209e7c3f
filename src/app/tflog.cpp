/*
 * Collects log lines in a plain text box, following the end only while the view already stands
 * there.
 */
#include "app/tflog.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace qm::app {

TFLog::TFLog(QWidget* mainWindow) : QWidget(mainWindow, Qt::Tool)
{
    setObjectName(QStringLiteral("TFLog"));
    setWindowTitle(tr("Log"));
    resize(782, 238);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Log = new QPlainTextEdit(this);
    Log->setObjectName(QStringLiteral("Log"));
    Log->setAccessibleName(tr("Log"));
    Log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Log->setFocusPolicy(Qt::ClickFocus);
    Log->setUndoRedoEnabled(false);  // the log only grows; an undo history would double it
    layout->addWidget(Log);
}

void TFLog::appendLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    QScrollBar* bar = Log->verticalScrollBar();
    // Read before the insert, which raises the maximum; a user who has scrolled up to read keeps
    // the place.
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(Log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // Without this test the first batch would leave an empty paragraph at the top of the log.
    if (!Log->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(lines.join(QChar::ParagraphSeparator));
    cursor.endEditBlock();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TFLog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        close();
    else
        QWidget::keyPressEvent(event);
}

void TFLog::showLog()
{
    // Centred once only, so later calls leave the window where the user moved it. At the initial
    // 782 x 238 the top left corner lies 391 left of the centre and 119 above it.
    if (!placed_ && parentWidget()) {
        const QRect main = parentWidget()->frameGeometry();
        move(main.center() - QPoint(width() / 2, height() / 2));
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
}

}  // namespace qm::app
