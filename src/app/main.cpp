#include <QApplication>

#include "app/tfmain.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    qm::app::TFMain main;
    main.show();
    return QApplication::exec();
}
