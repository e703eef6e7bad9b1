#pragma once

#include <QWidget>

// The view that asks the user to connect a device.
class DetectionView : public QWidget {
    Q_OBJECT
public:
    explicit DetectionView(QWidget* parent = nullptr);

    // Fades the view in over one second.
    void fadeIn();
};
