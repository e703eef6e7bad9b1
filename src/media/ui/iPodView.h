#pragma once

#include "media/ui/QBiPodMainTableView.h"
#include "uibase/iPodTrackObj.h"
#include "uibase/ui/PromisedFilesDragData.h"

#include <QWidget>

#include <array>
#include <vector>

class MediaLibraryHandler;
class QBiPodInterfaceHandler;
class QTreeView;
class QSortFilterProxyModel;
class QSplitter;
class QStringListModel;
class QToolButton;
class TrackDragExport;
class iPodTrackTableModel;

// The media view: the column browser of genres, artists and albums, and the
// track table whose double click plays a track. Its search is the main
// window's toolbar field.
class iPodView : public QWidget {
    Q_OBJECT
public:
    iPodView(MediaLibraryHandler& library, QBiPodInterfaceHandler& controller, QWidget* parent = nullptr);

    QTreeView* browserColumn(int column) const { return m_columns.at(column); }
    QBiPodMainTableView* trackTable() const { return m_table; }
    // Tracks dragged out of the table go through this export.
    void setDragExport(TrackDragExport* dragExport, PromisedFilesDragData::RunUntil runUntil);
    // The table's selected tracks, in table order.
    std::vector<iPodTrackPtr> selectedTracks() const;
    QToolButton* viewMenuButton() const { return m_viewButton; }

Q_SIGNALS:
    // The table's selected tracks, in table order.
    void selectedTracksChanged(std::vector<iPodTrackPtr> tracks);

private:
    QWidget* buildBrowser();
    void buildTable();
    void buildViewMenu();
    void showBrowser();
    void showBrowserVisibility();
    void showTracks();
    void showTrackColumns();
    void columnMoved(int logical, int from, int to);
    void openRow(const QModelIndex& index);
    void selectionChanged();

    MediaLibraryHandler& m_library;
    QBiPodInterfaceHandler& m_controller;
    QSplitter* m_mainSplit = nullptr;
    QSplitter* m_browserSplit = nullptr;
    std::array<QTreeView*, 3> m_columns{};
    std::array<QStringListModel*, 3> m_columnModels{};
    QBiPodMainTableView* m_table = nullptr;
    iPodTrackTableModel* m_model = nullptr;
    QSortFilterProxyModel* m_sorted = nullptr;
    QToolButton* m_viewButton = nullptr;
    bool m_updating = false;
};
