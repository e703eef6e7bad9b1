#include "PreferencesApplier.h"

#include "PreferencesDevice.h"
#include "PreferencesWindowPresenter.h"
#include "QBInterfaceHandler.h"

#include "browser/MainWindowRefresh.h"
#include "device/model/QBPartition.h"
#include "platform/Dispatcher.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "uibase/ActionFailureReporter.h"

namespace {
// The steps that change what the window shows wait until the preferences
// window has gone.
constexpr int kApplyAfterMs = 500;
constexpr int kRefreshAfterMs = 100;
} // namespace

PreferencesApplier::PreferencesApplier(Services services) : m_services(services) {}

void PreferencesApplier::showPreferenceWindow()
{
    if (m_prefsWindow)
        m_prefsWindow->showModal();
}

void PreferencesApplier::closePreferenceWindowWithoutSaving()
{
    if (m_prefsWindow)
        m_prefsWindow->close();
}

void PreferencesApplier::closePreferenceWindow()
{
    try {
        applySettings();
    } catch (...) {
        // The steps after the failing one are not taken; the window stays open.
        m_services.failures.report(QStringLiteral("There was an Error Saving Preferences"),
                                   QStringLiteral("closePreferenceWindow"), std::current_exception());
    }
}

void PreferencesApplier::applySettings()
{
    platform::UserDefaults& defaults = m_services.defaults;
    platform::Dispatcher& dispatcher = m_services.dispatcher;
    QBInterfaceHandler& window = m_services.window;
    PreferencesDevice& device = m_services.device;
    const bool attached = window.aDeviceIsConnected();

    device.setShowSync();
    window.turnOffOniTunesBackup();
    if (defaults.boolForKey(QStringLiteral("showAllApps")) != device.showAllApps() && attached)
        dispatcher.after(kApplyAfterMs, [this] { spinnTreadOnIphoneHandler(); });
    if (defaults.boolForKey(QStringLiteral("showLeftPane")))
        dispatcher.after(kApplyAfterMs, [&window] { window.expandSplitView(); });
    else
        dispatcher.after(kApplyAfterMs, [&window] { window.collapseSplitView(); });
    if (device.showRootForApp() != defaults.boolForKey(QStringLiteral("showRootForApps")) &&
        device.rootPartition() == QBPartitionApp && attached) {
        dispatcher.after(kApplyAfterMs, [&device] { device.connectToProperPartition(); });
        dispatcher.after(kApplyAfterMs, [&device] { device.loadColumnZero(); });
    }
    if (device.showFileSystemOnLeftPane() != defaults.boolForKey(QStringLiteral("showFileSystemOnLeftPane")) &&
        attached)
        device.rebuildLeftPane();
    // Every setting was written when it changed: nothing is left to store.
    if ((device.isDeviceConnected() || device.isAniPodLoaded()) && attached)
        window.showToolBar();
    if (m_prefsWindow)
        m_prefsWindow->close();
    const int partition = device.rootPartition();
    if ((partition == QBPartitionQuenbarFolder || partition == QBPartitionMedia || partition == QBPartitionRoot) &&
        attached) {
        MainWindowRefresh& refresh = m_services.refresh;
        dispatcher.after(kRefreshAfterMs, [&refresh] { refresh.refresh(); });
    }
}

void PreferencesApplier::spinnTreadOnIphoneHandler()
{
    PreferencesDevice& device = m_services.device;
    m_services.workers.start("getAppListingDic", [&device] { device.getAppListingDic(); });
}
