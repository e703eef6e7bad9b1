#include "QBWindow.h"

QBWindow::QBWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quenbar"));
    resize(1000, 640);
}
