#pragma once

#include "ICloudAppList.h"
#include "device/model/ICloudAppFolders.h"

#include <QMap>
#include <QString>

class QBLogsManager;

// This computer's iCloud app folders that belong to apps a device has shown:
// rescanned when a device connects, listed by the left panes. A folder that
// cannot be scanned goes to the error log only. Main thread, but for scanApps().
class QBiCloudManager : public ICloudAppFolders, public ICloudAppList {
public:
    // `cacheFolder` holds the apps cache; `homeFolder` the user's "Library/Mobile Documents".
    QBiCloudManager(QString cacheFolder, QString homeFolder, QBLogsManager& logs);

    // Scans and shows what it found.
    void getApps();
    Apps scanApps() const override;
    std::vector<QBiCloudApp> iCloudApps() const override;

    const Apps& iCloudAppDic() const { return m_iCloudAppDic; }
    void setICloudAppDic(Apps apps) override { m_iCloudAppDic = std::move(apps); }

private:
    const QString m_cacheFolder;
    const QString m_homeFolder;
    QBLogsManager& m_logs;
    Apps m_iCloudAppDic;
};
