#include "QBiPodMainTableView.h"

#include "media/TrackDragExport.h"
#include "viewers/ui/PersonalDataTableView.h"

#include <QDrag>

QBiPodMainTableView::QBiPodMainTableView(QWidget* parent) : QTableView(parent)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

void QBiPodMainTableView::setDragExport(TrackDragExport* dragExport, SelectedTracks selectedTracks,
                                        PromisedFilesDragData::RunUntil runUntil)
{
    m_dragExport = dragExport;
    m_selectedTracks = std::move(selectedTracks);
    m_runUntil = std::move(runUntil);
}

std::unique_ptr<QMimeData> QBiPodMainTableView::dragData()
{
    if (!m_dragExport || !m_selectedTracks)
        return nullptr;
    std::vector<iPodTrackPtr> tracks = m_selectedTracks();
    m_dragExport->setDraggedObjects(tracks);
    if (tracks.empty())
        return nullptr;
    TrackDragExport* dragExport = m_dragExport;
    // The drop's tracks travel with its data: a later drag cannot change them.
    return std::make_unique<PromisedFilesDragData>(
        [dragExport, tracks](std::function<void(QStringList)> done) {
            dragExport->copyFilesDragAndDrop(tracks, std::move(done));
        },
        m_runUntil);
}

void QBiPodMainTableView::startDrag(Qt::DropActions)
{
    std::unique_ptr<QMimeData> data = dragData();
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->setPixmap(PersonalDataTableView::dragImage(QStringLiteral("MusicCopyDandD"),
                                                     static_cast<int>(m_dragExport->draggedObjects().size())));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
