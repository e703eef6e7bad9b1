#pragma once

// What the main window's file actions talk to: the device model, the
// browser's selection, the left pane's shortcuts, the open panel and the Get
// Info windows, each recording what it is asked.
#include "platform/Exception.h"
#include "shell/FileActionsBrowser.h"
#include "shell/FileActionsShortcuts.h"
#include "shell/InfoWindowPresenter.h"
#include "uibase/FileActionsDeviceModel.h"
#include "uibase/OpenPanelPresenter.h"

#include <mutex>
#include <stdexcept>
#include <vector>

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

class FakeFileActionsBrowser : public FileActionsBrowser {
public:
    QList<Node> selectedNodes() const override { return selected; }
    int selectedColumn() const override { return column; }
    void reloadNodesAfterAction(const QVariantMap& action) override { reloads.push_back(action); }
    void refreshBrowser() override { ++refreshes; }
    void openFileOnDevice() override { ++opens; }

    QList<Node> selected;
    int column = 0;
    std::vector<QVariantMap> reloads;
    int refreshes = 0;
    int opens = 0;
};

class FakeShortcuts : public FileActionsShortcuts {
public:
    std::optional<Row> selectedRow() const override { return row; }
    void addBookMark(const QString& path, bool isDirectory, const QString& name) override
    {
        calls << QStringLiteral("add(%1,%2,%3)").arg(path, isDirectory ? "folder" : "file", name);
    }
    void editBookMark(const QString& name) override { calls << QStringLiteral("edit(%1)").arg(name); }
    void deleteBookMark(const QBBookmark::Key& shortcut) override
    {
        calls << QStringLiteral("delete(%1)").arg(shortcut.storageKey());
    }

    std::optional<Row> row;
    QStringList calls;
};

// The panel stays up until the test ends it as the user would.
class ScriptedOpenPanel : public OpenPanelPresenter {
public:
    void beginSheet(const Request& request, DidEnd didEnd) override
    {
        requests.push_back(request);
        m_didEnd = std::move(didEnd);
    }
    bool isOpen() const { return bool(m_didEnd); }
    void end(bool confirmed, const QStringList& paths)
    {
        if (!m_didEnd)
            throw std::logic_error("no open panel to end");
        std::exchange(m_didEnd, nullptr)(confirmed, paths);
    }

    std::vector<Request> requests;

private:
    DidEnd m_didEnd;
};

class RecordingInfoWindows : public InfoWindowPresenter {
public:
    void showInfoWindow(const Info& info) override { shown.push_back(info); }
    std::vector<Info> shown;
};

// One of each, for building the actions.
struct FileActionsFakes {
    FakeFileActionsBrowser browser;
    FakeShortcuts shortcuts;
    ScriptedOpenPanel openPanel;
    RecordingInfoWindows infoWindows;
};

} // namespace testsupport
