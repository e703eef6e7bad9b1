#pragma once

#include <QString>
#include <QUrl>

namespace platform {

// The desktop's ways of opening things: addresses in the default browser,
// files and folders in their default applications.
class Workspace {
public:
    virtual ~Workspace() = default;

    virtual bool openURL(const QUrl& url) = 0;
    virtual bool openFile(const QString& path) = 0;
    // A process of this user runs the program named `executable`.
    virtual bool isApplicationRunning(const QString& executable) = 0;

    // The program's workspace, over the desktop services. Its users are
    // given a workspace, so tests give them fakes.
    static Workspace& sharedInstance();
};

} // namespace platform
