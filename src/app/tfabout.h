#pragma once

#include <QDialog>

class QPushButton;

namespace qm::app {

// The About box: logo, name and version, rights line, "Ok".
class TFAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFAbout(QWidget* mainWindow);
    QPushButton* okButton;
};

}  // namespace qm::app
