#include "QBiCloudManager.h"

#include "ICloudScan.h"

#include "platform/Exception.h"
#include "uibase/QBLogsManager.h"

#include <memory>

QBiCloudManager::QBiCloudManager(QString cacheFolder, QString homeFolder, QBLogsManager& logs)
    : m_cacheFolder(std::move(cacheFolder)), m_homeFolder(std::move(homeFolder)), m_logs(logs)
{
}

void QBiCloudManager::getApps()
{
    setICloudAppDic(scanApps());
}

QBiCloudManager::Apps QBiCloudManager::scanApps() const
{
    Apps apps;
    const iCloudScanFolders folders{m_cacheFolder.toStdString(),
                                    (m_homeFolder + QStringLiteral("/Library/Mobile Documents")).toStdString()};
    SRVD::ErrorInfo* slot = nullptr;
    const std::vector<iCloudAppEntry> entries = getICloudApps(folders, &slot);
    if (const std::unique_ptr<SRVD::ErrorInfo> error(slot); error) {
        const std::string title = "Error in Loading iCloud Apps";
        m_logs.insertQuenbarLogWithTitle(QString::fromStdString(title), platform::Exception(title, error->message()));
        return apps;
    }
    for (const iCloudAppEntry& entry : entries)
        apps.insert(QString::fromStdString(entry.bundleId()),
                    QBiCloudApp{QString::fromStdString(entry.bundleName()), QString::fromStdString(entry.iconPath()),
                                QString::fromStdString(entry.documentFolderPath()),
                                QString::fromStdString(entry.bundleId())});
    return apps;
}

std::vector<QBiCloudApp> QBiCloudManager::iCloudApps() const
{
    return std::vector<QBiCloudApp>(m_iCloudAppDic.cbegin(), m_iCloudAppDic.cend());
}
