/*
 * Builds the application as one graph of objects and runs it. The static makers supply real or
 * simulated devices and a demo iPod, the constructor makes the parts and hands them references to
 * each other, and its body closes the circles with setters, makes the device model and connects
 * the window's signals. Parts made before the model reach it through adapters or lambdas that look
 * it up at the time of the call, so they must not ask for it earlier. After construction start()
 * shows the window, and finishWork() winds down copies and workers at the end.
 */
#include "QuenbarProgram.h"

#include "DemoClassicIPodDisks.h"
#include "DemoDeviceBuilder.h"

#include "backuptool/SimulatedDeviceBackup.h"
#include "browser/iOSDeviceFolderLister.h"
#include "browser/ui/QBIKCameraDeviceView.h"
#include "browser/ui/QBNSBrowser.h"
#include "media/SystemClassicIPodDisks.h"
#include "media/ui/CopyWizardDialog.h"
#include "media/ui/iPodView.h"
#include "platform/Paths.h"
#include "platform/SoundPlayer.h"
#include "platform/Workers.h"
#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"
#include "shell/QBGeneralUtilities.h"
#include "shell/ui/NameSheet.h"
#include "shell/ui/QBPrefsWindowController.h"
#include "uibase/iPodHandler.h"
#include "viewers/ui/AddressBookViewer.h"
#include "viewers/ui/CallHistoryViewer.h"
#include "viewers/ui/NotesViewer.h"
#include "viewers/ui/SmsViewer.h"
#include "viewers/ui/VoiceMailViewer.h"
#include "viewers/ui/VoiceMemoViewer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace {
// Called from the constructor's initialiser list, so the window has to be constructed before the
// browser member. The widget is handed to the window, and the caller keeps just a reference.
QBNSBrowser& installBrowser(QBWindow& window)
{
    auto* browser = new QBNSBrowser;
    window.setViewWidget(QBView::Browser, browser);
    return *browser;
}

// While another application waits for the copies of dragged items, the window
// goes on: its loading sheet shows the copy and its Stop button ends it.
void runEventsUntil(const std::function<bool()>& finished)
{
    // WaitForMoreEvents sleeps until an event arrives, and finished() is asked again only after
    // that. Whatever makes it true must therefore also post an event to this thread, or the loop
    // stays asleep. If it is true at the start, no events are handled.
    while (!finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
} // namespace

// There are three outcomes: real devices when demo is false, an empty folder of simulated devices
// when demo is true without demoIPhone, and a built demo device when both are true. demoIPhone has
// no effect without demo. A failed build is reported on stderr and the simulated manager is made
// all the same, on whatever the folder then holds.
std::shared_ptr<platform::mobiledevice::DeviceManager>
QuenbarProgram::makeDeviceManager(bool demo, platform::Dispatcher& dispatcher, bool demoIPhone)
{
    if (!demo)
        return std::make_shared<platform::mobiledevice::LibimobiledeviceManager>(dispatcher);
    // The builder, the backup tool's environment variable and the simulated manager are all given
    // this one path, so that they see the same devices.
    const std::string devices = platform::Paths::applicationSupportDir() + "/DemoDevices";
    DemoDeviceBuilder builder;
    if (!demoIPhone) {
        std::error_code ec;
        // Clears away a demo iPhone that an earlier run may have left, which would otherwise show
        // up as connected. The error_code forms report a failure through ec instead of throwing.
        std::filesystem::remove_all(devices, ec);
        std::filesystem::create_directories(devices, ec);
    } else if (builder.build(devices).empty())
        std::fprintf(stderr, "quenbar: the demo device could not be built: %s\n", builder.errorText().c_str());
    // The backup tool finds the simulated devices here.
    ::setenv(backupformat::SimulatedDeviceBackup::kDevicesVariable, devices.c_str(), 1);
    return std::make_shared<platform::mobiledevice::SimulatedDeviceManager>(devices, dispatcher);
}

// Returns null when the demo disk could not be built. The constructor takes a null iPodDisks
// setting to mean the system's disks, so a caller that passes this result straight on gets those
// instead of the demo.
std::shared_ptr<ClassicIPodDisks> QuenbarProgram::makeDemoClassicIPod()
{
    auto disks = std::make_shared<DemoClassicIPodDisks>(platform::Paths::applicationSupportDir() + "/Demo iPod");
    if (!disks->errorText().empty()) {
        std::fprintf(stderr, "quenbar: the demo iPod could not be built: %s\n", disks->errorText().c_str());
        return nullptr;
    }
    return disks;
}

QString QuenbarProgram::demoHomeFolder()
{
    return QString::fromStdString(platform::Paths::resource("demo-home"));
}

// Makes a new set for each viewer. The constructor calls it while members are still being made, so
// the interface handler and the viewer exports have to be declared before the viewers.
ViewerWidgetServices QuenbarProgram::viewerServices()
{
    return {m_viewerExports, m_interfaceHandler, m_settings.workspace,
            QString::fromStdString(platform::Paths::tempDir()), runEventsUntil};
}

// Members are constructed in the order of their declaration in the class, whatever the order
// written here. Several are given the address of, or a reference to, a member that comes later:
// the iOS pane gets m_iCloudFolders, and the voice viewers get m_loaders. Such a reference may be
// stored but not used until that member exists. A new member that calls into another one while
// being constructed must be declared after it.
QuenbarProgram::QuenbarProgram(Settings settings)
    : m_settings(std::move(settings)),
      m_alerts(m_settings.alerts ? *m_settings.alerts : static_cast<platform::AlertPresenter&>(m_messageBoxes)),
      m_webService(MakerWebService::configuredBaseUrl(m_settings.defaults)),
      m_resources(QString::fromStdString(platform::Paths::resourcesDir())),
      m_delegate({m_settings.defaults, m_settings.dispatcher, m_alerts, m_settings.workspace, &m_webService,
                  m_resources + QStringLiteral("/media-player/Info.plist"), [] { QCoreApplication::quit(); }}),
      m_alertManager(m_alerts, m_settings.dispatcher,
                     [] { return iPhoneOsHandler::sharedInstance().getLatestErrorMessage(); }),
      m_logs(m_settings.defaults, m_settings.dispatcher, &m_webService,
             QString::fromStdString(platform::Paths::logsDir()), QStringLiteral(QUENBAR_VERSION),
             QBLogsManager::readProductVersion()),
      m_interfaceHandler({m_settings.defaults, m_settings.dispatcher, m_alerts, platform::SoundPlayer::sharedInstance(),
                          m_settings.workspace, MediaPlayerPreferences::standard(), m_resources}),
      m_window(m_interfaceHandler, m_settings.defaults), m_host(m_window, m_interfaceHandler),
      m_pages(m_settings.dispatcher, m_delegate, m_settings.workspace, m_webService.baseUrl(), m_resources,
              [] { return QApplication::activeModalWidget() != nullptr; }),
      m_outline(*m_window.leftPane()), m_browser(installBrowser(m_window)),
      m_failures(m_alertManager, m_logs, m_interfaceHandler, m_settings.dispatcher),
      m_iCloudOpener(m_settings.defaults, m_alerts, m_settings.workspace,
                     [] { return QApplication::activeModalWidget() != nullptr; }),
      m_iPodDisks(m_settings.iPodDisks ? m_settings.iPodDisks : std::make_shared<SystemClassicIPodDisks>()),
      m_iPodWatcher(*m_iPodDisks, m_settings.dispatcher, platform::Workers::sharedInstance()),
      m_media({m_settings.dispatcher, platform::Workers::sharedInstance(), m_settings.workspace, m_interfaceHandler,
               m_alertManager, m_logs, m_iPodWatcher, platform::Paths::tempDir(),
               [](const QString& path) { return QBGeneralUtilities::sharedInstance().checkForAvailableSpace(path); }}),
      m_mediaView(m_media, m_settings.defaults),
      m_folderCopy({m_settings.dispatcher, platform::Workers::sharedInstance(), m_alerts, m_interfaceHandler,
                    m_alertManager, m_logs, m_settings.defaults, m_media, [this] { m_scriptServer.postQuit(); }}),
      m_copyWizard({m_settings.dispatcher, m_settings.defaults, m_settings.workspace, m_interfaceHandler, m_logs,
                    m_media, m_folderCopy, QStandardPaths::writableLocation(QStandardPaths::MusicLocation)}),
      m_trackDrag({m_settings.dispatcher, platform::Workers::sharedInstance(), m_interfaceHandler, m_alertManager,
                   m_failures, m_media, m_folderCopy, platform::Paths::tempDir()}),
      m_classicPane({m_outline, m_media, m_interfaceHandler, m_settings.dispatcher, m_iCloudOpener, m_logs}),
      m_scriptServer(m_relayBus, QCoreApplication::applicationDirPath() + QStringLiteral("/ScriptRelay")),
      m_mediaPlayerCopy({m_settings.dispatcher, platform::Workers::sharedInstance(), m_settings.defaults, m_logs,
                         m_alertManager, m_interfaceHandler, m_media, m_scriptServer,
                         QString::fromStdString(platform::Paths::resource("script.plist")),
                         QString::fromStdString(platform::Paths::resource("Sounds/Beep.mp3")),
                         [this](const QString& folder, const std::vector<iPodTrackPtr>& tracks) {
                             // The media player copy borrows the folder copy's check, so both ask
                             // about disk space in the same way.
                             return m_folderCopy.confirmDiskSpace(folder, tracks);
                         }}),
      m_tree({m_deviceForBrowser, std::make_shared<iOSDeviceFolderLister>([]() -> iOSDevice& {
                  // Looked up when a folder is listed, since the model is made only in the
                  // constructor's body.
                  return iPhoneOsHandler::sharedInstance().mobileDevice();
              }),
              m_settings.defaults, m_settings.dispatcher, m_interfaceHandler}),
      m_browserForActions(m_browser, m_tree), m_openPanel(m_window),
      m_infoWindows(
          m_window, [this](const QString& path) { return m_deviceForActions.getFileSize(path); },
          platform::Workers::sharedInstance(), m_settings.dispatcher),
      m_fileActions({m_interfaceHandler, m_browserForActions, m_deviceForActions, m_shortcutsForActions, m_openPanel,
                     m_infoWindows, m_alerts, m_alertManager, m_failures, m_settings.defaults,
                     platform::Workers::sharedInstance()}),
      m_browserSource({m_tree, m_browser, m_outline, m_deviceForBrowser, m_interfaceHandler, m_settings.defaults,
                       m_settings.dispatcher, m_failures, m_alerts, [this] { m_delegate.savePathToPrefs(); },
                       &m_fileActions}),
      m_dragAndDrop({m_tree, m_deviceForBrowser, m_deviceForActions, m_browserSource, m_interfaceHandler,
                     platform::Workers::sharedInstance(), m_settings.dispatcher, m_failures, platform::Paths::tempDir(),
                     runEventsUntil}),
      m_photos({m_settings.dispatcher, platform::Workers::sharedInstance(), m_interfaceHandler, m_alerts,
                m_alertManager, m_logs, m_openPanel, m_settings.workspace,
                [] {
                    iPhoneOsHandler& model = iPhoneOsHandler::sharedInstance();
                    // Opening the media connection and reading the identifier share one turn, so
                    // that both belong to the same session.
                    return model.inSessionTurn([&model] {
                        iOSDevice& session = model.mobileDevice();
                        // Without a connection the identifier is an empty string, and the device
                        // is not asked for one.
                        return QBCameraInterfaceHandler::Source{
                            session.openMediaConnection(), session.isConnected() ? session.getDeviceIdentifier() : ""};
                    });
                },
                QString::fromStdString(platform::Paths::applicationSupportDir()) + QStringLiteral("/Thumbnails"),
                QString::fromStdString(platform::Paths::tempDir()), runEventsUntil}),
      m_iosPane({m_deviceForBrowser, m_outline, m_browser, m_interfaceHandler, m_settings.defaults,
                 m_settings.dispatcher, m_alertManager, m_failures, m_iCloudOpener,
                 [this] { m_delegate.savePathToPrefs(); }, &m_media, &m_iCloudFolders, &m_photos, &m_fileActions}),
      m_noDevicePane(m_outline, m_iCloudOpener, &m_iCloudFolders),
      m_panesForMedia(m_outline, m_iosPane, m_classicPane, m_settings.dispatcher),
      m_browserForModel(m_outline, m_iosPane, m_browser, m_tree, m_browserSource),
      m_viewerExports({platform::Workers::sharedInstance(), m_settings.dispatcher, m_interfaceHandler, m_alertManager,
                       m_alerts, m_failures}),
      m_smsViewer(*new SmsViewer(viewerServices())), m_callHistoryViewer(*new CallHistoryViewer(viewerServices())),
      m_addressBookViewer(*new AddressBookViewer(viewerServices())),
      m_notesViewer(*new NotesViewer(viewerServices(), m_resources)),
      m_voiceMailViewer(*new VoiceMailViewer(viewerServices(), m_loaders)),
      m_voiceMemoViewer(*new VoiceMemoViewer(viewerServices(), m_loaders)), m_passwordWindow(&m_window),
      m_loaders({m_settings.dispatcher, platform::Workers::sharedInstance(), m_settings.defaults, m_alerts,
                 m_alertManager, m_failures, m_interfaceHandler, m_browserForModel, m_viewers,
                 m_settings.passwords ? *m_settings.passwords : static_cast<BackupPasswordPrompt&>(m_passwordWindow),
                 [this] { return m_pages.isModalWindowUp(); }, platform::Paths::tempDir()}),
      m_iCloudFolders(QString::fromStdString(platform::Paths::applicationSupportDir()),
                      m_settings.homeFolder.isEmpty() ? QDir::homePath() : m_settings.homeFolder, m_logs),
      m_deviceForPrefs(m_outline, m_iosPane, m_browserForModel, iPodHandler::sharedInstance()),
      m_prefsApplier({m_settings.defaults, m_settings.dispatcher, platform::Workers::sharedInstance(),
                      m_interfaceHandler, m_deviceForPrefs, m_fileActions, m_failures})
{
    // The window owns the viewers' widgets.
    m_window.setViewWidget(QBView::Sms, &m_smsViewer);
    m_window.setViewWidget(QBView::CallHistory, &m_callHistoryViewer);
    m_window.setViewWidget(QBView::AddressBook, &m_addressBookViewer);
    m_window.setViewWidget(QBView::Notes, &m_notesViewer);
    m_window.setViewWidget(QBView::VoiceMail, &m_voiceMailViewer);
    m_window.setViewWidget(QBView::VoiceMemo, &m_voiceMemoViewer);
    for (PersonalDataViewerWidget* viewer :
         std::initializer_list<PersonalDataViewerWidget*>{&m_smsViewer, &m_callHistoryViewer, &m_addressBookViewer,
                                                          &m_notesViewer, &m_voiceMailViewer, &m_voiceMemoViewer})
        QObject::connect(viewer, &PersonalDataViewerWidget::editStateChanged, &m_window,
                         &QBWindow::refreshEditCommands);
    // All six viewers are registered before the loop below, which walks this list to tell the
    // interface handler about them. A viewer added after the loop would be unknown to it.
    m_viewers.setSmsViewer(&m_smsViewer);
    m_viewers.setCallHistoryViewer(&m_callHistoryViewer);
    m_viewers.setAddressBookViewer(&m_addressBookViewer);
    m_viewers.setNotesViewer(&m_notesViewer);
    m_viewers.setVoiceMailViewer(&m_voiceMailViewer);
    m_viewers.setVoiceMemoViewer(&m_voiceMemoViewer);
    for (const auto& [view, viewer] : m_viewers.viewers())
        m_interfaceHandler.setViewer(view, viewer);
    // The viewer is looked up on each request, so the file actions keep no list of their own.
    m_fileActions.setViewers([this](QBView view) { return m_viewers.viewer(view); });
    // The alerts are needed by parts that are made before the window, so the message boxes get
    // their parent only now.
    m_messageBoxes.setParent(&m_window);
    m_interfaceHandler.setLogs(&m_logs);
    m_interfaceHandler.setLeftPane(&m_outline);
    m_delegate.setHost(&m_host);
    m_window.attachInformationPages(m_pages, m_settings.workspace);
    m_browser.setDataSource(&m_browserSource);
    m_browser.setDragAndDrop(&m_dragAndDrop);
    m_host.setBrowserLocation(&m_browserSource);
    m_outline.setNoDeviceDataSource(&m_noDevicePane);
    m_outline.setShortcutPane(&m_iosPane);
    auto* mediaView = new iPodView(m_media, m_mediaView);
    m_window.setViewWidget(QBView::IPod, mediaView);
    mediaView->setDragExport(&m_trackDrag, runEventsUntil);
    QObject::connect(mediaView, &iPodView::selectedTracksChanged, &m_copyWizard, &QBCopyWizard::setSelectedTracks);
    QObject::connect(&m_media, &MediaLibraryHandler::searchFieldCleared, &m_interfaceHandler,
                     [this] { m_interfaceHandler.setSearchText(QString()); });
    // No member keeps the dialog: it is given the window as its parent, which deletes it in the
    // usual Qt way.
    new CopyWizardDialog(m_copyWizard, m_settings.defaults, m_logs, &m_window);
    m_fileActions.setMediaCopy([this] { m_copyWizard.copyToComputer(); });
    // The media handler and these panes need each other: the classic pane is constructed with the
    // handler, and so the handler can learn of the panes only afterwards.
    m_media.setLeftPanes(&m_panesForMedia);
    m_media.setDevice(&m_deviceForMedia);
    m_folderCopy.setDevice(&m_deviceForMedia);
    m_mediaPlayerCopy.setDevice(&m_deviceForMedia);
    m_copyWizard.setMediaPlayerCopy(&m_mediaPlayerCopy);
    iPodHandler::setSharedInstance(&m_media);
    // Kept in a member as well as in the window, because the open key goes to this view directly
    // while it is showing. It has to be set before connectActions().
    m_cameraView = new QBIKCameraDeviceView(m_photos);
    m_window.setViewWidget(QBView::Camera, m_cameraView);
    m_fileActions.setPhotos(&m_photos);

    // The device model, which the window's status line asks first.
    m_model = std::make_unique<iPhoneOsHandler>(
        iPhoneOsHandler::Services{m_settings.devices, m_settings.dispatcher, platform::Workers::sharedInstance(),
                                  m_settings.defaults, m_alerts, m_settings.workspace, m_alertManager, m_logs,
                                  m_interfaceHandler, m_pages, m_browserForModel, m_browserForModel, m_viewers,
                                  m_iCloudFolders, m_loaders, m_media},
        iPhoneOsHandler::Settings{platform::Paths::applicationSupportDir(), platform::Paths::tempDir(),
                                  platform::Paths::resource("Getting Started.pdf"), std::string(),
                                  QLocale::system().name().toStdString()});
    // The loaders are among the services the model is constructed with, so they can be given the
    // model only once it exists.
    m_loaders.setModel(m_model.get());
    // The folders of apps seen before, for the pane without a device.
    m_iCloudFolders.getApps();
    // Before this call the preferences adapter throws when it is asked for anything from the
    // model.
    m_deviceForPrefs.setModel(m_model.get());
    // The window's buttons call the applier, and the applier has to open and close the window. The
    // lambdas serve one direction and setPreferencesWindow() the other.
    m_prefsWindow = new QBPrefsWindowController(
        {m_settings.defaults, m_alerts, [this] { m_prefsApplier.closePreferenceWindow(); },
         [this] { m_prefsApplier.closePreferenceWindowWithoutSaving(); }, [this] { m_delegate.setFactoryDefault(); },
         [this] { m_photos.clearThumbnails(); }},
        &m_window);
    m_prefsApplier.setPreferencesWindow(m_prefsWindow);
    m_interfaceHandler.setDeviceStatus(m_model.get());
    m_host.setDeviceStatus(m_model.get());
    // Comes last, because the connected actions reach the camera view, the preferences window and
    // the model.
    connectActions();
}

QuenbarProgram::~QuenbarProgram()
{
    // The shared pointer refers to a member of this object. It is taken back before the members
    // are destroyed, so that nothing finds a dead handler through it.
    iPodHandler::setSharedInstance(nullptr);
}

// Joins the window's signals to the file actions. Toolbar buttons arrive as text identifiers and
// are found in a map, menu items are fixed values and are connected from a table, and the signals
// that need a decision or another receiver are connected one by one.
void QuenbarProgram::connectActions()
{
    // This names the member itself, so lambdas that capture it by reference stay valid after the
    // method has returned.
    QBFileActions& actions = m_fileActions;
    const std::map<QString, std::function<void()>> toolbarActions = {
        {QStringLiteral("Refresh"), [&actions] { actions.refresh(); }},
        {QStringLiteral("CopyToComputer"), [&actions] { actions.copyToMac(); }},
        {QStringLiteral("CopyToDevice"), [&actions] { actions.copyToDevice(); }},
        {QStringLiteral("CreateFolder"), [&actions] { actions.createFolder(); }},
        {QStringLiteral("Delete"), [&actions] { actions.deleteFromDevice(); }},
    };
    // The map is copied into the lambda, since the local one ends with this method. For example,
    // "Delete" is found and runs deleteFromDevice(), while an identifier that is not in the map
    // does nothing.
    QObject::connect(&m_window, &QBWindow::toolbarActionTriggered, [toolbarActions](const QString& identifier) {
        if (const auto action = toolbarActions.find(identifier); action != toolbarActions.end())
            action->second();
    });
    using MenuItem = QBInterfaceHandler::MenuItem;
    // Each row pairs a menu item with a QBFileActions method that takes no arguments, so one loop
    // can connect them all. A further item of that kind needs just a row here.
    const std::pair<MenuItem, void (QBFileActions::*)()> menuActions[] = {
        {MenuItem::Open, &QBFileActions::openFileOnDeviceFromAllSources},
        {MenuItem::GetInfo, &QBFileActions::getFileInfo},
        {MenuItem::NewFolder, &QBFileActions::createFolder},
        {MenuItem::AddShortCut, &QBFileActions::addBookMark},
        {MenuItem::Rename, &QBFileActions::rename},
        {MenuItem::Delete, &QBFileActions::deleteFromDevice},
        {MenuItem::CopyToMac, &QBFileActions::copyToMac},
        {MenuItem::Refresh, &QBFileActions::refresh},
        {MenuItem::UndoMove, &QBFileActions::undoMove},
    };
    // Stays out of the table because it calls the copy wizard, not QBFileActions.
    QObject::connect(m_window.menuAction(MenuItem::CopySelectionToPlayer), &QAction::triggered, &m_copyWizard,
                     &QBCopyWizard::copySelectionToMediaPlayer);
    // The method pointer is copied into each lambda under the same name: the loop's variable is
    // gone when the item is triggered, and C++17 does not let a structured binding be captured
    // directly.
    for (const auto& [item, action] : menuActions)
        QObject::connect(m_window.menuAction(item), &QAction::triggered,
                         [&actions, action = action] { (actions.*action)(); });
    QObject::connect(m_window.menuAction(MenuItem::ShowPrefs), &QAction::triggered,
                     [this] { m_prefsApplier.showPreferenceWindow(); });
    QObject::connect(&m_window, &QBWindow::stopCopyingRequested, [&actions] { actions.stopCopying(); });
    // The camera view opens its own selection. In the other views the file actions find out what
    // is selected.
    QObject::connect(&m_window, &QBWindow::openKeyPressed, [this, &actions] {
        if (m_interfaceHandler.currentView() == QBView::Camera)
            m_cameraView->openSelected();
        else
            actions.openFileOnDeviceFromAllSources();
    });
    QObject::connect(&m_window, &QBWindow::deleteKeyPressed, [&actions] { actions.deleteFromDevice(); });
    QObject::connect(&m_outline, &QBNSOutlineView::renameShortcutRequested, [&actions] { actions.editBookMark(); });
    // The number of selected items goes along with the position, so the window can fit the menu to
    // it.
    QObject::connect(&m_browser, &QBNSBrowser::contextMenuRequested, &m_window, [this](const QPoint& position) {
        m_window.popUpBrowserMenu(position, int(m_browser.selectedItems().size()));
    });
    QObject::connect(&m_browser, &QBNSBrowser::selectedItemsChanged, &m_window, &QBWindow::refreshEditCommands);
    // One handler serves every use of the name sheet: the title is passed back with the text, and
    // a declined sheet goes to cancel() with its text dropped.
    QObject::connect(m_window.nameSheet(), &NameSheet::answered,
                     [&actions](const QString& title, const QString& text, bool accepted) {
                         if (accepted)
                             actions.endSheet(title, text);
                         else
                             actions.cancel();
                     });
}

// The delegate and the interface handler are set up before the window appears, and the launch step
// runs once it has been shown. Call it once, after construction.
void QuenbarProgram::start()
{
    m_delegate.awakeFromNib();
    m_interfaceHandler.awakeFromNib();
    m_window.show();
    m_delegate.applicationDidFinishLaunching();
}

void QuenbarProgram::willTerminate()
{
    m_delegate.applicationWillTerminate();
}

// Passes on the delegate's answer and does not quit by itself, so the caller has to act on it.
bool QuenbarProgram::lastWindowClosed()
{
    return m_delegate.applicationShouldTerminateAfterLastWindowClosed();
}

// Asks copies to stop and waits for the workers, for about the given limit, and returns whether
// they all finished. Each pass waits at most 20 ms and then handles events, so a limit of 100 ms
// gives around five passes, fewer if the events take long. A limit of 0 still gives one full pass
// before the answer is false.
bool QuenbarProgram::finishWork(std::chrono::milliseconds limit)
{
    platform::Workers& workers = platform::Workers::sharedInstance();
    const QDeadlineTimer deadline(limit);
    // Asked again on every pass: a copy that is only starting clears an
    // earlier request. Meanwhile a worker may be waiting for the main thread
    // to take a step for it.
    for (;;) {
        m_model->stopCopying();
        // Tested before the deadline, so work that ends during the last wait still counts as
        // finished.
        if (workers.waitForAll(std::chrono::milliseconds(20)))
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
    }
}
