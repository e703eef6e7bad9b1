#pragma once

#include "shell/AppDelegateHost.h"

#include <QStringList>

// A window and device model as the delegate sees them, recording its calls.
class FakeAppDelegateHost : public AppDelegateHost {
public:
    void expandSplitView() override { calls << QStringLiteral("expand"); }
    void collapseSplitView() override { calls << QStringLiteral("collapse"); }
    void endAttachedSheet() override { calls << QStringLiteral("endSheet"); }
    void setFrameAutosaveName(const QString& name) override { calls << QStringLiteral("frame:") + name; }
    bool isDeviceConnected() const override { return connected; }
    int rootPartition() const override { return partition; }
    std::optional<QString> browserPath() const override { return path; }
    std::optional<QString> selectedLeftPaneTitle() const override { return title; }
    bool isBookMark() const override { return bookMark; }

    bool connected = true;
    int partition = 1;
    std::optional<QString> path = QStringLiteral("/DCIM/100APPLE");
    std::optional<QString> title = QStringLiteral("Media");
    bool bookMark = false;
    QStringList calls;
};
