#pragma once

class ActionFailureReporter;
class MainWindowRefresh;
class PreferencesDevice;
class PreferencesWindowPresenter;
class QBInterfaceHandler;

namespace platform {
class Dispatcher;
class UserDefaults;
class Workers;
} // namespace platform

// Opens the preferences window and, when the user saves, brings the running
// program in line with what the window stored: the sync message, the media
// player's automatic backups, the app listing, the left pane and its
// file-system group, the app containers' root, the toolbar and the browser.
// The window's controls write their settings as they change, so Cancel only
// closes it. Main thread.
class PreferencesApplier {
public:
    struct Services {
        platform::UserDefaults& defaults;
        platform::Dispatcher& dispatcher;
        platform::Workers& workers;
        QBInterfaceHandler& window;
        PreferencesDevice& device;
        MainWindowRefresh& refresh;
        // Alert "There was an Error Saving Preferences", loading sheet hidden, error log.
        ActionFailureReporter& failures;
    };

    explicit PreferencesApplier(Services services);

    void setPreferencesWindow(PreferencesWindowPresenter* window) { m_prefsWindow = window; }

    void showPreferenceWindow();
    // Save: applies the settings, then closes the window.
    void closePreferenceWindow();
    // Cancel.
    void closePreferenceWindowWithoutSaving();

private:
    void applySettings();
    // The app listing again, on a worker of its own.
    void spinnTreadOnIphoneHandler();

    Services m_services;
    PreferencesWindowPresenter* m_prefsWindow = nullptr;
};
