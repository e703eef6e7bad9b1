#pragma once

#include <QListView>

class QBCameraInterfaceHandler;

// The photo view: the camera roll's thumbnails in a grid, several selectable;
// a double click or the space bar on selected photos opens them; dragged out,
// they go to other applications as files.
class QBIKCameraDeviceView : public QListView {
    Q_OBJECT
public:
    QBIKCameraDeviceView(QBCameraInterfaceHandler& handler, QWidget* parent = nullptr);

    // Opens the selected photos (the window's space bar comes here too).
    void openSelected();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QList<int> selectedRows() const;

    QBCameraInterfaceHandler& m_handler;
};
