/*
 * Saves and cancels preferences against recording doubles and a clock that is moved by hand. The
 * device, refresh and window doubles, and the fixture's handler for split requests, write into one
 * list kept by the device double, as the call's name and the virtual time since the last forget. A
 * save closes the preferences window through the applier, advances the clock past the delayed
 * steps, waits for the worker threads and then runs what is pending. The tests compare the
 * resulting list with the calls they expect.
 */
#include "shell/PreferencesApplier.h"
#include "shell/PreferencesDevice.h"
#include "shell/PreferencesWindowPresenter.h"

#include "support/ManualDispatcher.h"
#include "support/ShellServices.h"

#include "browser/MainWindowRefresh.h"
#include "platform/Workers.h"
#include "uibase/NoMediaLibrary.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

namespace {

// Records each call with the virtual time it came at.
class RecordingPreferencesDevice : public PreferencesDevice {
public:
    explicit RecordingPreferencesDevice(testsupport::ManualDispatcher& dispatcher) : m_dispatcher(dispatcher) {}

    void setShowSync() override
    {
        // Throws before recording, so a failed save leaves no trace of this step in the list.
        if (failShowSync)
            throw std::runtime_error("session gone");
        record("setShowSync");
    }
    bool showAllApps() const override { return allApps; }
    // On a worker, while the clock may have moved on.
    void getAppListingDic() override
    {
        std::lock_guard lock(m_mutex);
        // Entered without a time, so expected lists name this call bare, as "getAppListingDic"
        // with no "@".
        calls << QStringLiteral("getAppListingDic");
    }
    bool showRootForApp() const override { return rootForApp; }
    int rootPartition() const override { return partition; }
    void connectToProperPartition() override { record("connectToProperPartition"); }
    void loadColumnZero() override { record("loadColumnZero"); }
    bool showFileSystemOnLeftPane() const override { return fileSystem; }
    void rebuildLeftPane() override { record("rebuildLeftPane"); }
    bool isDeviceConnected() const override { return connected; }
    bool isAniPodLoaded() const override { return false; }

    void record(const char* call)
    {
        std::lock_guard lock(m_mutex);
        // Times count from m_origin: if forget ran at 1000, a call at 1500 is listed as "@500".
        // That lets each case in a table expect the same times, however many ran before it.
        calls << QStringLiteral("%1@%2").arg(QLatin1String(call)).arg(m_dispatcher.now() - m_origin);
    }
    QStringList recorded()
    {
        std::lock_guard lock(m_mutex);
        return calls;
    }
    void forget()
    {
        std::lock_guard lock(m_mutex);
        calls.clear();
        // Has to move together with clearing the list, otherwise the next case's times would
        // include the time spent in earlier ones.
        m_origin = m_dispatcher.now();
    }

    // Together with the settings the fixture's constructor stores, these values make up the state
    // in which nothing has changed. Cases alter the stored settings and leave these flags alone,
    // so the difference between the two is what a save reacts to.
    bool allApps = false, rootForApp = false, fileSystem = true, connected = true, failShowSync = false;
    int partition = 1;

private:
    testsupport::ManualDispatcher& m_dispatcher;
    long long m_origin = 0;
    // Guards the list, which a worker may extend while the test thread reads or clears it.
    std::mutex m_mutex;
    QStringList calls;
};

// Writes into the device's list instead of its own, so a refresh can be placed in time among the
// device calls.
class RecordingRefresh : public MainWindowRefresh {
public:
    explicit RecordingRefresh(RecordingPreferencesDevice& device) : m_device(device) {}
    void refresh() override { m_device.record("refresh"); }

private:
    RecordingPreferencesDevice& m_device;
};

class RecordingPrefsWindow : public PreferencesWindowPresenter {
public:
    explicit RecordingPrefsWindow(RecordingPreferencesDevice& device) : m_device(device) {}
    void showModal() override { m_device.record("showModal"); }
    void close() override { m_device.record("close"); }

private:
    RecordingPreferencesDevice& m_device;
};

// The services come from a base class, which is constructed before the members, so the members
// below may take references to them in their initializers.
class PreferencesApplierTest : public ::testing::Test, protected testsupport::ShellServices<> {
protected:
    PreferencesApplierTest()
    {
        iPodHandler::setSharedInstance(&media);
        for (const char* key : {"showAllApps", "showRootForApps", "turnOffiTunesAutoBackup"})
            defaults.setBool(QLatin1String(key), false);
        for (const char* key : {"showLeftPane", "showFileSystemOnLeftPane", "showToolBar"})
            defaults.setBool(QLatin1String(key), true);
        applier.setPreferencesWindow(&prefsWindow);
        // Plays the part of the split view: a request for width 0 is noted as "collapse", any
        // other as "expand", and the width is fed back to the window as if the pane had moved.
        QObject::connect(&window, &QBInterfaceHandler::splitRequested, [this](int width) {
            device.record(width == 0 ? "collapse" : "expand");
            window.setLeftPaneWidth(width);
        });
    }
    // The body runs before the members are destroyed, so the shared pointer is cleared while media
    // still exists.
    ~PreferencesApplierTest() override { iPodHandler::setSharedInstance(nullptr); }

    // Saves with a device attached or not, and lets every delayed step run.
    QStringList save(bool attached)
    {
        window.setADeviceIsConnected(attached);
        applier.closePreferenceWindow();
        // Goes well past 500, the latest time in the expected lists, so no delayed step is left
        // waiting.
        dispatcher.advance(1000);
        // Workers run on real threads that the virtual clock does not control, hence a bounded
        // wait in real time. Only then can runPending pick up anything they handed back to the
        // dispatcher.
        EXPECT_TRUE(platform::Workers::sharedInstance().waitForAll(testsupport::kHangBound));
        dispatcher.runPending();
        return device.recorded();
    }

    NoMediaLibrary media;
    // Declared ahead of refresh, prefsWindow and applier, which refer to it; being destroyed in
    // reverse order, they go first.
    RecordingPreferencesDevice device{dispatcher};
    RecordingRefresh refresh{device};
    RecordingPrefsWindow prefsWindow{device};
    PreferencesApplier applier{
        {defaults, dispatcher, platform::Workers::sharedInstance(), window, device, refresh, failures}};
};

TEST_F(PreferencesApplierTest, SavingBringsTheProgramInLineWithWhatChanged)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> stored;
        int partition;
        bool attached;
        QStringList expected;
    };
    // A refresh is expected only with a device attached and partition 1 or 2; partitions 3 and 4
    // go without. The split request at 500 comes in every case, with or without a device.
    const Case cases[] = {
        {"nothing changed, media partition", {}, 1, true, {"setShowSync@0", "close@0", "refresh@100", "expand@500"}},
        {"left pane switched off",
         {{"showLeftPane", false}},
         1,
         true,
         {"setShowSync@0", "close@0", "refresh@100", "collapse@500"}},
        {"all apps, in an app",
         {{"showAllApps", true}},
         3,
         true,
         {"setShowSync@0", "close@0", "expand@500", "getAppListingDic"}},
        {"all apps without a device", {{"showAllApps", true}}, 1, false, {"setShowSync@0", "close@0", "expand@500"}},
        {"root for apps, in an app",
         {{"showRootForApps", true}},
         3,
         true,
         {"setShowSync@0", "close@0", "expand@500", "connectToProperPartition@500", "loadColumnZero@500"}},
        {"root for apps, in the media partition",
         {{"showRootForApps", true}},
         1,
         true,
         {"setShowSync@0", "close@0", "refresh@100", "expand@500"}},
        {"file system group, attached",
         {{"showFileSystemOnLeftPane", false}},
         2,
         true,
         {"setShowSync@0", "rebuildLeftPane@0", "close@0", "refresh@100", "expand@500"}},
        {"file system group, no device",
         {{"showFileSystemOnLeftPane", false}},
         2,
         false,
         {"setShowSync@0", "close@0", "expand@500"}},
        {"personal data shown", {}, 4, true, {"setShowSync@0", "close@0", "expand@500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : c.stored)
            defaults.setBool(QLatin1String(key), value);
        device.partition = c.partition;
        // Starts the pane in the opposite state to the setting, so that a split has to be
        // requested. With showLeftPane false the width starts at 200, the request is for 0, and
        // "collapse@500" is listed.
        window.setLeftPaneWidth(defaults.boolForKey(QStringLiteral("showLeftPane")) ? 0 : 200);
        QStringList calls = save(c.attached);
        QStringList expected = c.expected;
        // The worker's step comes when it comes.
        calls.sort();
        // With both lists sorted, names and times are compared, while calls made at the same
        // moment may come in either order.
        expected.sort();
        EXPECT_EQ(calls, expected);
        EXPECT_TRUE(presenter.shown.empty());
        // Undoes a case by negating its values, which works because each case stores the opposite
        // of what the constructor set. A new case has to keep to that, or it will alter the start
        // of those after it.
        for (const auto& [key, value] : c.stored)
            defaults.setBool(QLatin1String(key), !value);
        device.forget();
    }
}

TEST_F(PreferencesApplierTest, AFailedStepIsReportedAndTheRestSkipped)
{
    device.failShowSync = true;
    const QStringList calls = save(true);
    // Not even "close" is listed: the first step failed, so the window stays open and neither the
    // refresh nor the split request follows.
    EXPECT_EQ(calls, QStringList());
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].messageText, QStringLiteral("There was an Error Saving Preferences"));
}

TEST_F(PreferencesApplierTest, CancelOnlyClosesTheWindow)
{
    defaults.setBool(QStringLiteral("showAllApps"), true);
    window.setADeviceIsConnected(true);
    applier.closePreferenceWindowWithoutSaving();
    // Lets the same span pass as a save does, so a delayed step set off by mistake would be listed
    // too.
    dispatcher.advance(1000);
    EXPECT_EQ(device.recorded(), QStringList{QStringLiteral("close@0")});
}

} // namespace
