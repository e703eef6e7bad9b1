#include "QBOutlineViewDataSourceForiOS.h"

#include "ColumnBrowser.h"
#include "DeviceItemsMimeData.h"
#include "ICloudFolderOpener.h"
#include "LeftPaneRows.h"
#include "MainWindowRefresh.h"
#include "MediaLibraryPane.h"
#include "PhotosImport.h"
#include "device/model/QBPartition.h"
#include "uibase/ActionFailureReporter.h"

#include "device/model/ItemPaths.h"
#include "platform/Dispatcher.h"
#include "platform/Exception.h"
#include "platform/UserDefaults.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBAlertManager.h"
#include "uibase/iPodHandler.h"

#include <QFileInfo>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace {
std::atomic<QBOutlineViewDataSourceForiOS*> g_shared{nullptr};

const QString kUSBKey = QStringLiteral("USB Key");
const QString kPlaylists = QStringLiteral("Playlists");
const QString kCameraRoll = QStringLiteral("Camera Roll");
const QString kNodalixBundle = QStringLiteral("com.Sorvide.Nodalix");
const QString kFolderImage = QStringLiteral("FolderForOutline");
constexpr int kRefreshAfterCancelMs = 1000;

using ImageTable = std::initializer_list<std::pair<const char*, const char*>>;

const ImageTable kFileSystemImages = {
    {"Media", "FolderForOutline"}, {"Root", "FolderForOutline"}, {"Camera Roll", "FolderForOutline"}};
const ImageTable kDataImages = {{"Messages", "SMSIcon"},     {"Call History", "CallHistory"},
                                {"Contacts", "AddressBook"}, {"Voice Memos", "VoiceMemoIcon"},
                                {"Notes", "NotesIcon"},      {"Voicemail", "VoiceMailIcon"}};
const ImageTable kPlaylistImages = {{"Music", "ipod-music_icon16"},       {"Movies", "ipod-movies_icon16"},
                                    {"TV Shows", "ipod-tv-shows_icon16"}, {"Podcasts", "ipod-podcasts_icon16"},
                                    {"iTunes U", "ipod-itunes-u_icon16"}, {"Playlists", "ipod-playlists_icon16"},
                                    {"Audio Books", "books_icon16"}};
const ImageTable kPhotosImages = {{"Camera Roll", "CameraRoll"}, {"Photo Library", "Photos"}};

QString imageFor(ImageTable table, const QString& title, const QString& otherwise = {})
{
    for (const auto& [rowTitle, image] : table) {
        if (title == QLatin1String(rowTitle))
            return QString::fromLatin1(image);
    }
    return otherwise;
}

LeftPaneRow childRow(LeftPaneSection section, const QString& title, ImageTable images)
{
    LeftPaneRow row;
    row.cell = QBOutlineViewCell(section, 1, title);
    row.imageName = imageFor(images, title);
    return row;
}
} // namespace

QBOutlineViewDataSourceForiOS::QBOutlineViewDataSourceForiOS(Services services, QObject* parent)
    : LeftPaneModel(parent), m_services(std::move(services))
{
    m_bookmarks.load(m_services.defaults.objectForKey(QBBookmarkStore::kDefaultsKey));
    QBOutlineViewDataSourceForiOS* expected = nullptr;
    g_shared.compare_exchange_strong(expected, this);
}

QBOutlineViewDataSourceForiOS::~QBOutlineViewDataSourceForiOS()
{
    QBOutlineViewDataSourceForiOS* self = this;
    g_shared.compare_exchange_strong(self, nullptr);
}

QBOutlineViewDataSourceForiOS& QBOutlineViewDataSourceForiOS::sharedInstance()
{
    QBOutlineViewDataSourceForiOS* pane = g_shared.load();
    if (!pane)
        throw std::logic_error("no left pane for iOS devices");
    return *pane;
}

// Rows.

void QBOutlineViewDataSourceForiOS::reloadData()
{
    std::vector<LeftPaneRow> rows;
    for (const QString& title : m_services.device.parentContentArray()) {
        LeftPaneRow row = LeftPaneRows::sectionRow(title);
        const bool header = title != kUSBKey;
        row.group = header;
        row.expandable = header;
        row.children = sectionChildren(row.cell.section);
        rows.push_back(std::move(row));
    }
    setRows(std::move(rows));
}

void QBOutlineViewDataSourceForiOS::reloadSection(LeftPaneSection section)
{
    const QModelIndex item = LeftPaneModel::sectionItem(section);
    if (item.isValid())
        setChildren(item, sectionChildren(section));
}

std::vector<LeftPaneRow> QBOutlineViewDataSourceForiOS::sectionChildren(LeftPaneSection section) const
{
    std::vector<LeftPaneRow> rows;
    switch (section) {
    case LeftPaneSection::FileSystem:
        for (const QString& title : m_services.device.foldersArray())
            rows.push_back(childRow(section, title, kFileSystemImages));
        break;
    case LeftPaneSection::Data:
        for (const QString& title : m_services.device.contentsArray())
            rows.push_back(childRow(section, title, kDataImages));
        break;
    case LeftPaneSection::Photos:
        for (const QString& title : {kCameraRoll, QStringLiteral("Photo Library")})
            rows.push_back(childRow(section, title, kPhotosImages));
        break;
    case LeftPaneSection::Apps: return appRows();
    case LeftPaneSection::Shortcuts: return shortcutRows();
    case LeftPaneSection::MusicAndVideo: return mediaRows();
    case LeftPaneSection::ICloudApps: return LeftPaneRows::iCloudRows(m_services.iCloud);
    case LeftPaneSection::USBKey:
    case LeftPaneSection::Other: break;
    }
    return rows;
}

std::vector<LeftPaneRow> QBOutlineViewDataSourceForiOS::appRows() const
{
    const QMap<QString, QString> apps = m_services.device.appsDic();
    std::vector<QString> names(apps.keyBegin(), apps.keyEnd());
    LeftPaneRows::sortByTitle(names);
    std::vector<LeftPaneRow> rows;
    for (const QString& name : names) {
        const QString bundle = apps.value(name);
        LeftPaneRow row;
        row.cell = QBOutlineViewCell(LeftPaneSection::Apps, 1, name, AppRowPayload{bundle});
        row.image = m_services.device.iconForApp(bundle);
        if (row.image.isNull())
            row.imageName = bundle == kNodalixBundle ? QStringLiteral("nodalix_icon16") : kFolderImage;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<LeftPaneRow> QBOutlineViewDataSourceForiOS::shortcutRows() const
{
    std::vector<LeftPaneRow> rows;
    for (const QBBookmark& bookmark : m_bookmarks.bookMarksArray()) {
        LeftPaneRow row;
        row.cell = QBOutlineViewCell(LeftPaneSection::Shortcuts, 1, bookmark.theTitle, bookmark.key());
        row.fileType = bookmark.isDirectoryBook ? QString() : QFileInfo(bookmark.thePath).suffix();
        if (row.fileType.isEmpty())
            row.imageName = bookmark.isDirectoryBook ? kFolderImage : QStringLiteral("File");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<LeftPaneRow> QBOutlineViewDataSourceForiOS::mediaRows() const
{
    std::vector<LeftPaneRow> rows;
    MediaLibraryPane* media = m_services.media;
    if (!media || !iPodHandler::sharedInstance().iPodFullyLoaded())
        return rows;
    for (const PanePlaylist& playlist : media->specialPlaylistsArray()) {
        LeftPaneRow row;
        row.cell = QBOutlineViewCell(LeftPaneSection::MusicAndVideo, 1, playlist.playlistName, playlist);
        row.imageName = imageFor(kPlaylistImages, playlist.playlistName, QStringLiteral("ipod-smart-playlist_icon16"));
        if (playlist.playlistName == kPlaylists) {
            row.expandable = true;
            for (const PanePlaylist& own : media->playlistsArray()) {
                LeftPaneRow child;
                child.cell = QBOutlineViewCell(LeftPaneSection::MusicAndVideo, 2, own.playlistName, own);
                child.imageName = own.playListType == 1 ? QStringLiteral("ipod-smart-playlist_icon16")
                                                        : QStringLiteral("ipod-user-playlist_icon16");
                row.children.push_back(std::move(child));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void QBOutlineViewDataSourceForiOS::expandItem(const QString& title)
{
    const QModelIndex item = topLevelItem(title);
    if (item.isValid())
        m_services.view.expandItem(item);
}

// What the view asks.

bool QBOutlineViewDataSourceForiOS::shouldSelectItem(const QModelIndex& item)
{
    const QBOutlineViewCell* cell = this->cell(item);
    if (!cell)
        return false;
    if (cell->isSectionRow() && cell->title != kUSBKey) {
        // A section header opens and hands the selection to its first row.
        m_services.view.expandItem(item);
        if (rowCount(item) > 0)
            m_services.view.selectItem(index(0, 0, item));
        return false;
    }
    return cell->title != kPlaylists;
}

void QBOutlineViewDataSourceForiOS::itemWillExpand(const QModelIndex& item)
{
    const QBOutlineViewCell* cell = this->cell(item);
    if (!cell || !cell->isSectionRow())
        return;
    if (cell->section == LeftPaneSection::MusicAndVideo) {
        // The library is read when its section is first opened, not at connection.
        iPodHandler& library = iPodHandler::sharedInstance();
        if (!library.iPodFullyLoaded())
            library.detectiPod();
    } else if (cell->section == LeftPaneSection::Photos && m_services.photos) {
        m_services.photos->loadPhotos();
        MainWindowServices& window = m_services.window;
        m_services.dispatcher.post([&window] { window.showView(QBView::Camera); });
    }
}

void QBOutlineViewDataSourceForiOS::itemWillCollapse(const QModelIndex& item)
{
    const QBOutlineViewCell* cell = this->cell(item);
    if (!cell)
        return;
    OutlineView& view = m_services.view;
    if (cell->isChildOf(LeftPaneSection::MusicAndVideo) && cell->title == kPlaylists) {
        view.selectItem(index(0, 0, parent(item)));
        return;
    }
    const QModelIndex selected = view.selectedItem();
    if (selected.isValid() && (selected.parent() == item || selected.parent().parent() == item))
        view.selectItem(view.itemAtRow(0));
}

// The selection dispatcher.

void QBOutlineViewDataSourceForiOS::selectionDidChange()
{
    try {
        iPodHandler::sharedInstance().searchForString(QString());
        if (m_services.media)
            m_services.media->clearSearchField();
        if (m_forCancel || !m_services.device.isDeviceConnected())
            return;
        const QModelIndex selected = m_services.view.selectedItem();
        const QBOutlineViewCell* cell = this->cell(selected);
        if (!cell)
            return;
        // A copy: opening a place may rebuild the rows.
        dispatch(QBOutlineViewCell(*cell), selected);
    } catch (...) {
        m_services.failures.report(QStringLiteral("Left Pane Selection Error"),
                                   QStringLiteral("outlineViewSelectionDidChange"), std::current_exception());
    }
}

void QBOutlineViewDataSourceForiOS::dispatch(const QBOutlineViewCell& cell, const QModelIndex& item)
{
    switch (cell.section) {
    case LeftPaneSection::ICloudApps:
        if (const QBiCloudApp* app = cell.payload<QBiCloudApp>()) {
            m_services.iCloudOpener.openFinderWindowWithPath(app->documentFolderPath);
            return;
        }
        break;
    case LeftPaneSection::MusicAndVideo:
        if (!cell.isSectionRow()) {
            showPlaylist(cell);
            return;
        }
        break;
    case LeftPaneSection::Photos:
        if (cell.isChildOf(LeftPaneSection::Photos) && cell.title == kCameraRoll) {
            showCameraRoll(cell);
            return;
        }
        break;
    case LeftPaneSection::Shortcuts:
        if (const QBBookmark::Key* key = cell.payload<QBBookmark::Key>()) {
            openShortcut(cell, *key);
            return;
        }
        break;
    default: break;
    }
    openPlace(cell, item);
}

void QBOutlineViewDataSourceForiOS::openPlace(const QBOutlineViewCell& cell, const QModelIndex& item)
{
    m_isBookMark = false;
    recordSelection(cell);
    m_services.device.connectToProperPartition(placeOf(cell, item), [pane = QPointer(this), cell] {
        // A refused row leaves the browser as it was, on the place shown.
        if (pane && pane->recordPlace(cell))
            pane->m_services.browser.loadColumnZero();
    });
}

void QBOutlineViewDataSourceForiOS::showPlaylist(const QBOutlineViewCell& cell)
{
    if (iPodHandler::sharedInstance().showiPodView()) {
        MainWindowServices& window = m_services.window;
        m_services.dispatcher.post([&window] { window.showView(QBView::IPod); });
    }
    if (const PanePlaylist* playlist = cell.payload<PanePlaylist>(); playlist && m_services.media)
        m_services.media->setSelectedPlaylistContent(*playlist);
    m_services.device.setRootPartition(QBPartitionMediaLibrary);
    if (m_services.savePathToPrefs)
        m_services.savePathToPrefs();
    recordSelection(cell);
    recordPlace(cell);
}

void QBOutlineViewDataSourceForiOS::showCameraRoll(const QBOutlineViewCell& cell)
{
    // Without the photo view the model would be on a place nothing shows.
    if (!m_services.photos) {
        refuseUnavailable(cell);
        return;
    }
    m_services.device.setRootPartition(QBPartitionCameraRoll);
    if (m_services.savePathToPrefs)
        m_services.savePathToPrefs();
    MainWindowServices& window = m_services.window;
    m_services.dispatcher.post([&window] { window.showView(QBView::Camera); });
    recordSelection(cell);
    recordPlace(cell);
}

void QBOutlineViewDataSourceForiOS::refuseUnavailable(const QBOutlineViewCell& cell)
{
    recordSelection(cell);
    m_services.alerts.showAlertWithDic(
        {{QStringLiteral("title"), cell.title},
         {QStringLiteral("message"), QStringLiteral("This version of Quenbar cannot show %1 yet.").arg(cell.title)}});
    cancelLeftPaneSelection();
}

void QBOutlineViewDataSourceForiOS::openShortcut(const QBOutlineViewCell& cell, const QBBookmark::Key& key)
{
    m_isBookMark = true;
    const QBBookmark* found = m_bookmarks.find(key);
    const std::optional<QBBookmark> shortcut = found ? std::optional<QBBookmark>(*found) : std::nullopt;
    if (!shortcut || isAtShortcut(*shortcut)) {
        warnOfInvalidShortcut(shortcut);
        return;
    }
    recordSelection(cell);
    LeftPanePlace place;
    place.section = LeftPaneSection::Shortcuts;
    place.group = QBOutlineViewCell::titleOfSection(LeftPaneSection::Shortcuts);
    place.title = cell.title;
    place.shortcut = shortcut;
    // The target is looked for on the shortcut's place, once it is open.
    m_services.device.connectToProperPartition(place, [pane = QPointer(this), cell, shortcut] {
        if (!pane)
            return;
        if (pane->recordPlace(cell)) {
            pane->m_services.browser.loadColumnZero();
            pane->m_services.browser.setPath(QLatin1Char('/') + lastPathComponent(shortcut->thePath));
        }
        pane->warnOfInvalidShortcut(shortcut);
    });
}

void QBOutlineViewDataSourceForiOS::warnOfInvalidShortcut(const std::optional<QBBookmark>& shortcut)
{
    const auto warn = [pane = QPointer(this)] {
        if (pane)
            pane->m_services.alerts.showAlertWithDic(
                {{QStringLiteral("title"), QStringLiteral("Shortcut")},
                 {QStringLiteral("message"), QStringLiteral("This Shortcut is invalid, it's path doesn't exist.")}});
    };
    if (!shortcut) {
        warn();
        return;
    }
    m_services.device.findOnPlace(shortcut->thePath, shortcut->isDirectoryBook, [warn](bool found) {
        if (!found)
            warn();
    });
}

bool QBOutlineViewDataSourceForiOS::isAtShortcut(const QBBookmark& shortcut) const
{
    const LeftPaneDeviceModel& device = m_services.device;
    if (!onSameFilesPartition(device.rootPartition(), shortcut.thePartition))
        return false;
    if (shortcut.thePartition == QBPartitionApp && device.currentAppBundleIdentifier() != shortcut.theApplication)
        return false;
    // At the shortcut's folder or inside it, component by component.
    const QStringList target = shortcut.thePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList place = device.rootPath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return place.size() >= target.size() && std::equal(target.begin(), target.end(), place.begin());
}

LeftPanePlace QBOutlineViewDataSourceForiOS::placeOf(const QBOutlineViewCell& cell, const QModelIndex& item) const
{
    LeftPanePlace place;
    place.section = cell.section;
    place.title = cell.title;
    if (const QBOutlineViewCell* parentCell = this->cell(parent(item)))
        place.group = parentCell->title;
    if (const AppRowPayload* app = cell.payload<AppRowPayload>())
        place.bundleIdentifier = app->bundleIdentifier;
    if (const QBBookmark::Key* key = cell.payload<QBBookmark::Key>()) {
        if (const QBBookmark* shortcut = m_bookmarks.find(*key))
            place.shortcut = *shortcut;
    }
    return place;
}

std::optional<LeftPanePlace> QBOutlineViewDataSourceForiOS::selectedPlace() const
{
    const QModelIndex selected = m_services.view.selectedItem();
    const QBOutlineViewCell* cell = this->cell(selected);
    return cell ? std::optional<LeftPanePlace>(placeOf(*cell, selected)) : std::nullopt;
}

void QBOutlineViewDataSourceForiOS::recordSelection(const QBOutlineViewCell& cell)
{
    // A visit not opened yet is a switch this one overtakes: the place shown is the visit before it.
    if (!m_browseHistory.empty() && !m_browseHistory.front().opened)
        m_browseHistory.pop_front();
    if (m_browseHistory.size() == 2)
        m_browseHistory.pop_back();
    Visit visit;
    visit.cell = cell;
    m_browseHistory.push_front(std::move(visit));
}

bool QBOutlineViewDataSourceForiOS::recordPlace(const QBOutlineViewCell& cell)
{
    // A refused row was taken off the history already: the visit in front is an earlier one.
    if (m_browseHistory.empty() || m_browseHistory.front().opened || !m_browseHistory.front().cell.sameRow(cell))
        return false;
    Visit& visit = m_browseHistory.front();
    const LeftPaneDeviceModel& device = m_services.device;
    visit.opened = true;
    visit.partition = device.rootPartition();
    visit.rootPath = device.rootPath();
    visit.app = device.currentAppBundleIdentifier();
    return true;
}

void QBOutlineViewDataSourceForiOS::deviceRemoved()
{
    if (m_services.photos)
        m_services.photos->clear();
}

void QBOutlineViewDataSourceForiOS::cancelLeftPaneSelection()
{
    if (!m_browseHistory.empty())
        m_browseHistory.pop_front();
    if (!m_browseHistory.empty()) {
        const Visit previous = m_browseHistory.front();
        const QModelIndex row = find(previous.cell);
        if (row.isValid()) {
            // The row of the place shown is selected again without opening it
            // again (no second warning, no second load); the device model goes
            // back to that place with it.
            m_forCancel = true;
            // The row is shown again if its section was closed meanwhile.
            for (QModelIndex above = parent(row); above.isValid(); above = parent(above)) {
                if (!m_services.view.isItemExpanded(above))
                    m_services.view.expandItem(above);
            }
            m_services.view.selectItem(row);
            m_forCancel = false;
            if (previous.opened)
                m_services.device.returnToPlace(previous.partition, previous.rootPath, previous.app);
            return;
        }
    }
    // What is shown came from no row (the first row ever chosen was cancelled):
    // no row is highlighted rather than one the user never chose, and none opens.
    m_forCancel = true;
    m_services.view.deselectAll();
    m_forCancel = false;
    MainWindowRefresh::refreshAfter(m_services.refresh, m_services.dispatcher, kRefreshAfterCancelMs);
}

// Shortcuts.

bool QBOutlineViewDataSourceForiOS::addBookMark(const QString& path, bool isDirectory,
                                                const std::optional<QString>& name)
{
    const QString operation = name ? QStringLiteral("addBookMark forPath withName")
                                   : QStringLiteral("addBookMark forPath");
    try {
        QBBookmark bookmark;
        bookmark.thePartition = m_services.device.rootPartition();
        bookmark.theTitle = name ? *name : lastPathComponent(path);
        bookmark.thePath = path;
        bookmark.isDirectoryBook = isDirectory;
        bookmark.thePosition = int(m_bookmarks.bookMarksArray().size());
        if (bookmark.thePartition == QBPartitionApp)
            bookmark.theApplication = m_services.device.currentAppBundleIdentifier();
        if (!isFilePartition(bookmark.thePartition))
            throw platform::Exception("ShortcutPlace", "Only files and folders of the device can have a shortcut.");
        if (!path.startsWith(QLatin1Char('/')) || bookmark.theTitle.isEmpty())
            throw platform::Exception("ShortcutPath", "A shortcut needs a device path and a name.");
        if (bookmark.thePartition == QBPartitionApp && bookmark.theApplication.isEmpty())
            throw platform::Exception("ShortcutApp", "The app whose container holds the item is not known.");
        m_bookmarks.add(std::move(bookmark));
    } catch (...) {
        m_services.failures.report(QStringLiteral("Add Shortcut"), operation, std::current_exception());
        return false;
    }
    saveBookmarks(QStringLiteral("Add Shortcut"), operation);
    return true;
}

void QBOutlineViewDataSourceForiOS::editBookMark(const QString& newName)
{
    const QBOutlineViewCell* cell = this->cell(m_services.view.selectedItem());
    const QBBookmark::Key* key = cell ? cell->payload<QBBookmark::Key>() : nullptr;
    if (key && !newName.isEmpty())
        m_bookmarks.rename(*key, newName);
    saveBookmarks(QStringLiteral("Edit Shortcut"), QStringLiteral("editBookMark"));
}

void QBOutlineViewDataSourceForiOS::deleteBookMark(const QBBookmark::Key& key)
{
    const QModelIndex selected = m_services.view.selectedItem();
    const QPersistentModelIndex stillSelected(selected);
    m_bookmarks.remove(key);
    saveBookmarks(QStringLiteral("Delete Shortcut"), QStringLiteral("deleteBookMark"));
    // When the selected row went with its shortcut the selection moved, and the
    // view ran the dispatcher for the row selected now: it runs once.
    if (stillSelected.isValid() == selected.isValid() && QModelIndex(stillSelected) == m_services.view.selectedItem())
        selectionDidChange();
}

void QBOutlineViewDataSourceForiOS::saveBookmarks(const QString& alertTitle, const QString& operation)
{
    reloadSection(LeftPaneSection::Shortcuts);
    platform::UserDefaults& defaults = m_services.defaults;
    if (defaults.setObject(QBBookmarkStore::kDefaultsKey, m_bookmarks.toVariant()))
        return;
    // The shortcuts stay for this run; the user learns they will not outlive it.
    const platform::Exception failure("ShortcutsNotSaved",
                                      "The shortcuts could not be saved: " + defaults.lastError().toStdString());
    m_services.failures.report(alertTitle, operation, std::make_exception_ptr(failure));
}

// Drops.

QStringList QBOutlineViewDataSourceForiOS::mimeTypes() const
{
    return {DeviceItemsMimeData::kMimeType};
}

Qt::DropActions QBOutlineViewDataSourceForiOS::supportedDropActions() const
{
    // The browser's drag proposes a copy (other applications take copies of
    // its rows); dropped here, whatever the action, its rows become shortcuts.
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

bool QBOutlineViewDataSourceForiOS::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                                    const QModelIndex& parent) const
{
    const QBOutlineViewCell* target = cell(parent);
    return data && data->hasFormat(DeviceItemsMimeData::kMimeType) && row == -1 && target && target->isSectionRow() &&
           target->section == LeftPaneSection::Shortcuts && m_services.window.currentView() == QBView::Browser;
}

bool QBOutlineViewDataSourceForiOS::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                                 const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const std::vector<DeviceItemsMimeData::Item> items = DeviceItemsMimeData::decode(
        data->data(DeviceItemsMimeData::kMimeType));
    for (const DeviceItemsMimeData::Item& item : items)
        addBookMark(item.path, item.isDirectory, std::nullopt);
    return !items.empty();
}

Qt::ItemFlags QBOutlineViewDataSourceForiOS::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = LeftPaneModel::flags(index);
    const QBOutlineViewCell* target = cell(index);
    if (target && target->isSectionRow() && target->section == LeftPaneSection::Shortcuts)
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}
