#include "app/pages/page.h"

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

}  // namespace qm::app
