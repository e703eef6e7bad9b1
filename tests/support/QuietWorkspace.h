#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace testsupport {

// Opens nothing and says it opened; no other program runs. Keeps the
// addresses and files it was asked to open.
class QuietWorkspace : public platform::Workspace {
public:
    bool openURL(const QUrl& url) override
    {
        urls << url;
        return true;
    }
    bool openFile(const QString& path) override
    {
        files << path;
        return true;
    }
    bool isApplicationRunning(const QString&) override { return false; }

    QList<QUrl> urls;
    QStringList files;
};

} // namespace testsupport
