#pragma once

#include "app/pages/page.h"
#include "app/settings_binder.h"
#include "project/settings.h"

class QButtonGroup;
class QCheckBox;
class QListWidget;
class QRadioButton;

namespace qm::app {

class AdvancedSettings;
class SpinEdit;

// "Program Settings": the settings of the whole program, with the ping list.
class SettingsPage : public Page {
    Q_OBJECT
public:
    explicit SettingsPage(TFMain& main);

    SpinEdit *bCount, *bCount2, *bWait, *bWait2, *pwait;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3;
    QButtonGroup* PostContent;
    QCheckBox* strip;
    QLineEdit* PU;
    QPushButton* Add;
    QListWidget* LB;
    QPushButton *Button19, *Button17;  // "Edit", "Delete"
    QLineEdit *pServ, *pPort;
    QPushButton* Button2;    // "Save Changes"
    QPushButton* bAdvanced;  // opens FAdvanced
    // The page's further settings, in a window of their own.
    AdvancedSettings* FAdvanced;

    // TS1Show: the controls from the settings in effect; unsaved edits are dropped.
    void showPage() override;
    void bCountChange();
    void AddClick();
    void Button17Click();
    void Button19Click();
    void Button2Click();
    // Save Changes; false when the settings could not be stored.
    bool save();
    void bAdvancedClick();

    // `current` with the values the controls hold put in (spin fields clamped first).
    ProgramSettings edited(ProgramSettings current);

private:
    std::vector<std::string> pingLines() const;
    // The worker pings the list as the page shows it, unsaved edits included.
    void syncPingList();
    SettingsBinder binder_;
};

}  // namespace qm::app
