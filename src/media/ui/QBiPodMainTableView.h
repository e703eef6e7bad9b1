#pragma once

#include "uibase/iPodTrackObj.h"
#include "uibase/ui/PromisedFilesDragData.h"

#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class TrackDragExport;

// The media view's track table. Tracks dragged out of it arrive in another
// application as the files the track drag export copies for it.
class QBiPodMainTableView : public QTableView {
    Q_OBJECT
public:
    // The selected tracks, in table order.
    using SelectedTracks = std::function<std::vector<iPodTrackPtr>()>;

    explicit QBiPodMainTableView(QWidget* parent = nullptr);

    void setDragExport(TrackDragExport* dragExport, SelectedTracks selectedTracks,
                       PromisedFilesDragData::RunUntil runUntil);
    // What a drag of the selected tracks carries; they become the export's
    // dragged tracks. None without a selection.
    std::unique_ptr<QMimeData> dragData();

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    TrackDragExport* m_dragExport = nullptr;
    SelectedTracks m_selectedTracks;
    PromisedFilesDragData::RunUntil m_runUntil;
};
