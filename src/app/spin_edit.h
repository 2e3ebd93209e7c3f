#pragma once

#include <QSpinBox>

namespace qm::app {

// A whole-number field between limits: text that is no number becomes the minimum, and a
// number outside the limits is brought to the nearest one when the field is left.
class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    SpinEdit(int minimum, int maximum, int start, QWidget* parent = nullptr);

    // The value the typed text stands for, by the rule above.
    int clampedText(const QString& text) const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    int valueFromText(const QString& text) const override;
};

}  // namespace qm::app
