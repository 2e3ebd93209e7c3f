#include "app/settings_binder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

#include "app/qtext.h"
#include "app/spin_edit.h"
#include "common/text.h"

namespace qm::app {

void SettingsBinder::bind(std::string_view key, SpinEdit* spin)
{
    const Setting& s = setting(key);
    const auto [least, most] = pageRange(s);
    spin->setRange(least, most);
    spin->setValue(defaultInt(s));
    bindings_.push_back({&s, spin});
}

void SettingsBinder::bind(std::string_view key, QCheckBox* box) { bindings_.push_back({&setting(key), box}); }

void SettingsBinder::bind(std::string_view key, QComboBox* box) { bindings_.push_back({&setting(key), box}); }

void SettingsBinder::bind(std::string_view key, QButtonGroup* group) { bindings_.push_back({&setting(key), group}); }

void SettingsBinder::bind(std::string_view key, QLineEdit* edit)
{
    const Setting& s = setting(key);
    if (s.blankIsDefault)
        edit->setPlaceholderText(toQt(defaultText(s)));
    bindings_.push_back({&s, edit});
}

void SettingsBinder::show(const ProgramSettings& settings) const
{
    for (const auto& [s, control] : bindings_) {
        if (auto* spin = qobject_cast<SpinEdit*>(control)) {
            spin->setValue(intValue(*s, settings));
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            box->setChecked(intValue(*s, settings) == 1);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            combo->setCurrentIndex(std::clamp(intValue(*s, settings), 0, combo->count() - 1));
        } else if (auto* group = qobject_cast<QButtonGroup*>(control)) {
            if (QAbstractButton* b = group->button(intValue(*s, settings)))
                b->setChecked(true);
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(isNumber(*s) ? QString::number(intValue(*s, settings)) : toQt(shownText(*s, settings)));
        }
    }
}

void SettingsBinder::read(ProgramSettings& settings) const
{
    for (const auto& [s, control] : bindings_) {
        if (auto* spin = qobject_cast<SpinEdit*>(control)) {
            spin->interpretText();
            setFromPage(s->key, settings, spin->value());
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            setFromPage(s->key, settings, box->isChecked() ? 1 : 0);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            setFromPage(s->key, settings, combo->currentIndex());
        } else if (auto* group = qobject_cast<QButtonGroup*>(control)) {
            setFromPage(s->key, settings, std::max(0, group->checkedId()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            const std::string text = toBytes(edit->text());
            if (isNumber(*s))
                setFromPage(s->key, settings, leadingInt32(text));
            else
                setFromPage(s->key, settings, text);
        }
    }
}

}  // namespace qm::app
