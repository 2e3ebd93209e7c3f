#pragma once

#include <string_view>
#include <vector>

#include "project/settings.h"
#include "project/settings_table.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QObject;

namespace qm::app {

class SpinEdit;

// The controls of a settings window, each bound to a setting by its stored name: the binder fills
// them from the settings and puts their values back, within the settings table's page rules. A
// spin field takes its limits and start value from the table, a blank-means-built-in text field
// shows the built-in value as its hint.
class SettingsBinder {
public:
    void bind(std::string_view key, SpinEdit* spin);
    void bind(std::string_view key, QCheckBox* box);       // ticked: 1
    void bind(std::string_view key, QComboBox* box);       // its items in the order of the stored numbers
    void bind(std::string_view key, QButtonGroup* group);  // a button's id is its stored number
    void bind(std::string_view key, QLineEdit* edit);      // a number: its leading digits count

    // The controls from `settings`.
    void show(const ProgramSettings& settings) const;
    // The controls' values into `settings` (a spin field being typed in counts as left).
    void read(ProgramSettings& settings) const;

private:
    struct Binding {
        const Setting* setting;
        QObject* control;
    };
    std::vector<Binding> bindings_;
};

}  // namespace qm::app
