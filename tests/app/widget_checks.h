#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QStringList>
#include <QWidget>
#include <algorithm>

namespace qm::test {

// Text that does not fit its control: each visible label, button and field at least as large
// as the least it needs, a wrapped label as tall as its lines.
inline QStringList clipped(QWidget* root)
{
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->objectName().startsWith(QStringLiteral("qt_")) || !w->isVisibleTo(root) ||
            !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
              qobject_cast<QStatusBar*>(w)))
            continue;
        if (qobject_cast<QLabel*>(w) && static_cast<QLabel*>(w)->pixmap().isNull() == false)
            continue;
        QSize need = w->minimumSizeHint();
        // A wrapped label needs its lines' full height at the width it has.
        if (auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap() && !l->text().isEmpty())
            need.setHeight(std::max(need.height(), l->heightForWidth(l->width())));
        const QRect inside = QRect(w->mapTo(root, QPoint(0, 0)), w->size());
        if (w->width() < need.width() || w->height() < need.height() || !root->rect().contains(inside))
            out << QStringLiteral("%1 (%2) %3x%4 < %5x%6")
                       .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                       .arg(w->width())
                       .arg(w->height())
                       .arg(need.width())
                       .arg(need.height());
    }
    return out;
}

// Fonts as a screen of `dpi` dots per inch draws them (the offscreen screen keeps 96).
inline void useDpi(int dpi)
{
    static const QFont base = QApplication::font();
    QFont f = base;
    f.setPixelSize(qRound(base.pointSizeF() * dpi / 72.0));
    QApplication::setFont(f);
}

}  // namespace qm::test
