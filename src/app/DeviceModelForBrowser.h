#pragma once

#include "browser/BrowserDeviceModel.h"
#include "browser/LeftPaneDeviceModel.h"
#include "device/model/DeviceLeftPane.h"

// The device model as the left pane and the column browser ask for it. The
// model is made after the browser, so it is reached when asked for.
class DeviceModelForBrowser : public LeftPaneDeviceModel, public BrowserDeviceModel {
public:
    bool isDeviceConnected() const override;
    QStringList parentContentArray() const override;
    QStringList foldersArray() const override;
    QStringList contentsArray() const override;
    QMap<QString, QString> appsDic() const override;
    QImage iconForApp(const QString& bundleIdentifier) const override;
    int rootPartition() const override;
    void setRootPartition(int partition) override;
    QString rootPath() const override;
    QString currentAppBundleIdentifier() const override;
    void connectToProperPartition(const LeftPanePlace& place, std::function<void()> whenEnded) override;
    void afterPlaceSwitches(std::function<void()> then) override;
    void returnToPlace(int partition, const QString& rootPath, const QString& bundleIdentifier) override;
    void findOnPlace(const QString& path, bool folder, std::function<void(bool found)> answer) override;
    void openFile(const QString& absolutePath) override;
    bool nodalixExists() const override;

    // A left-pane place as the device model names its rows.
    static DeviceLeftPane::Row rowOf(const LeftPanePlace& place);
};
