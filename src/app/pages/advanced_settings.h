#pragma once

#include <QDialog>

#include "app/settings_binder.h"
#include "project/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::app {

class SpinEdit;

// "Advanced Settings" of the Program Settings page: the interfaces blogs are posted through,
// the Blogger client and its addresses, and how Add From URL crawls. Its controls are part of
// the page: they are filled with it, count as its edits and are saved by its Save Changes.
class AdvancedSettings : public QDialog {
    Q_OBJECT
public:
    explicit AdvancedSettings(QWidget* parent);

    QComboBox* wpApi;
    QCheckBox* neverTwice;
    QCheckBox* dropTracking;
    SpinEdit* requestLimit;
    QLineEdit *bClientId, *bClientSecret, *bAuthUrl, *bTokenUrl, *bApiBase;
    QCheckBox* hRobots;
    SpinEdit *hPages, *hDepth, *hTime, *hDelay;
    QPushButton* bOK;      // saves the Program Settings at once
    QPushButton* bCancel;  // puts the values back as they were

    void showSettings(const ProgramSettings& s);
    // Names where the settings are kept (the settings file, or the registry key).
    void setLocation(const QString& where);
    // The controls' values into `s`.
    void read(ProgramSettings& s) const;

signals:
    // The user changed a value.
    void edited();

private:
    SettingsBinder binder_;
    bool filling_ = false;
    QLabel* note_;
};

}  // namespace qm::app
