/*
 * Runs a device model over a simulated device, surrounded by collaborators that write what they
 * are asked into one shared, locked log and otherwise give fixed or test-set answers. A test
 * builds the fixture, adjusts settings, flags or scripted answers, calls create() or start(),
 * drives the model with calls such as select(), onWorker() or unplug(), then reads the log, the
 * alerts or the files on disk. Work passes between worker threads and the test's thread through a
 * manually run dispatcher, so tasks posted to the main thread wait until finishWorkers() pumps
 * them. Member order in the fixture matters, because later members hold references to earlier
 * ones.
 */
#pragma once

#include "device/model/InformationPages.h"
#include "device/model/PersonalDataLoaders.h"
#include "device/model/iPhoneOsHandler.h"

#include "device/model/DeviceBrowser.h"
#include "device/model/DeviceLeftPane.h"
#include "device/model/ICloudAppFolders.h"
#include "device/model/ViewerDataSources.h"
#include "platform/Exception.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "platform/Workspace.h"
#include "platform/mobiledevice/simulated/SimulatedDevice.h"
#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"
#include "support/ManualDispatcher.h"
#include "support/QtPrinters.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/SimulatedDeviceFixture.h"
#include "support/TempDir.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBAlertManager.h"
#include "uibase/QBLogsManager.h"
#include "uibase/iPodHandler.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace modeltest {

// What the model asked of its collaborators, in order, as "who.what(arguments)".
class CallLog {
public:
    // Workers and the main thread may both log, so the order of entries is the order in which the
    // lock was taken.
    void add(const std::string& call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    // Returns a copy, so a test can walk the list while workers go on adding to it.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Reads and empties under one lock, so no call slips in between and gets lost. Calling it
    // after set-up leaves only later calls for the next check.
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_calls, {});
    }
    // Compares whole entries, arguments included: "window.showView" does not match
    // "window.showView(2)". Use startingWith() when the arguments don't matter.
    bool contains(const std::string& call) const
    {
        const std::vector<std::string> all = calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }
    std::vector<std::string> startingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        // Walks a snapshot, so the lock is not held during the search. An empty prefix matches
        // every entry.
        for (const std::string& call : calls())
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Keeps absent text apart from empty text: nullopt is logged as "nil", an empty string as nothing
// between the commas.
inline std::string str(const std::optional<QString>& text)
{
    return text ? text->toStdString() : std::string("nil");
}

// Queries give fixed answers except forRefresh(), and the overrides with empty bodies leave no
// trace in the log, so a test cannot check for those calls.
class RecordingWindow : public MainWindowServices {
public:
    explicit RecordingWindow(CallLog& log) : m_log(log) {}

    void showLoading(bool stop, const std::optional<QString>& text, bool indeterminate) override
    {
        // Booleans are logged as 1 or 0: showLoading(false, nullopt, true) becomes
        // "window.showLoading(0,nil,1)".
        m_log.add("window.showLoading(" + std::to_string(stop) + "," + str(text) + "," + std::to_string(indeterminate) +
                  ")");
    }
    void showLoadingOnMainThreadWithText(const std::optional<QString>& text) override
    {
        m_log.add("window.showLoadingOnMainThreadWithText(" + str(text) + ")");
    }
    void hideLoading() override { m_log.add("window.hideLoading"); }
    void hideLoadingOnMainThread() override { m_log.add("window.hideLoadingOnMainThread"); }
    bool isLoadingShown() const override { return false; }
    void updateCopyIndicator(double percent, const std::optional<QString>& text) override
    {
        // The cast drops the fraction, so 99.9 is logged as 99.
        m_log.add("window.updateCopyIndicator(" + std::to_string(int(percent)) + "," + str(text) + ")");
        // Runs on the calling thread after the entry is written, so the callback can already find
        // this call in the log.
        if (onCopyIndicator)
            onCopyIndicator();
    }
    void updateCopyIndicatorNonPercent(double) override {}
    void setLoadingIndicatorTotaltems(long long) override {}
    void startSpinning() override {}
    void stopSpinning() override {}
    // Stays false whatever setStopCopying() is given; a stop has to reach the model by another
    // route.
    bool stopCopying() const override { return false; }
    void setStopCopying(bool) override {}
    bool forRefresh() const override { return refresh; }
    void setForRefresh(bool value) override { refresh = value; }
    void setConnectStatusBox() override { m_log.add("window.setConnectStatusBox"); }
    void refreshFreeSpace() override { m_log.add("window.refreshFreeSpace"); }
    void showImageConnectDevice() override { m_log.add("window.showImageConnectDevice"); }
    void hideImageConnectDevice() override { m_log.add("window.hideImageConnectDevice"); }
    // Logs the enum's number, so expected entries are best built from int(QBView::...) to survive
    // a reordering of the enum.
    void showView(QBView view) override { m_log.add("window.showView(" + std::to_string(int(view)) + ")"); }
    // Does not follow showView(): the model is told Browser even after it has asked for another
    // view.
    QBView currentView() const override { return QBView::Browser; }
    void setADeviceIsConnected(bool connected) override
    {
        m_log.add("window.setADeviceIsConnected(" + std::to_string(connected) + ")");
    }
    bool aDeviceIsConnected() const override { return false; }
    void setMenuStatesForDeviceConnected() override { m_log.add("window.setMenuStatesForDeviceConnected"); }
    void setUndoMoveEnabled(bool) override {}
    void setSearchText(const QString&) override {}
    void setPrefsMenuEnabled(bool) override {}
    void openInputSheet(const QString&, const QString&, const QString&) override {}
    void closeInputSheet() override {}
    void playSound() override { m_log.add("window.playSound"); }
    void playTrash() override { m_log.add("window.playTrash"); }
    void disableToolBar() override { m_log.add("window.disableToolBar"); }
    void enableToolBar() override { m_log.add("window.enableToolBar"); }

    bool refresh = false;
    std::function<void()> onCopyIndicator;

private:
    CallLog& m_log;
};

class RecordingPages : public InformationPages {
public:
    explicit RecordingPages(CallLog& log) : m_log(log) {}
    void setShowOptOut(bool show) override { m_log.add("pages.setShowOptOut(" + std::to_string(show) + ")"); }
    void showInfoWindow(const QString& title) override
    {
        m_log.add("pages.showInfoWindow(" + title.toStdString() + ")");
    }
    void showPromoWebView(bool, const QUrl&) override {}
    bool isModalWindowUp() const override { return modalWindowUp; }

    // Set by a test to make the model believe that a modal window is open.
    bool modalWindowUp = false;

private:
    CallLog& m_log;
};

class RecordingLeftPane : public DeviceLeftPane {
public:
    explicit RecordingLeftPane(CallLog& log) : m_log(log) {}
    void installiOSDataSource() override { m_log.add("leftPane.installiOSDataSource"); }
    void removeDataSource() override { m_log.add("leftPane.removeDataSource"); }
    std::optional<Row> selectedRow() const override
    {
        // Throws instead of answering, which lets a test see how the model copes when reading the
        // selection fails.
        if (failSelection)
            throw platform::Exception("NSRangeException", "row -1 beyond bounds");
        return selected;
    }
    void selectRow(int row, bool extend) override
    {
        m_log.add("leftPane.selectRow(" + std::to_string(row) + "," + std::to_string(extend) + ")");
    }
    void cancelLeftPaneSelection() override { m_log.add("leftPane.cancelLeftPaneSelection"); }
    void reloadApplicationItem() override { m_log.add("leftPane.reloadApplicationItem"); }

    // Changed by the test or by ask(), not by selectRow(), which only logs. Empty means that no
    // row is selected.
    std::optional<Row> selected;
    // Keyed by row title. ask() looks here to decide whether the selected row carries a bookmark,
    // so fill it before calling ask() or select().
    std::map<QString, BookMark> bookMarks;
    bool failSelection = false;

private:
    CallLog& m_log;
};

class RecordingBrowser : public DeviceBrowser {
public:
    explicit RecordingBrowser(CallLog& log) : m_log(log) {}
    void setDataSourceAsDelegate(bool attached) override
    {
        m_log.add("browser.setDataSourceAsDelegate(" + std::to_string(attached) + ")");
    }
    void loadColumnZero() override { m_log.add("browser.loadColumnZero"); }
    void setInitialPath() override { m_log.add("browser.setInitialPath"); }
    void resetRootNodeInfo() override { m_log.add("browser.resetRootNodeInfo"); }
    void reloadNodesAfterAction(const QVariantMap& description) override
    {
        // A description without an "action" key is logged with empty parentheses. The log keeps
        // the action alone; the whole map goes into reloads.
        m_log.add("browser.reloadNodesAfterAction(" + description.value("action").toString().toStdString() + ")");
        reloads.push_back(description);
    }

    std::vector<QVariantMap> reloads;

private:
    CallLog& m_log;
};

class RecordingViewers : public ViewerDataSources {
public:
    explicit RecordingViewers(CallLog& log) : m_log(log) {}
    bool failAttach = false;
    void attachDataSources() override
    {
        // Logged before the possible throw, so a failed attempt still shows in the log.
        m_log.add("viewers.attachDataSources");
        if (failAttach)
            throw platform::Exception("NSRangeException", "index 6 beyond bounds");
    }
    void detachDataSources() override { m_log.add("viewers.detachDataSources"); }
    void detachForLoad(QBView) override {}
    void attachAfterLoad(QBView, const PersonalDataCollections&) override {}

private:
    CallLog& m_log;
};

class RecordingICloud : public ICloudAppFolders {
public:
    explicit RecordingICloud(CallLog& log) : m_log(log) {}
    // Reports no apps, so what the model does next starts from an empty set.
    Apps scanApps() const override
    {
        m_log.add("iCloud.scanApps");
        return {};
    }
    void setICloudAppDic(Apps) override { m_log.add("iCloud.setICloudAppDic"); }

private:
    CallLog& m_log;
};

// Records that a load was requested and fills in no data.
class RecordingLoaders : public PersonalDataLoaders {
public:
    explicit RecordingLoaders(CallLog& log) : m_log(log) {}
    void loadSmsDatabase() override { m_log.add("loaders.loadSmsDatabase"); }
    void loadCallHistoryDatabase() override { m_log.add("loaders.loadCallHistoryDatabase"); }
    void loadVoiceMemoDatabase() override { m_log.add("loaders.loadVoiceMemoDatabase"); }
    void loadVoiceMailDatabase() override { m_log.add("loaders.loadVoiceMailDatabase"); }
    void loadAddressBookDatabase() override { m_log.add("loaders.loadAddressBookDatabase"); }
    void loadNotesDatabase() override { m_log.add("loaders.loadNotesDatabase"); }

private:
    CallLog& m_log;
};

class RecordingMedia : public iPodHandler {
public:
    explicit RecordingMedia(CallLog& log) : m_log(log) {}
    // Shares one flag with isAniPodLoaded(), so a test cannot make the two disagree.
    bool iPodFullyLoaded() const override { return fullyLoaded; }
    bool isAniPodLoaded() const override { return fullyLoaded; }
    bool currentlyLoading() const override { return false; }
    bool doesARegularIpodExists() const override { return false; }
    bool showiPodView() const override { return false; }
    void flushData() override { m_log.add("media.flushData"); }
    void detectiPod() override { m_log.add("media.detectiPod"); }
    void searchForString(const QString&) override {}
    void enableiPodBrowserViewMenu(bool) override {}

    bool fullyLoaded = false;

private:
    CallLog& m_log;
};

class RecordingWorkspace : public platform::Workspace {
public:
    explicit RecordingWorkspace(CallLog& log) : m_log(log) {}
    bool openURL(const QUrl&) override { return true; }
    bool isApplicationRunning(const QString&) override { return false; }
    bool openFile(const QString& path) override
    {
        m_log.add("workspace.openFile");
        // The log entry leaves out the path, which lies in a temporary folder and differs from run
        // to run; compare paths through this list instead.
        opened.push_back(path);
        return true;
    }

    std::vector<QString> opened;

private:
    CallLog& m_log;
};

// Scripted answers, and the thread each alert was shown on.
class ModelPresenter : public testsupport::ScriptedAlertPresenter {
public:
    platform::AlertResponse runModal(const platform::AlertRequest& alert) override
    {
        // Noted before the answer is chosen. The list grows by one entry per call, in call order,
        // and has no lock of its own.
        threads.push_back(std::this_thread::get_id());
        const platform::AlertResponse response = ScriptedAlertPresenter::runModal(alert);
        // The answer to this alert is already fixed here, so the callback cannot change it, but it
        // runs before the model gets that answer and can alter other state first.
        if (onAlert)
            onAlert(alert);
        return response;
    }
    std::vector<std::thread::id> threads;
    std::function<void(const platform::AlertRequest&)> onAlert;
};

// A dispatcher whose posts from workers can be watched: a test stands in for
// the user pressing Stop at the moment a copy reports progress.
class WatchedDispatcher : public testsupport::ManualDispatcher {
public:
    void post(Task task) override
    {
        // The hook runs on the worker, before the task is queued, so whatever it changes is in
        // place when the main thread runs that task. Posts from the main thread skip it.
        if (!isMainThread() && onWorkerPost)
            onWorkerPost();
        ManualDispatcher::post(std::move(task));
    }
    // Read without a lock, so set it while no worker is running.
    std::function<void()> onWorkerPost;
};

// A device model over one simulated device, with recording collaborators.
// Everything under one temporary folder, HOME and XDG folders included.
struct ModelFixture {
    // Declared first because members below build their paths from it, and destroyed last for the
    // same reason.
    testsupport::TempDir dir;
    WatchedDispatcher dispatcher;
    platform::Workers workers;
    platform::UserDefaults defaults{dir.file("config/Quenbar.plist")};
    ModelPresenter presenter;
    QBAlertManager alertManager{presenter, dispatcher, [] { return QString(); }};
    QBLogsManager logs{defaults, dispatcher, nullptr, QString::fromStdString(dir.file("logs")), "1.0", "test"};
    // Must stay ahead of the recorders, which keep references to it.
    CallLog log;
    RecordingWindow window{log};
    RecordingPages pages{log};
    RecordingLeftPane leftPane{log};
    RecordingBrowser browser{log};
    RecordingViewers viewers{log};
    RecordingICloud iCloud{log};
    RecordingLoaders loaders{log};
    RecordingMedia media{log};
    RecordingWorkspace workspace{log};
    // Uses the same "devices" folder that create() gives to the manager; the two have to match for
    // the model to find this device.
    testsupport::SimulatedDeviceFixture device{dir.file("devices")};
    // Null until create(), so simulated() and unplug() may only be called after it.
    std::shared_ptr<platform::mobiledevice::SimulatedDeviceManager> manager;
    // When set before create(), the model serves this manager's devices instead of the simulated one.
    std::shared_ptr<platform::mobiledevice::DeviceManager> otherDevices;
    std::unique_ptr<iPhoneOsHandler> model;
    // Handed to the model by create(), so a test makes its changes before that.
    iPhoneOsHandler::Settings settings;

    // The environment is changed for the whole process, and only after the members are built, so
    // those members take explicit paths under the temporary folder instead of relying on HOME.
    ModelFixture()
    {
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        std::filesystem::create_directories(dir.file("tmp"));
        std::filesystem::create_directories(dir.file("mac"));
        defaults.registerFactoryValues({{"showAllApps", false},
                                        {"autoBackup", false},
                                        {"showFileSystemOnLeftPane", true},
                                        {"showAlertForMediaPartition", false},
                                        {"showRootForApps", false},
                                        {"displaySyncInProgressMessage", false}});
        // Lies under the XDG_DATA_HOME set above.
        settings.cacheFolder = dir.file("data/Quenbar");
        settings.temporaryFolder = dir.file("tmp");
        settings.guidePath = dir.write("Getting Started.pdf", "%PDF-1.4 guide");
        settings.locale = "C";
    }

    ~ModelFixture()
    {
        // Worker bodies and queued tasks may still use the model, so they are drained before it
        // goes. This blocks until every worker has ended.
        finishWorkers();
        // Destroys the model while the dispatcher, workers and recorders it was given are still
        // alive. Does nothing if create() was never called.
        model.reset();
    }

    // Makes the model (and its session); the device's arrival waits on the dispatcher.
    void create()
    {
        // Made even when otherDevices is set; in that case unplug() and simulated() act on a
        // manager that the model was not given.
        manager = std::make_shared<platform::mobiledevice::SimulatedDeviceManager>(dir.file("devices"), dispatcher);
        // The services are passed by position, so their order has to follow the declaration of
        // Services.
        model = std::make_unique<iPhoneOsHandler>(
            iPhoneOsHandler::Services{otherDevices ? otherDevices : manager, dispatcher, workers, defaults, presenter,
                                      workspace, alertManager, logs, window, pages, leftPane, browser, viewers, iCloud,
                                      loaders, media},
            settings);
    }
    // Makes the model, delivers the device's arrival and lets its set-up run to its end.
    void start()
    {
        create();
        finishWorkers();
    }
    // The session's full backups run this script instead of the backup tool.
    void useBackupScript(const std::string& body)
    {
        // The body is plain shell: "exit 1" gives a script that fails at once.
        const std::string script = dir.write("backup.sh", "#!/bin/sh\n" + body + "\n");
        ::chmod(script.c_str(), 0755);
        BackupToolDriver::Settings tool;
        tool.toolPath = script;
        // A device that stays is not waited for after a failed run.
        tool.departureWait = std::chrono::milliseconds(0);
        // Needs the model, so call this after create().
        model->mobileDevice().setBackupToolSettings(tool);
    }

    // Runs the main thread's tasks until every worker has ended and nothing is left to run.
    void finishWorkers()
    {
        // One pass is not enough, since a task may start a worker or post another task. If the
        // last worker posts one task as it ends, the first pass may run it through runPending(),
        // which returns 1; the second finds nothing, gets 0 and stops. Call it on the main thread.
        do
            dispatcher.runUntil([this] { return workers.running() == 0; });
        while (dispatcher.runPending() > 0);
    }

    // Runs a worker body the way the window starts it, and waits for it.
    template <class Body>
    void onWorker(Body body)
    {
        // The wait covers every worker, not just this one, so the body may capture the test's
        // locals by reference.
        workers.start("test", body);
        finishWorkers();
    }

    // The removal is handled on a worker, then torn down on the main thread.
    void unplug()
    {
        manager->unplug(device.udid());
        finishWorkers();
    }

    std::shared_ptr<platform::mobiledevice::SimulatedDevice> simulated() { return manager->device(device.udid()); }
    // Gives a path on the host: "DCIM/a.jpg" becomes the device folder's "Media/DCIM/a.jpg".
    std::string onMedia(const std::string& relative) const { return device.path("Media/" + relative); }
    std::string mac(const std::string& relative) const { return dir.file("mac/" + relative); }
    bool exists(const std::string& hostPath) const { return std::filesystem::exists(hostPath); }

    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& alert : presenter.shown)
            titles.push_back(alert.messageText.toStdString());
        return titles;
    }
    // Queues an answer, so call it before the step that raises the alert.
    void answer(int button, bool checked = false) { presenter.answers.push_back({button, checked}); }
    std::string errorLog() const
    {
        QFile file(logs.logsFile());
        // A log file that cannot be opened, for example because nothing has been written yet,
        // reads as empty text.
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // Selects a row of the left pane and asks for its place, whose device steps run on a worker.
    void ask(const QString& section, const QString& title)
    {
        // Looks up by title alone, so rows with the same title in different sections share a
        // bookmark.
        const auto shortcut = leftPane.bookMarks.find(title);
        leftPane.selected = DeviceLeftPane::Row{title, section,
                                                shortcut == leftPane.bookMarks.end()
                                                    ? std::nullopt
                                                    : std::optional<DeviceLeftPane::BookMark>(shortcut->second)};
        // Can return while worker steps are still under way, which lets a test act in between; it
        // then has to call finishWorkers() itself.
        model->connectToProperPartition();
    }
    // Selects a row of the left pane and opens its place.
    void select(const QString& section, const QString& title)
    {
        ask(section, title);
        finishWorkers();
    }
};

} // namespace modeltest
