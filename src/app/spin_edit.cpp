/*
 * A spin box that lets unfinished or out-of-range text stand during typing, then settles it
 * through clampedText() for both fixup() and valueFromText().
 */
#include "app/spin_edit.h"

#include <algorithm>

namespace qm::app {

SpinEdit::SpinEdit(int minimum, int maximum, int start, QWidget* parent) : QSpinBox(parent)
{
    setRange(minimum, maximum);
    setValue(start);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setKeyboardTracking(false);
}

int SpinEdit::clampedText(const QString& text) const
{
    bool ok = false;
    // Parsing as 64 bits lets 5000000000 end at the maximum, where an int parse would fail and
    // give the minimum.
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return minimum();
    return static_cast<int>(std::clamp<qlonglong>(n, minimum(), maximum()));
}

QValidator::State SpinEdit::validate(QString& input, int&) const
{
    const QString t = input.trimmed();
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("+"))
        return QValidator::Intermediate;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    // Unparsable text is refused only beyond 18 characters; shorter text stays until fixup()
    // replaces it.
    if (!ok)
        return t.size() > 18 ? QValidator::Invalid : QValidator::Intermediate;
    return n >= minimum() && n <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

void SpinEdit::fixup(QString& input) const { input = QString::number(clampedText(input)); }

int SpinEdit::valueFromText(const QString& text) const { return clampedText(text); }

}  // namespace qm::app
