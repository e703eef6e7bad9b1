#pragma once

#include "platform/Exception.h"
#include "uibase/FileActionsDeviceModel.h"

#include <mutex>

namespace testsupport {

// The device model, recording its calls; the worker bodies run on workers.
class RecordingFileActionsDevice : public FileActionsDeviceModel {
public:
    QString rootPath() const override
    {
        if (failRootPath)
            throw platform::Exception("NSInternalInconsistencyException", "no place is open");
        return root;
    }
    bool createFolderOnDevice(const QString& folder, const QString& name) override
    {
        return add(QStringLiteral("createFolderOnDevice(%1,%2)").arg(folder, name));
    }
    bool renameFile(const QString& oldPath, const QString& newName) override
    {
        return add(QStringLiteral("renameFile(%1,%2)").arg(oldPath, newName));
    }
    bool moveFiles(const QStringList& paths, const QString& folder) override
    {
        if (failMoves)
            throw platform::Exception("NSInvalidArgumentException", "the move went wrong");
        return add(QStringLiteral("moveFiles(%1,%2)").arg(paths.join(QLatin1Char('|')), folder)) && !refuseMoves;
    }
    QStringList undoArray() const override { return undoItems; }
    QString undoPath() const override { return undoFolder; }
    void stopCopying() override { add(QStringLiteral("stopCopying")); }
    void connectToProperPartition() override { add(QStringLiteral("connectToProperPartition")); }
    std::optional<QString> getCreationDateForFile(const QString& path) override
    {
        if (failDates)
            throw platform::Exception("NSInvalidArgumentException", "no date for " + path.toStdString());
        return creation;
    }
    std::optional<QString> getModificationDateForFile(const QString&) override { return modification; }
    QString getFileSize(const QString&) override { return QStringLiteral("1 KB"); }
    bool deleteItems(const QStringList& paths) override
    {
        return add(QStringLiteral("deleteItems(%1)").arg(paths.join(QLatin1Char('|'))));
    }
    bool copyFilesToDevice(const QVariantMap& request) override
    {
        return add(transfer("copyFilesToDevice", request)) && !copiesFail;
    }
    bool copyFilesFromDevice(const QVariantMap& request) override
    {
        return add(transfer("copyFilesFromDevice", request)) && !copiesFail;
    }

    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    QString root = QStringLiteral("/");
    // Moves answer false, as when the device is busy with another operation.
    bool refuseMoves = false;
    QStringList undoItems;
    QString undoFolder;
    std::optional<QString> creation;
    std::optional<QString> modification;
    bool failDates = false;
    bool failRootPath = false;
    bool failMoves = false;
    bool copiesFail = false;

private:
    // The request exactly as the worker gets it: its keys and their values.
    static QString transfer(const char* name, const QVariantMap& request)
    {
        QStringList entries;
        for (auto entry = request.begin(); entry != request.end(); ++entry) {
            const QString value = entry.value().typeId() == QMetaType::QStringList
                                      ? QLatin1Char('[') + entry.value().toStringList().join(QLatin1Char('|')) +
                                            QLatin1Char(']')
                                      : entry.value().toString();
            entries << entry.key() + QLatin1Char('=') + value;
        }
        return QStringLiteral("%1(%2)").arg(QString::fromLatin1(name), entries.join(QLatin1Char(',')));
    }
    bool add(const QString& call)
    {
        std::lock_guard lock(m_mutex);
        m_calls << call;
        return true;
    }

    mutable std::mutex m_mutex;
    QStringList m_calls;
};

} // namespace testsupport
