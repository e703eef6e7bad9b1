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
    // Opens the file in the application of the desktop entry `application`
    // ("org.example.App.desktop"); false when it is not installed or does not start.
    virtual bool openFileWithApplication(const QString& path, const QString& application)
    {
        (void)path;
        (void)application;
        return false;
    }
    // Opens the file in the default application for `mimeType`, whatever its
    // name suggests; without one, as openFile does.
    virtual bool openFileAs(const QString& path, const QString& mimeType)
    {
        (void)mimeType;
        return openFile(path);
    }
    // A process of this user runs the program named `executable`.
    virtual bool isApplicationRunning(const QString& executable) = 0;

    // The program's workspace, over the desktop services. Its users are
    // given a workspace, so tests give them fakes.
    static Workspace& sharedInstance();
};

} // namespace platform
