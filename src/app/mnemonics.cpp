/*
 * Puts Alt keys into the texts of buttons, labels and tabs by inserting Qt's '&' marker, and reads
 * or strips such markers. Assigning turns the widgets into items with candidate letters, reserves
 * the letters of markers already there, matches the remaining items to free letters and writes the
 * marked texts back. The caller's set of taken letters links separate calls, so controls handled
 * later avoid the keys given earlier.
 */
#include "app/mnemonics.h"

#include <algorithm>

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace qm::app {

namespace {

// The position of the single '&' that marks a mnemonic, or -1.
qsizetype markerAt(const QString& text)
{
    // A '&' in last place has no letter after it and counts as no marker, so the loop stops one
    // short.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&'))
            return i;
        ++i;  // "&&" is a plain ampersand
    }
    return -1;
}

// The letters a text could take, best first: first letters of words, then the others.
QList<QChar> candidates(const QString& text)
{
    // Lower case makes the duplicate check blind to case: "Save As" gives s and a from the word
    // starts, then v and e.
    QList<QChar> out;
    for (const bool wordStarts : {true, false}) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i).toLower();
            const bool wordStart = i == 0 || !text.at(i - 1).isLetterOrNumber();
            if (text.at(i).isLetterOrNumber() && wordStart == wordStarts && !out.contains(c))
                out << c;
        }
    }
    return out;
}

QString markedAt(const QString& text, QChar key)
{
    QString plain = text;
    plain.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (key.isNull())
        return plain;
    // Searches in the same order as candidates(), so the marker lands where the letter earned its
    // rank: key a in "Save As" gives "Save &As", not "S&ave As".
    for (const bool wordStarts : {true, false})
        for (qsizetype i = 0; i < plain.size(); ++i) {
            const bool wordStart = i == 0 || !plain.at(i - 1).isLetterOrNumber();
            if (plain.at(i).toLower() == key && wordStart == wordStarts)
                return plain.left(i) + QLatin1Char('&') + plain.mid(i);
        }
    return plain;
}

// One text to give a key: a button, a caption, or one tab of a tab widget.
struct Item {
    QWidget* widget;
    int tab;  // -1: not a tab
    QString text;
    QList<QChar> choices;
};

QString textOf(const Item& item)
{
    if (auto* b = qobject_cast<QAbstractButton*>(item.widget))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(item.widget))
        return l->text();
    // What is neither button nor label is cast unchecked, so the widget lists may hold only the
    // three kinds that mnemonicTargets collects.
    return static_cast<QTabWidget*>(item.widget)->tabText(item.tab);
}

void setTextOf(const Item& item, const QString& text)
{
    if (auto* b = qobject_cast<QAbstractButton*>(item.widget))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(item.widget))
        l->setText(text);
    else
        static_cast<QTabWidget*>(item.widget)->setTabText(item.tab, text);
}

QList<Item> itemsOf(const QList<QWidget*>& widgets)
{
    QList<Item> out;
    for (QWidget* w : widgets) {
        if (!w)
            continue;
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                out.append({w, i, t->tabText(i), {}});
        else
            out.append({w, -1, QString(), {}});
    }
    for (Item& item : out) {
        item.text = textOf(item);
        item.choices = candidates(item.text);
    }
    return out;
}

// Kuhn's augmenting path: gives `i` a letter, moving earlier items to other letters of theirs
// when that frees one.
bool match(int i, const QList<Item>& items, QHash<QChar, int>& owner, QSet<QChar>& seen, const QSet<QChar>& taken)
{
    // With "Save" holding s, a call for "Set" finds s owned and recurses; "Save" skips s, now in
    // `seen`, and moves to a, so "Set" gets s. `seen` is what makes the recursion end, and it must
    // start empty for each top-level call.
    for (const QChar c : items.at(i).choices) {
        if (taken.contains(c) || seen.contains(c))
            continue;
        seen.insert(c);
        const auto it = owner.constFind(c);
        if (it == owner.constEnd() || match(it.value(), items, owner, seen, taken)) {
            // A previous owner was already entered under its new letter by the recursive call, so
            // overwriting this entry takes no key away from it.
            owner.insert(c, i);
            return true;
        }
    }
    return false;
}

}  // namespace

QHash<QChar, double> mnemonicDemand(const QList<QWidget*>& widgets)
{
    QHash<QChar, double> out;
    for (const Item& item : itemsOf(widgets))
        for (const QChar c : item.choices)
            out[c] += 1.0 / static_cast<double>(item.choices.size());
    return out;
}

QString withoutMnemonic(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after a '&' is copied unexamined, which turns "&&" into one '&'; a lone
        // '&' at the end stays.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

QChar mnemonicOf(const QString& text)
{
    const qsizetype at = markerAt(text);
    return at < 0 ? QChar() : text.at(at + 1).toLower();
}

QList<QWidget*> mnemonicTargets(QWidget* root)
{
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Qt gives its internal child widgets such names. Only the widget itself is skipped:
        // findChildren is recursive, so its descendants still come up.
        if (w->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w);
            b && !b->text().isEmpty() && b->parentWidget() && !qobject_cast<QTabBar*>(b->parentWidget()))
            out << w;
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
            out << w;
        else if (qobject_cast<QTabWidget*>(w))
            out << w;
    }
    return out;
}

void assignMnemonics(const QList<QWidget*>& widgets, QSet<QChar>& taken, const QHash<QChar, double>& demand)
{
    QList<Item> items = itemsOf(widgets);
    // Buttons and tabs choose first: a caption can do without a key (its field is a Tab away),
    // a button should not.
    std::stable_partition(items.begin(), items.end(),
                          [](const Item& item) { return !qobject_cast<QLabel*>(item.widget); });
    // Maps a letter to an index in `items`, so the list must keep its order from here on.
    QHash<QChar, int> owner;
    // This pass has to finish before any matching, so that a marker on a late caption also blocks
    // its letter for the buttons before it.
    for (int i = 0; i < items.size(); ++i) {
        Item& item = items[i];
        if (const qsizetype at = markerAt(item.text); at >= 0) {
            taken.insert(item.text.at(at + 1).toLower());
            item.choices.clear();
            continue;
        }
        // Letters other windows' controls need most go last.
        if (!demand.isEmpty())
            std::stable_sort(item.choices.begin(), item.choices.end(),
                             [&demand](QChar a, QChar b) { return demand.value(a) < demand.value(b); });
    }
    // An item that has a letter may be moved to another but never loses its key, so captions,
    // matched last, cannot push a button or tab out.
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).choices.isEmpty())
            continue;
        QSet<QChar> seen;
        match(i, items, owner, seen, taken);
    }
    QHash<int, QChar> keyOf;
    for (auto it = owner.constBegin(); it != owner.constEnd(); ++it)
        keyOf.insert(it.value(), it.key());
    for (int i = 0; i < items.size(); ++i) {
        const Item& item = items.at(i);
        if (markerAt(item.text) >= 0)
            continue;
        setTextOf(item, markedAt(item.text, keyOf.value(i)));
        if (keyOf.contains(i))
            taken.insert(keyOf.value(i));
    }
}

void assignMnemonics(QWidget* window)
{
    QSet<QChar> taken;
    assignMnemonics(mnemonicTargets(window), taken);
}

}  // namespace qm::app
