#include "app/tfmain.h"

namespace qm::app {

TFMain::TFMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TFMain"));
    setWindowTitle(QStringLiteral("Quillmere"));
    resize(640, 480);
}

}  // namespace qm::app
