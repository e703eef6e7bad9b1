#pragma once

#include "uibase/FileActionsDeviceModel.h"

// The device model as the main window's file actions ask for it. The model
// is made after the actions, so it is reached when asked for.
class DeviceModelForFileActions : public FileActionsDeviceModel {
public:
    QString rootPath() const override;
    bool createFolderOnDevice(const QString& folder, const QString& name) override;
    bool renameFile(const QString& oldPath, const QString& newName) override;
    bool moveFiles(const QStringList& paths, const QString& folder) override;
    QStringList undoArray() const override;
    QString undoPath() const override;
    void stopCopying() override;
    void connectToProperPartition() override;
    std::optional<QString> getCreationDateForFile(const QString& path) override;
    std::optional<QString> getModificationDateForFile(const QString& path) override;
    QString getFileSize(const QString& path) override;
    bool deleteItems(const QStringList& paths) override;
    bool copyFilesToDevice(const QVariantMap& request) override;
    bool copyFilesFromDevice(const QVariantMap& request) override;
};
