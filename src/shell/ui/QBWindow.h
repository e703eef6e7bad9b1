#pragma once

#include <QMainWindow>

// The main window.
class QBWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit QBWindow(QWidget* parent = nullptr);
};
