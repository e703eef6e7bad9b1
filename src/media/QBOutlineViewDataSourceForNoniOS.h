#pragma once

#include "browser/LeftPaneModel.h"
#include "browser/QBOutlineViewDataSourceProtocol.h"

class ICloudAppList;
class ICloudFolderOpener;
class MainWindowServices;
class MediaLibraryHandler;
class QBLogsManager;

namespace platform {
class Dispatcher;
}

// The left pane while a classic iPod's library is shown: "iPod" with the
// special playlists and, under "Playlists", the user's; "Photos" with "Photo
// Library"; "iCloud Apps" with this computer's iCloud app folders. Nothing
// until the library is fully loaded. Main thread.
class QBOutlineViewDataSourceForNoniOS : public LeftPaneModel, public QBOutlineViewDataSourceProtocol {
public:
    struct Services {
        OutlineView& view;
        MediaLibraryHandler& library;
        MainWindowServices& window;
        platform::Dispatcher& dispatcher;
        ICloudFolderOpener& iCloudOpener;
        QBLogsManager& logs;
        // May be null: the iCloud group then has no rows.
        ICloudAppList* iCloud = nullptr;
    };

    explicit QBOutlineViewDataSourceForNoniOS(Services services, QObject* parent = nullptr);

    LeftPaneModel& model() override { return *this; }
    void reloadData() override;
    // Looks from the second row on: the "iPod" group is never found.
    void expandItem(const QString& title) override;
    QModelIndex sectionItem(LeftPaneSection section) const override;
    bool isBookMark() const override { return false; }
    bool shouldSelectItem(const QModelIndex& item) override;
    void itemWillExpand(const QModelIndex&) override {}
    void itemWillCollapse(const QModelIndex&) override {}
    void selectionDidChange() override;

private:
    std::vector<LeftPaneRow> playlistRows() const;

    Services m_services;
};
