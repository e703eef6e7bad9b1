/*
 * Builds the left pane's tree from the library and turns a selection in it into an action.
 * reloadData() makes three groups whose rows carry their playlist or iCloud app as payload, and
 * selectionDidChange() reads that payload back to show the playlist or open the folder.
 * shouldSelectItem() runs on a candidate row and keeps headings from being selected. The order of
 * the groups matters, because other methods count rows from the top.
 */
#include "QBOutlineViewDataSourceForNoniOS.h"

#include "MediaLibraryHandler.h"
#include "ipoddb/iPodMediaKind.h"

#include "browser/ICloudFolderOpener.h"
#include "browser/LeftPaneRows.h"
#include "platform/Dispatcher.h"
#include "platform/Exception.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBLogsManager.h"

namespace {

const QString kIPod = QStringLiteral("iPod");
const QString kPhotos = QStringLiteral("Photos");
const QString kICloudApps = QStringLiteral("iCloud Apps");
// Also compared with playlist names to find the row that holds the user's playlists, so it must
// match the library's text exactly.
const QString kPlaylists = QStringLiteral("Playlists");

// Level 0 marks a heading; playlists and other entries sit at levels 1 and 2.
LeftPaneRow groupRow(LeftPaneSection section, const QString& title, const char* image)
{
    LeftPaneRow row;
    row.cell = QBOutlineViewCell(section, 0, title);
    row.imageName = QString::fromLatin1(image);
    row.group = true;
    row.expandable = true;
    return row;
}

// Picks the icon by place in the tree: level 2 is a user's playlist, smart when its type is 1, and
// level 1 takes the icon of its media kind. A level 1 entry without a playlist object gets no
// icon, except the Playlists row, which is recognised by name first.
LeftPaneRow playlistRow(const PanePlaylist& playlist, int level)
{
    LeftPaneRow row;
    row.cell = QBOutlineViewCell(LeftPaneSection::MusicAndVideo, level, playlist.playlistName, playlist);
    if (level == 2)
        row.imageName = playlist.playListType == 1 ? QStringLiteral("ipod-smart-playlist_icon16")
                                                   : QStringLiteral("ipod-user-playlist_icon16");
    else if (playlist.playlistName == kPlaylists)
        row.imageName = QStringLiteral("ipod-playlists_icon16");
    else if (playlist.playlist)
        row.imageName = QString::fromLatin1(mediaTypeImageName(playlist.playlist->playListKind));
    return row;
}

} // namespace

QBOutlineViewDataSourceForNoniOS::QBOutlineViewDataSourceForNoniOS(Services services, QObject* parent)
    : LeftPaneModel(parent), m_services(std::move(services))
{
}

// The user's playlists become children of the special entry named Playlists; if the library lists
// no such entry, they do not appear.
std::vector<LeftPaneRow> QBOutlineViewDataSourceForNoniOS::playlistRows() const
{
    std::vector<LeftPaneRow> rows;
    for (const PanePlaylist& playlist : m_services.library.specialPlaylistsArray()) {
        LeftPaneRow row = playlistRow(playlist, 1);
        if (playlist.playlistName == kPlaylists) {
            row.expandable = true;
            for (const PanePlaylist& own : m_services.library.playlistsArray())
                row.children.push_back(playlistRow(own, 2));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void QBOutlineViewDataSourceForNoniOS::reloadData()
{
    std::vector<LeftPaneRow> rows;
    // While the library is still loading an empty list is set, which also clears rows from before.
    if (m_services.library.iPodFullyLoaded()) {
        LeftPaneRow iPod = groupRow(LeftPaneSection::MusicAndVideo, kIPod, "iPod");
        iPod.children = playlistRows();
        LeftPaneRow photos = groupRow(LeftPaneSection::Photos, kPhotos, "Photos");
        LeftPaneRow library;
        library.cell = QBOutlineViewCell(LeftPaneSection::Photos, 1, QStringLiteral("Photo Library"));
        library.imageName = QStringLiteral("Photos");
        photos.children.push_back(std::move(library));
        LeftPaneRow iCloud = groupRow(LeftPaneSection::ICloudApps, kICloudApps, "iCloud");
        iCloud.children = LeftPaneRows::iCloudRows(m_services.iCloud);
        // The iPod group has to come first: expandItem() skips row 0, and the Photos fallback in
        // selectionDidChange() takes visible row 1 as the first playlist.
        rows.push_back(std::move(iPod));
        rows.push_back(std::move(photos));
        rows.push_back(std::move(iCloud));
    }
    setRows(std::move(rows));
}

void QBOutlineViewDataSourceForNoniOS::expandItem(const QString& title)
{
    // Only top-level rows are searched, so with all groups present this finds Photos at 1 and
    // iCloud Apps at 2, but no playlist.
    for (int row = 1; row < rowCount(); ++row) {
        const QModelIndex item = index(row, 0);
        if (const QBOutlineViewCell* found = cell(item); found && found->title == title) {
            m_services.view.expandItem(item);
            return;
        }
    }
}

QModelIndex QBOutlineViewDataSourceForNoniOS::sectionItem(LeftPaneSection section) const
{
    // The qualified name is needed; a plain call would come back to this override without end.
    return LeftPaneModel::sectionItem(section);
}

bool QBOutlineViewDataSourceForNoniOS::shouldSelectItem(const QModelIndex& item)
{
    const QBOutlineViewCell* row = cell(item);
    if (!row)
        return false;
    if (row->isSectionRow()) {
        // A group opens and hands the selection to its first row.
        m_services.view.expandItem(item);
        // An empty group, such as iCloud Apps without an app list, just opens and leaves the
        // selection where it was.
        if (rowCount(item) > 0)
            m_services.view.selectItem(index(0, 0, item));
        return false;
    }
    // The level is tested as well, so a user's own playlist called Playlists, at level 2, can
    // still be selected.
    return !(row->level == 1 && row->title == kPlaylists);
}

void QBOutlineViewDataSourceForNoniOS::selectionDidChange()
{
    try {
        // The search is dropped before the row is looked at, so a new selection does not start out
        // filtered by the old text. This happens even when nothing ends up selected.
        m_services.library.searchForString(QString());
        m_services.library.clearSearchField();
        const QBOutlineViewCell* row = cell(m_services.view.selectedItem());
        if (!row || row->isSectionRow())
            return;
        if (row->section == LeftPaneSection::MusicAndVideo) {
            if (m_services.library.showiPodView()) {
                MainWindowServices& window = m_services.window;
                // The view switch is posted rather than made inside the selection change. The
                // lambda holds the window and not this object, so it does not depend on the data
                // source.
                m_services.dispatcher.post([&window] { window.showView(QBView::IPod); });
            }
            if (const PanePlaylist* playlist = row->payload<PanePlaylist>())
                m_services.library.setSelectedPlaylistContent(*playlist);
        } else if (row->section == LeftPaneSection::ICloudApps) {
            if (const QBiCloudApp* app = row->payload<QBiCloudApp>()) {
                // A copy of the path, so the call does not depend on the row staying in the model.
                const QString folder = app->documentFolderPath;
                m_services.iCloudOpener.openFinderWindowWithPath(folder);
            }
        } else if (row->section == LeftPaneSection::Photos) {
            // No photo application to offer here: back to the first playlist.
            m_services.view.selectItem(m_services.view.itemAtRow(1));
        }
    } catch (...) {
        m_services.logs.insertQuenbarLogWithTitle(QStringLiteral("Error in outlineViewSelectionDidChange"),
                                                  platform::Exception::fromCurrent(std::current_exception()));
    }
}
