#pragma once

#include "platform/RecordedSingleton.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>

class AppDelegateHost;
class MakerWebService;

namespace platform {
class AlertPresenter;
class Dispatcher;
class UserDefaults;
class Workspace;
} // namespace platform

// The application's delegate: it gives every setting its factory value, runs
// the connectivity probe and the media player's version gate, opens or closes
// the left pane at the end of launching and writes the last location at quit.
class QBAppDelegate : public QObject, public platform::RecordedSingleton<QBAppDelegate> {
    Q_OBJECT
public:
    struct Services {
        platform::UserDefaults& defaults;
        platform::Dispatcher& dispatcher;
        platform::AlertPresenter& alerts;
        platform::Workspace& workspace;
        // The probe's service; null means the probe always fails.
        MakerWebService* webService = nullptr;
        // The media player's Info.plist, whose "CFBundleVersion" the gate reads.
        QString mediaPlayerInfoPath;
        // Ends the program.
        std::function<void()> terminate;
    };

    // Records the first delegate as the shared one and writes the factory defaults.
    explicit QBAppDelegate(Services services);

    void setHost(AppDelegateHost* host) { m_host = host; }

    void setFactoryDefault();
    // Start-up: the probe, the version gate after 1 s and the window's frame.
    void awakeFromNib();
    void applicationDidFinishLaunching();
    bool applicationShouldTerminateAfterLastWindowClosed();
    void applicationWillTerminate();
    // Writes "lastPosition" when a device is connected and there is a place to record.
    void savePathToPrefs();

    // The probe: fetches the maker's test page and judges it 5 s later.
    void checkForConnectionStart();
    void killCheckForConnectionThread(unsigned probe);
    // The version gate: below 10.5, or no player, asks to install one.
    void checkForiTunesVersion();

    bool canConnect() const { return m_canConnect; }
    void setCanConnect(bool canConnect) { m_canConnect = canConnect; }
    bool connectionWasChecked() const { return m_connectionWasChecked; }
    const std::optional<QString>& theConnection() const { return m_theConnection; }

    // The media player's version; 0 when the file or the key is missing.
    static QString mediaPlayerVersion(const QString& infoPlistPath);
    // Compares dotted versions component by component: <0, 0 or >0.
    static int compareVersions(const QString& a, const QString& b);

    static QUrl mediaPlayerDownloadPage();

private:
    // The settings file found at start-up was set aside: said once, with where it went.
    void tellSettingsWereReset(const QString& problem);
    Services m_services;
    AppDelegateHost* m_host = nullptr;

    std::optional<QString> m_theConnection;
    bool m_connectionWasChecked = false;
    std::atomic<bool> m_canConnect{false};
    unsigned m_probe = 0;
};
