#pragma once

#include <QListView>

#include <utility>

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
    // The rows in sight, first and last, as far as the grid says: rows not
    // laid out yet count where they will be.
    std::pair<int, int> visibleRows() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<int> selectedRows() const;
    // Tells the handler which thumbnails to make first.
    void reportVisibleRows();

    QBCameraInterfaceHandler& m_handler;
};
