// The device model's left-pane groups and app list.
#include "iPhoneOsHandler.h"

#include "AppListing.h"
#include "LeftPaneContents.h"

#include "DeviceBrowser.h"
#include "DeviceLeftPane.h"
#include "platform/Dispatcher.h"
#include "platform/UserDefaults.h"
#include "uibase/MainWindowServices.h"

void iPhoneOsHandler::createContentsArray()
{
    std::optional<DeviceContents> contents;
    {
        SessionTurn turn;
        contents = readDeviceContents(turn);
    }
    installContents(contents);
}

std::optional<iPhoneOsHandler::DeviceContents> iPhoneOsHandler::readDeviceContents(SessionTurn& turn)
{
    try {
        if (!connectMedia(turn))
            return std::nullopt;
        DeviceContents contents;
        contents.device.jailbroken = m_session->isJailbroken();
        contents.device.hasPhoneData = m_session->hasPhoneData();
        contents.device.isNotIPad = m_session->isNotIPad();
        contents.device.isIPhone = m_session->isIPhone();
        contents.quenbarFolderExists = m_session->isDirectory("/Quenbar") ||
                                       m_session->isDirectory("/User/Media/Quenbar");
        return contents;
    } catch (...) {
        m_failures.report(QStringLiteral("There was an loading the device's content."),
                          QStringLiteral("createContentsArray"), std::current_exception());
        return std::nullopt;
    }
}

void iPhoneOsHandler::installContents(const std::optional<DeviceContents>& contents)
{
    m_showFileSystemOnLeftPane = m_services.defaults.boolForKey(QStringLiteral("showFileSystemOnLeftPane"));
    m_contentsArray.clear();
    m_foldersArray.clear();
    if (!contents)
        return;
    m_isJailBroken = contents->device.jailbroken;
    m_quenbarFolderExists = contents->quenbarFolderExists;
    const LeftPaneContents rows = LeftPaneContents::build(contents->device, m_showFileSystemOnLeftPane);
    m_foldersArray = rows.foldersArray;
    m_contentsArray = rows.contentsArray;
    m_parentContentArray = rows.parentContentArray;
}

void iPhoneOsHandler::getAppListingDic()
{
    listApps(m_connection);
}

ProductFolderMigration::Editions iPhoneOsHandler::listApps(unsigned connection)
{
    // The main thread never waits for a worker's turn: it keeps the list it has.
    SessionTurn turn;
    if (m_dispatcher.isMainThread() && !takeActionTurn(turn, QStringLiteral("Loading Apps")))
        return m_editions;
    const bool showAll = m_services.defaults.boolForKey(QStringLiteral("showAllApps"));
    const bool changed = showAll != m_showAllApps;
    if (changed)
        m_dispatcher.call(
            [this] { m_services.window.showLoading(false, QStringLiteral("Loading Apps, please wait..."), true); });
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
    const ProductFolderMigration::Editions editions{listing.ostraneAppPresent, listing.nodalixProAppPresent};

    m_dispatcher.call([&] {
        // The apps of a device that has left meanwhile are not shown.
        const bool current = m_connection == connection;
        if (current) {
            m_appsDic = std::move(listing.appsDic);
            m_iconDic = std::move(listing.iconDic);
            m_nodalixExists = listing.nodalixExists;
            m_editions = editions;
        }
        if (changed) {
            if (current)
                m_services.leftPane.reloadApplicationItem();
            m_services.window.hideLoading();
            if (current)
                m_services.browser.setInitialPath();
        }
    });
    return editions;
}
