#pragma once

#include <QMainWindow>

namespace qm::app {

// The main window.
class TFMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMain(QWidget* parent = nullptr);
};

}  // namespace qm::app
