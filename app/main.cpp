// The program: the window Form1 on the one event thread, until it is closed.
#include <QApplication>
#include <QIcon>

#include "main_window.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);  // Qt's own options aside, the program reads no arguments
    QApplication::setApplicationName(QStringLiteral("Project1"));
    QApplication::setApplicationVersion(QStringLiteral("1.00"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvella/globe.png")));
    QApplication::setDesktopFileName(QStringLiteral(ORVELLA_APP_ID));  // its desktop entry

    orvella::ui::Form1 form;
    form.show();
    return QApplication::exec();
}
