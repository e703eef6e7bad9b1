#pragma once

// What the main window's file actions talk to: the device model, the
// browser's selection, the left pane's shortcuts, the open panel and the Get
// Info windows, each recording what it is asked.
#include "shell/FileActionsBrowser.h"
#include "shell/FileActionsShortcuts.h"
#include "shell/InfoWindowPresenter.h"
#include "support/RecordingFileActionsDevice.h"
#include "support/ScriptedOpenPanel.h"

#include <vector>

namespace testsupport {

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
