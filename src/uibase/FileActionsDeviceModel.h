#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// What the main window's file actions ask of the device model.
class FileActionsDeviceModel {
public:
    virtual ~FileActionsDeviceModel() = default;

    // The current place's root folder.
    virtual QString rootPath() const = 0;

    // Main thread; each reports its own failures.
    virtual bool createFolderOnDevice(const QString& folder, const QString& name) = 0;
    virtual bool renameFile(const QString& oldPath, const QString& newName) = 0;
    virtual bool moveFiles(const QStringList& paths, const QString& folder) = 0;
    // The last move: where the items are now and the folder they came from.
    virtual QStringList undoArray() const = 0;
    virtual QString undoPath() const = 0;
    // Asks the running copy to stop before its next chunk.
    virtual void stopCopying() = 0;
    // Opens the selected left-pane row's place again (its data is read anew).
    virtual void connectToProperPartition() = 0;

    // Queries, any thread.
    virtual std::optional<QString> getCreationDateForFile(const QString& path) = 0;
    virtual std::optional<QString> getModificationDateForFile(const QString& path) = 0;
    virtual QString getFileSize(const QString& path) = 0;

    // Worker bodies. Transfers take {"Array": source paths, "Path": destination folder}.
    virtual bool deleteItems(const QStringList& paths) = 0;
    virtual bool copyFilesToDevice(const QVariantMap& request) = 0;
    virtual bool copyFilesFromDevice(const QVariantMap& request) = 0;

    // The one argument of the transfers.
    static QVariantMap transferRequest(const QStringList& sources, const QString& folder)
    {
        return {{QStringLiteral("Array"), sources}, {QStringLiteral("Path"), folder}};
    }
};
