#pragma once

#include "BrowserForDeviceModel.h"
#include "BrowserForFileActions.h"
#include "DeviceModelForBrowser.h"
#include "DeviceModelForFileActions.h"
#include "DeviceModelForMedia.h"
#include "DeviceModelForPreferences.h"
#include "LeftPanesForMedia.h"
#include "ShortcutsForFileActions.h"

#include "browser/BrowserDragAndDrop.h"
#include "browser/DeviceTreeModel.h"
#include "browser/ICloudFolderOpener.h"
#include "browser/QBBrowserDataSource.h"
#include "browser/QBCameraInterfaceHandler.h"
#include "browser/QBOutlineViewDataSourceForNoDevice.h"
#include "browser/QBOutlineViewDataSourceForiOS.h"
#include "browser/QBiCloudManager.h"
#include "browser/ui/QBNSOutlineView.h"
#include "device/model/iPhoneOsHandler.h"
#include "media/MediaLibraryHandler.h"
#include "media/QBCopyToFolder.h"
#include "media/QBCopyToiTunes.h"
#include "media/QBCopyWizard.h"
#include "media/QBOutlineViewDataSourceForNoniOS.h"
#include "media/QBiPodInterfaceHandler.h"
#include "media/QuenbarScriptServer.h"
#include "media/TrackDragExport.h"
#include "media/iPodHelper.h"
#include "personaldata/loaders/DevicePersonalDataLoaders.h"
#include "personaldata/loaders/ui/BackupPasswordWindow.h"
#include "platform/NotificationBus.h"
#include "shell/PreferencesApplier.h"
#include "shell/QBAppDelegate.h"
#include "shell/QBFileActions.h"
#include "shell/QBInformationPages.h"
#include "shell/QBInterfaceHandler.h"
#include "shell/ui/FileDialogOpenPanel.h"
#include "shell/ui/GetInfoWindows.h"
#include "shell/ui/MessageBoxPresenter.h"
#include "shell/ui/QBWindow.h"
#include "shell/ui/ShellAppDelegateHost.h"
#include "uibase/ActionFailureReporter.h"
#include "uibase/MakerWebService.h"
#include "uibase/QBAlertManager.h"
#include "uibase/QBLogsManager.h"
#include "viewers/PersonalDataViewers.h"
#include "viewers/ViewerExportJob.h"

#include <chrono>
#include <memory>

class ClassicIPodDisks;
class QBNSBrowser;
class AddressBookViewer;
class CallHistoryViewer;
class NotesViewer;
class SmsViewer;
class VoiceMailViewer;
class VoiceMemoViewer;
struct ViewerWidgetServices;
class QBIKCameraDeviceView;
class QBPrefsWindowController;

namespace platform {
class AlertPresenter;
class Dispatcher;
class UserDefaults;
class Workspace;
namespace mobiledevice {
class DeviceManager;
}
} // namespace platform

// The whole program: every service, the main window, the left panes, the
// column browser, the file actions and the device model, made in the order
// they depend on each other and wired together. main() runs one; the
// end-to-end tests run one over the simulated device.
class QuenbarProgram {
public:
    struct Settings {
        platform::Dispatcher& dispatcher;
        platform::UserDefaults& defaults;
        platform::Workspace& workspace;
        std::shared_ptr<platform::mobiledevice::DeviceManager> devices;
        // Alerts and questions; null: message boxes over the main window.
        platform::AlertPresenter* alerts = nullptr;
        // The backup password window; null: the program's own over the main window.
        BackupPasswordPrompt* passwords = nullptr;
        // Where classic iPods are found; null: this computer's disks.
        std::shared_ptr<ClassicIPodDisks> iPodDisks = nullptr;
        // Whose "Library/Mobile Documents" holds the iCloud app folders; empty: the user's.
        QString homeFolder{};
    };

    explicit QuenbarProgram(Settings settings);
    ~QuenbarProgram();

    // The start-up steps, then the window on screen.
    void start();
    // Writes the last location and closes what is open, before quitting.
    void willTerminate();
    // The main window was closed: true when the program is to quit.
    bool lastWindowClosed();
    // Before the program goes: asks a running copy to stop, then serves the
    // event loop until the workers, which use the program, have ended or
    // `limit` has passed. True when none runs any more; the program is not to
    // be destroyed under a running worker.
    bool finishWork(std::chrono::milliseconds limit);

    // The devices of the demo, built afresh into the program's data folder, or
    // the devices on USB. A demo without its iPhone serves no device at all.
    static std::shared_ptr<platform::mobiledevice::DeviceManager>
    makeDeviceManager(bool demo, platform::Dispatcher& dispatcher, bool demoIPhone = true);
    // The demo's classic iPod, built afresh into the program's data folder;
    // null when it cannot be built.
    static std::shared_ptr<ClassicIPodDisks> makeDemoClassicIPod();
    // The home folder of the demo, with an iCloud folder of one of the demo device's apps.
    static QString demoHomeFolder();

    QBWindow& window() { return m_window; }
    QBInterfaceHandler& interfaceHandler() { return m_interfaceHandler; }
    QBFileActions& fileActions() { return m_fileActions; }
    QBOutlineViewDataSourceForiOS& iosPane() { return m_iosPane; }
    QBNSOutlineView& outline() { return m_outline; }
    QBNSBrowser& browser() { return m_browser; }
    DeviceTreeModel& tree() { return m_tree; }
    QBBrowserDataSource& browserSource() { return m_browserSource; }
    BrowserDragAndDrop& dragAndDrop() { return m_dragAndDrop; }
    iPhoneOsHandler& model() { return *m_model; }
    DevicePersonalDataLoaders& loaders() { return m_loaders; }
    PersonalDataViewers& viewers() { return m_viewers; }
    SmsViewer& smsViewer() { return m_smsViewer; }
    CallHistoryViewer& callHistoryViewer() { return m_callHistoryViewer; }
    AddressBookViewer& addressBookViewer() { return m_addressBookViewer; }
    NotesViewer& notesViewer() { return m_notesViewer; }
    VoiceMailViewer& voiceMailViewer() { return m_voiceMailViewer; }
    VoiceMemoViewer& voiceMemoViewer() { return m_voiceMemoViewer; }
    MediaLibraryHandler& media() { return m_media; }
    QBiPodInterfaceHandler& mediaView() { return m_mediaView; }
    QBCopyToFolder& folderCopy() { return m_folderCopy; }
    QBCopyWizard& copyWizard() { return m_copyWizard; }
    QBCopyToiTunes& mediaPlayerCopy() { return m_mediaPlayerCopy; }
    TrackDragExport& trackDrag() { return m_trackDrag; }
    iPodHelper& iPodWatcher() { return m_iPodWatcher; }
    QBOutlineViewDataSourceForNoniOS& classicPane() { return m_classicPane; }
    PreferencesApplier& preferences() { return m_prefsApplier; }
    QBCameraInterfaceHandler& photos() { return m_photos; }
    QBPrefsWindowController& preferencesWindow() { return *m_prefsWindow; }

private:
    // What the viewers' widgets use of the program.
    ViewerWidgetServices viewerServices();
    void connectActions();

    Settings m_settings;
    MessageBoxPresenter m_messageBoxes;
    platform::AlertPresenter& m_alerts;
    MakerWebService m_webService;
    QString m_resources;
    QBAppDelegate m_delegate;
    QBAlertManager m_alertManager;
    QBLogsManager m_logs;

    QBInterfaceHandler m_interfaceHandler;
    QBWindow m_window;
    ShellAppDelegateHost m_host;
    QBInformationPages m_pages;

    QBNSOutlineView m_outline;
    QBNSBrowser& m_browser;
    ActionFailureReporter m_failures;
    ICloudFolderOpener m_iCloudOpener;

    std::shared_ptr<ClassicIPodDisks> m_iPodDisks;
    iPodHelper m_iPodWatcher;
    MediaLibraryHandler m_media;
    QBiPodInterfaceHandler m_mediaView;
    QBCopyToFolder m_folderCopy;
    QBCopyWizard m_copyWizard;
    TrackDragExport m_trackDrag;
    QBOutlineViewDataSourceForNoniOS m_classicPane;
    DeviceModelForMedia m_deviceForMedia;
    platform::NotificationBus m_relayBus;
    QuenbarScriptServer m_scriptServer;
    QBCopyToiTunes m_mediaPlayerCopy;

    DeviceModelForBrowser m_deviceForBrowser;
    DeviceTreeModel m_tree;

    BrowserForFileActions m_browserForActions;
    DeviceModelForFileActions m_deviceForActions;
    ShortcutsForFileActions m_shortcutsForActions;
    FileDialogOpenPanel m_openPanel;
    GetInfoWindows m_infoWindows;
    QBFileActions m_fileActions;

    QBBrowserDataSource m_browserSource;
    BrowserDragAndDrop m_dragAndDrop;
    QBCameraInterfaceHandler m_photos;
    QBIKCameraDeviceView* m_cameraView = nullptr;
    QBOutlineViewDataSourceForiOS m_iosPane;
    QBOutlineViewDataSourceForNoDevice m_noDevicePane;
    LeftPanesForMedia m_panesForMedia;

    BrowserForDeviceModel m_browserForModel;
    ViewerExportJob m_viewerExports;
    SmsViewer& m_smsViewer;
    CallHistoryViewer& m_callHistoryViewer;
    AddressBookViewer& m_addressBookViewer;
    NotesViewer& m_notesViewer;
    // The voicemail and voice memo viewers fetch their audio through the loaders, made after them.
    VoiceMailViewer& m_voiceMailViewer;
    VoiceMemoViewer& m_voiceMemoViewer;
    PersonalDataViewers m_viewers;
    BackupPasswordWindow m_passwordWindow;
    DevicePersonalDataLoaders m_loaders;
    QBiCloudManager m_iCloudFolders;
    std::unique_ptr<iPhoneOsHandler> m_model;

    DeviceModelForPreferences m_deviceForPrefs;
    PreferencesApplier m_prefsApplier;
    QBPrefsWindowController* m_prefsWindow = nullptr;
};
