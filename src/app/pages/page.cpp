/*
 * Gives a page its frame: a contents widget and a hint that takes its place. A caller only hides
 * or shows contents_; the event filter turns that into the opposite state of hint_. The helpers
 * parent their controls to contents_, so these vanish with it.
 */
#include "app/pages/page.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::app {

Page::Page(TFMain& main, const char* name) : main_(main)
{
    const QString id = QString::fromLatin1(name);
    setObjectName(id);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    contents_ = new QWidget(this);
    contents_->setObjectName(id + QStringLiteral("Contents"));
    outer->addWidget(contents_);
    hint_ = new QLabel(tr("No project is selected.\n\nChoose File > New to start a project or File > Load to open "
                          "one;\nthe projects you have open are listed under Loaded Projects."),
                       this);
    hint_->setObjectName(QStringLiteral("EmptyHint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->hide();
    outer->addWidget(hint_);
    contents_->installEventFilter(this);
}

// The ToParent events follow an explicit show or hide of contents_ itself, so turning to another
// tab does not bring up the hint. The event is passed on, leaving contents_ to handle it.
bool Page::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == contents_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        hint_->setVisible(event->type() == QEvent::HideToParent);
    return QWidget::eventFilter(watched, event);
}

QPushButton* Page::button(const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, contents_);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* Page::edit(const char* name)
{
    auto* e = new QLineEdit(contents_);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QLabel* Page::label(const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text, contents_);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

void Page::setFocusOrder(std::initializer_list<QWidget*> widgets)
{
    // Links neighbours in order: {A, B, C} gives A to B, then B to C. With fewer than two widgets
    // nothing changes.
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

}  // namespace qm::app
