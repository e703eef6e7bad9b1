/*
 * Stands in for the device, the media library, the photo import and the window services around the
 * browser, so that its tests run in memory. A test sets public fields to choose the answers,
 * drives the code under test, then reads the recorded lists and counters. FakeDevice turns a
 * chosen row into a partition, path and app, while MemoryLister answers for whatever path it is
 * given and knows nothing of the current place. WindowFixture registers its library as the shared
 * instance for as long as it lives, so two fixtures must not overlap.
 */
#pragma once

// Fakes of what the browser's classes talk to, and the window services they
// share, for the browser's tests.
#include "browser/BrowserDeviceModel.h"
#include "browser/ColumnBrowser.h"
#include "browser/DeviceFolderLister.h"
#include "browser/ICloudAppList.h"
#include "browser/LeftPaneDeviceModel.h"
#include "browser/MainWindowRefresh.h"
#include "browser/MediaLibraryPane.h"
#include "browser/PhotosImport.h"
#include "device/model/QBPartition.h"

#include "support/QtPrinters.h"
#include "support/QuietWorkspace.h"
#include "support/WindowServices.h"
#include "uibase/NoMediaLibrary.h"

#include <QAbstractItemModelTester>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

namespace browsertest {

// The device model as the left pane and the browser see it. Opening a place
// moves the current place the way the device model does.
class FakeDevice : public LeftPaneDeviceModel, public BrowserDeviceModel {
public:
    bool isDeviceConnected() const override { return connected; }
    QStringList parentContentArray() const override { return parentContent; }
    QStringList foldersArray() const override { return folders; }
    QStringList contentsArray() const override { return contents; }
    QMap<QString, QString> appsDic() const override { return apps; }
    // A bundle without an entry gives a null image.
    QImage iconForApp(const QString& bundle) const override { return icons.value(bundle); }
    int rootPartition() const override { return partition; }
    // Moves the partition alone; the path and the app stay those of the place before.
    void setRootPartition(int value) override { partition = value; }
    QString rootPath() const override { return path; }
    QString currentAppBundleIdentifier() const override { return app; }
    void findOnPlace(const QString& item, bool folder, std::function<void(bool)> answer) override
    {
        // Answers before returning, so a caller's callback runs inside its own call. Folders and
        // files are looked up in separate lists by exact path: one listed as a file is not found
        // when asked for as a folder.
        answer(folder ? folderPaths.contains(item) : filePaths.contains(item));
    }
    bool nodalixExists() const override { return hasNodalix; }

    void returnToPlace(int toPartition, const QString& toPath, const QString& toApp) override
    {
        // Going back is recorded here and not in places, and it bypasses refuse and holdSwitches,
        // so it takes effect at once even while a switch is held.
        returns.push_back(toPartition);
        partition = toPartition;
        path = toPath;
        app = toApp;
    }
    // Ends at once, as a switch whose device steps have come back, unless
    // switches are held: then the test ends each one with endSwitch.
    void connectToProperPartition(const LeftPanePlace& place, std::function<void()> whenEnded) override
    {
        // Thrown before anything is recorded: a failed switch leaves no entry in places or held,
        // and whenEnded is not called.
        if (failPlaces)
            throw std::runtime_error("the place switch failed");
        // Recorded when asked for, so held and refused switches count too.
        places.push_back(place);
        if (holdSwitches) {
            held.push_back({place, std::move(whenEnded)});
            return;
        }
        switchTo(place);
        whenEnded();
    }
    // Does not wait for held switches: the work runs at once even if some have not been ended.
    void afterPlaceSwitches(std::function<void()> then) override { then(); }
    // Ends the held switch `index`, refused by `refuse` or opened.
    void endSwitch(std::size_t index)
    {
        // The place moves before the callback, which therefore sees the new partition, path and
        // app, or the old ones after a refusal. The entry stays in held, so the indexes of later
        // switches do not shift; an index out of range throws.
        switchTo(held.at(index).place);
        held.at(index).whenEnded();
    }
    void switchTo(const LeftPanePlace& place)
    {
        // Asked before any field changes, so a refused row leaves the place as it was unless
        // refuse itself moves it. The callers run whenEnded either way.
        if (refuse && refuse(place))
            return;
        // An empty path means the row keeps the current one: Messages chosen after Camera Roll
        // gives partition 4 with the path still /DCIM. A title not in this table changes nothing.
        static const std::map<QString, std::pair<int, QString>> rows = {
            {"Media", {1, "/"}},
            {"Root", {2, "/"}},
            {"Camera Roll", {1, "/DCIM"}},
            {"USB Key", {0, "/Quenbar"}},
            {"Messages", {4, {}}},
            {"Call History", {5, {}}},
            {"Contacts", {6, {}}},
            {"Notes", {7, {}}},
            {"Voicemail", {8, {}}},
            {"Voice Memos", {9, {}}},
            {"Photo Library", {1, "/PhotoData/Sync"}},
        };
        if (place.shortcut) {
            const QBBookmark& shortcut = *place.shortcut;
            // A shortcut stored under partition 0 opens on 1, unlike the USB Key row, which opens
            // 0 itself.
            partition = shortcut.thePartition == 0 ? 1 : shortcut.thePartition;
            app = shortcut.theApplication;
            const bool folder = shortcut.isDirectoryBook && folderPaths.contains(shortcut.thePath);
            // A folder found on the device opens itself; a file, a missing folder or anything on
            // partition 3 opens its parent. So /Books opens /Books when folderPaths has it,
            // /Books/a.txt opens /Books, and /a.txt leaves an empty parent, which becomes the
            // root.
            path = folder && partition != 3 ? shortcut.thePath : shortcut.thePath.section('/', 0, -2);
            if (path.isEmpty())
                path = "/";
        } else if (place.group == "Apps") {
            // Tested before the titles, so an app that is called Notes opens as an app and not as
            // partition 7.
            partition = 3;
            app = place.bundleIdentifier;
            path = "/Documents";
        } else if (const auto row = rows.find(place.title); row != rows.end()) {
            partition = row->second.first;
            if (!row->second.second.isEmpty())
                path = row->second.second;
            app.clear();
        }
    }

    void openFile(const QString& item) override
    {
        // Files may be opened from a worker thread, so the list is guarded here and handed out as
        // a copy by openedFiles. A test still has to wait for the workers before it reads the
        // list.
        std::lock_guard lock(openedMutex);
        opened << item;
    }
    QStringList openedFiles()
    {
        std::lock_guard lock(openedMutex);
        return opened;
    }

    bool connected = true;
    bool failPlaces = false;
    bool hasNodalix = false;
    QStringList parentContent = {"USB Key", "Music & Video", "Photos",    "Data",
                                 "Apps",    "File System",   "Shortcuts", "iCloud Apps"};
    QStringList folders = {"Media", "Camera Roll", "Root"};
    QStringList contents = {"Contacts", "Notes", "Call History", "Messages", "Voicemail", "Voice Memos"};
    QMap<QString, QString> apps;
    QMap<QString, QImage> icons;
    // With the path and app below, this is the same place the Media row opens.
    int partition = 1;
    QString path = "/";
    QString app;
    // Used both by findOnPlace and to decide whether a folder shortcut opens itself or its parent.
    QStringList folderPaths;
    QStringList filePaths;
    std::vector<LeftPanePlace> places;
    std::vector<int> returns; // the places gone back to
    // Refuses a row as the model does: true when it refused (and had the pane go back).
    std::function<bool(const LeftPanePlace&)> refuse;
    bool holdSwitches = false;
    struct HeldSwitch {
        LeftPanePlace place;
        std::function<void()> whenEnded;
    };
    std::vector<HeldSwitch> held;

private:
    std::mutex openedMutex;
    QStringList opened;
};

// Detecting is counted but does not change loaded; a test sets that itself.
class RecordingLibrary : public NoMediaLibrary {
public:
    bool iPodFullyLoaded() const override { return loaded; }
    bool showiPodView() const override { return showView; }
    void detectiPod() override { ++detections; }
    void searchForString(const QString& text) override { searches << text; }
    bool loaded = false;
    bool showView = true;
    int detections = 0;
    QStringList searches;
};

class FakeMediaPane : public MediaLibraryPane {
public:
    std::vector<PanePlaylist> specialPlaylistsArray() const override { return special; }
    std::vector<PanePlaylist> playlistsArray() const override { return own; }
    // Keeps the name alone, so playlists that share a name look the same in shown.
    void setSelectedPlaylistContent(const PanePlaylist& playlist) override { shown << playlist.playlistName; }
    void clearSearchField() override { ++fieldClears; }
    std::vector<PanePlaylist> special;
    std::vector<PanePlaylist> own;
    QStringList shown;
    int fieldClears = 0;
};

class FakeICloud : public ICloudAppList {
public:
    std::vector<QBiCloudApp> iCloudApps() const override { return apps; }
    std::vector<QBiCloudApp> apps;
};

class CountingPhotos : public PhotosImport {
public:
    void loadPhotos() override { ++loads; }
    bool hasSelectedPhotos() const override { return false; }
    void setCopyAll(bool) override {}
    void copySelectedPhotos() override {}
    void clear() override {}
    int loads = 0;
};

class CountingRefresh : public MainWindowRefresh {
public:
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

// Reports success for each file, so callers take the path where opening worked.
class RecordingWorkspace : public testsupport::QuietWorkspace {
public:
    bool openFile(const QString& path) override
    {
        opened << path;
        return true;
    }
    QStringList opened;
};

// A column browser that only records what it is asked.
class RecordingColumnBrowser : public ColumnBrowser {
public:
    QString path() const override { return currentPath; }
    void setPath(const QString& path, std::function<void()> whenSet) override
    {
        paths << path;
        // Set before the callback so that it reads the new path. No folder is checked: any path is
        // accepted and reached at once.
        currentPath = path;
        if (whenSet)
            whenSet();
    }
    void loadColumnZero() override { ++columnZeroLoads; }
    QList<QModelIndex> selectedItems() const override { return {}; }
    void selectItems(const QList<QModelIndex>&) override {}
    int lastColumn() const override { return 0; }
    QModelIndex folderInColumn(int) const override { return {}; }
    void reloadColumn(int) override {}
    QString currentPath = "/";
    QStringList paths;
    int columnZeroLoads = 0;
};

// Device folders in memory: path -> entries, each listing counted. While
// `answering` is off, the device stops answering.
class MemoryLister : public DeviceFolderLister {
public:
    DeviceFolderListing listFolder(const std::string& path,
                                   const std::function<bool(const std::string&)>& wanted) override
    {
        using Outcome = DeviceFolderListing::Outcome;
        std::lock_guard lock(m_mutex);
        // Counted before the outcome is known, so refused and unanswered listings count as well.
        ++m_listings[path];
        if (!answering)
            return {Outcome::NotAnswering, {}};
        const auto folder = folders.find(path);
        // A path without an entry is refused, while an entry with no children is listed as empty;
        // a test that wants an empty folder must add it.
        if (folder == folders.end())
            return {Outcome::Refused, {}};
        DeviceFolderListing listing{Outcome::Listed, {}};
        for (const DeviceFolderEntry& entry : folder->second) {
            // Runs with the mutex held, so the filter must not call back into this lister. Entries
            // keep the order the test gave them.
            if (wanted(entry.name))
                listing.entries.push_back(entry);
        }
        return listing;
    }
    int listings(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        // A folder not listed yet gives 0.
        return m_listings[path];
    }
    // Before any listing runs.
    std::map<std::string, std::vector<DeviceFolderEntry>> folders;
    // Atomic because a test may switch it while a listing runs on another thread.
    std::atomic<bool> answering{true};

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_listings;
};

// A recording main window, alerts and logs over scripted alerts and a manual clock.
struct WindowFixture : testsupport::WindowServices<RecordingWorkspace> {
    WindowFixture()
    {
        // Registers the address of a member, which is why the destructor must clear it before the
        // library goes.
        iPodHandler::setSharedInstance(&library);
        // Starts as a later launch; a test of the first launch sets this back to true.
        defaults.setBool("veryFirstLaunch", false);
        defaults.setBool("showAlertForiCloudInFinder", true);
    }
    ~WindowFixture() { iPodHandler::setSharedInstance(nullptr); }

    // Runs what was posted to the main thread, and what that posted.
    void settle() { dispatcher.runPending(); }
    QStringList alertTitles() const
    {
        QStringList titles;
        for (const platform::AlertRequest& alert : presenter.shown)
            titles << alert.messageText;
        return titles;
    }

    RecordingLibrary library;
};

// Checks the model after every change. A lazy model is left to list only what
// the test asks for (the tester lists the top level once, as it starts).
inline std::unique_ptr<QAbstractItemModelTester> testerFor(QAbstractItemModel& model)
{
    // Fatal ends the test process at the first broken model rule instead of only logging it. The
    // checks last as long as the caller keeps the returned pointer.
    auto tester = std::make_unique<QAbstractItemModelTester>(&model,
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
    tester->setUseFetchMore(false);
    return tester;
}

} // namespace browsertest
