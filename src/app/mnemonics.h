#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class QWidget;

namespace qm::app {

// Alt keys are given out when a window is built, from the texts as translated, so the source
// texts stay the program's exact texts and every language gets keys that do not clash.

// What a text with a mnemonic marker shows: "&Start" -> "Start", "A && B" -> "A & B".
QString withoutMnemonic(const QString& text);
// The letter of a text's mnemonic, in lower case; a null QChar when it has none.
QChar mnemonicOf(const QString& text);

// The controls under `root` that take an Alt key: buttons and check boxes with a text, the
// captions of fields (labels with a buddy) and the tabs of tab widgets.
QList<QWidget*> mnemonicTargets(QWidget* root);
// Gives each of `widgets` (a tab widget: each tab) an Alt key not in `taken`: the first free
// first letter of a word, else the first free letter or digit; a text that has one keeps it.
// Buttons and tabs come first, captions after them. The keys given are added to `taken`. A
// text with no free letter stays without one.
// With `demand`, letters that weigh more there are chosen last.
void assignMnemonics(const QList<QWidget*>& widgets, QSet<QChar>& taken, const QHash<QChar, double>& demand = {});
// How much the controls among `widgets` need each letter (1/n for each of a text's n letters).
QHash<QChar, double> mnemonicDemand(const QList<QWidget*>& widgets);
// The same for one window whose controls are all shown together.
void assignMnemonics(QWidget* window);

}  // namespace qm::app
