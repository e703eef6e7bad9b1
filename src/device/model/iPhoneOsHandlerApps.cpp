// The device model's left-pane groups and app list.
#include "iPhoneOsHandler.h"

#include "AppListing.h"
#include "LeftPaneContents.h"

#include "browser/DeviceBrowser.h"
#include "browser/DeviceLeftPane.h"
#include "platform/Dispatcher.h"
#include "platform/UserDefaults.h"
#include "shell/MainWindowServices.h"

void iPhoneOsHandler::createContentsArray()
{
    try {
        m_showFileSystemOnLeftPane = m_services.defaults.boolForKey(QStringLiteral("showFileSystemOnLeftPane"));
        m_contentsArray.clear();
        m_foldersArray.clear();
        SessionTurn turn;
        if (!connectMedia(turn))
            return;
        LeftPaneContents::Device device;
        device.jailbroken = m_session->isJailbroken();
        device.hasPhoneData = m_session->hasPhoneData();
        device.isNotIPad = m_session->isNotIPad();
        device.isIPhone = m_session->isIPhone();
        m_isJailBroken = device.jailbroken;
        m_quenbarFolderExists = m_session->isDirectory("/Quenbar") || m_session->isDirectory("/User/Media/Quenbar");
        turn.unlock();

        const LeftPaneContents contents = LeftPaneContents::build(device, m_showFileSystemOnLeftPane);
        m_foldersArray = contents.foldersArray;
        m_contentsArray = contents.contentsArray;
        m_parentContentArray = contents.parentContentArray;
    } catch (...) {
        m_failures.report(QStringLiteral("There was an loading the device's content."),
                          QStringLiteral("createContentsArray"), std::current_exception());
    }
}

void iPhoneOsHandler::getAppListingDic()
{
    // The main thread never waits for a worker's turn: it keeps the list it has.
    SessionTurn turn;
    if (m_dispatcher.isMainThread() && !takeActionTurn(turn, QStringLiteral("Loading Apps")))
        return;
    const bool showAll = m_services.defaults.boolForKey(QStringLiteral("showAllApps"));
    const bool changed = showAll != m_showAllApps;
    if (changed)
        m_dispatcher.call([this] {
            m_services.window.showLoading(false, QStringLiteral("Loading Apps, please wait..."), true);
        });
    m_showAllApps = showAll;

    // A worker takes its turn once it no longer waits for the main thread.
    if (!turn.owns_lock())
        turn = takeSessionTurn();
    std::vector<iOSDevice::InstalledApp> apps;
    // A failed lookup leaves the list empty: the group shows only the placeholder.
    m_session->getApplications(showAll, apps);
    turn.unlock();
    // Icons are read from the cache here, off the main thread when called from a worker.
    AppListing listing = AppListing::build(apps, m_cachePath);

    m_dispatcher.call([&] {
        m_appsDic = std::move(listing.appsDic);
        m_iconDic = std::move(listing.iconDic);
        m_nodalixExists = listing.nodalixExists;
        m_editions = {listing.ostraneAppPresent, listing.nodalixProAppPresent};
        if (changed) {
            m_services.leftPane.reloadApplicationItem();
            m_services.window.hideLoading();
            m_services.browser.setInitialPath();
        }
    });
}
