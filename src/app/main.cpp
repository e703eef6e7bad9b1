#include "BrowserForDeviceModel.h"
#include "BrowserForFileActions.h"
#include "DeviceModelForBrowser.h"
#include "DeviceModelForFileActions.h"
#include "DemoDeviceBuilder.h"
#include "ShortcutsForFileActions.h"
#include "UnavailablePersonalDataLoaders.h"
#include "WithoutICloudFolders.h"
#include "WithoutViewers.h"

#include "browser/ActionFailureReporter.h"
#include "browser/DeviceTreeModel.h"
#include "browser/ICloudFolderOpener.h"
#include "browser/QBBrowserDataSource.h"
#include "browser/QBOutlineViewDataSourceForNoDevice.h"
#include "browser/QBOutlineViewDataSourceForiOS.h"
#include "browser/iOSDeviceFolderLister.h"
#include "browser/ui/QBNSBrowser.h"
#include "browser/ui/QBNSOutlineView.h"
#include "device/model/iPhoneOsHandler.h"
#include "media/iPodHandler.h"
#include "shell/MakerWebService.h"
#include "shell/QBAlertManager.h"
#include "shell/QBAppDelegate.h"
#include "shell/QBFileActions.h"
#include "shell/QBInformationPages.h"
#include "shell/QBInterfaceHandler.h"
#include "shell/QBLogsManager.h"
#include "shell/ui/FileDialogOpenPanel.h"
#include "shell/ui/GetInfoWindows.h"
#include "shell/ui/MessageBoxPresenter.h"
#include "shell/ui/NameSheet.h"
#include "shell/ui/QBWindow.h"
#include "shell/ui/ShellAppDelegateHost.h"

#include "backuptool/SimulatedDeviceBackup.h"
#include "platform/Paths.h"
#include "platform/QtDispatcher.h"
#include "platform/SoundPlayer.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "platform/Workspace.h"
#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// The devices the program serves: the demo device, built afresh, or the
// devices on USB.
std::shared_ptr<platform::mobiledevice::DeviceManager> makeDeviceManager(bool demo, platform::Dispatcher& dispatcher)
{
    if (!demo)
        return std::make_shared<platform::mobiledevice::LibimobiledeviceManager>(dispatcher);
    const std::string devices = platform::Paths::applicationSupportDir() + "/DemoDevices";
    DemoDeviceBuilder builder;
    if (builder.build(devices).empty())
        std::fprintf(stderr, "quenbar: the demo device could not be built: %s\n", builder.errorText().c_str());
    // The backup tool finds the simulated devices here.
    ::setenv(backupformat::SimulatedDeviceBackup::kDevicesVariable, devices.c_str(), 1);
    return std::make_shared<platform::mobiledevice::SimulatedDeviceManager>(devices, dispatcher);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenbar"));
    QApplication::setApplicationVersion(QStringLiteral(QUENBAR_VERSION));
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Opens an iOS device on USB as a disk."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Serve the demo device instead of USB devices."));
    options.addOption(demo);
    options.process(application);

    // The services, in the order they depend on each other.
    platform::QtDispatcher dispatcher;
    platform::Dispatcher::setSharedInstance(&dispatcher);
    platform::UserDefaults& defaults = platform::UserDefaults::sharedInstance();
    platform::Workspace& workspace = platform::Workspace::sharedInstance();
    MessageBoxPresenter presenter;
    MakerWebService webService(MakerWebService::configuredBaseUrl(defaults));
    const QString resources = QString::fromStdString(platform::Paths::resourcesDir());

    QBAppDelegate delegate({defaults, dispatcher, presenter, workspace, &webService,
                            resources + QStringLiteral("/media-player/Info.plist"), [] { QCoreApplication::quit(); }});
    QBAlertManager alerts(presenter, dispatcher, [] { return iPhoneOsHandler::sharedInstance().getLatestErrorMessage(); });
    QBLogsManager logs(defaults, dispatcher, &webService, QString::fromStdString(platform::Paths::logsDir()),
                       QStringLiteral(QUENBAR_VERSION), QBLogsManager::readProductVersion());

    // The main window.
    QBInterfaceHandler interfaceHandler({defaults, dispatcher, presenter, platform::SoundPlayer::sharedInstance(),
                                         workspace, MediaPlayerPreferences::standard(), resources});
    interfaceHandler.setLogs(&logs);
    QBWindow window(interfaceHandler, defaults);
    presenter.setParent(&window);
    ShellAppDelegateHost host(window, interfaceHandler);
    delegate.setHost(&host);
    QBInformationPages pages(dispatcher, delegate, webService.baseUrl(), resources,
                             [] { return QApplication::activeModalWidget() != nullptr; });
    window.attachInformationPages(pages);

    // The left panes and the column browser.
    QBNSOutlineView outline(*window.leftPane());
    interfaceHandler.setLeftPane(&outline);
    auto* browser = new QBNSBrowser;
    window.setViewWidget(QBView::Browser, browser);
    ActionFailureReporter failures(alerts, logs, interfaceHandler, dispatcher);
    ICloudFolderOpener iCloudOpener(defaults, presenter, workspace);
    DeviceModelForBrowser deviceForBrowser;
    auto lister = std::make_shared<iOSDeviceFolderLister>(
        []() -> iOSDevice& { return iPhoneOsHandler::sharedInstance().mobileDevice(); });
    DeviceTreeModel tree({deviceForBrowser, lister, defaults, dispatcher, interfaceHandler});

    // The file actions of the toolbar, the menus and the window's keys; the
    // panes and the browser run the window's Refresh after they change place.
    BrowserForFileActions browserForActions(*browser, tree);
    DeviceModelForFileActions deviceForActions;
    ShortcutsForFileActions shortcutsForActions;
    FileDialogOpenPanel openPanel(window);
    GetInfoWindows infoWindows(
        window, [&deviceForActions](const QString& path) { return deviceForActions.getFileSize(path); },
        platform::Workers::sharedInstance(), dispatcher);
    QBFileActions fileActions({interfaceHandler, browserForActions, deviceForActions, shortcutsForActions, openPanel,
                               infoWindows, presenter, alerts, failures, defaults, platform::Workers::sharedInstance()});

    const auto savePathToPrefs = [&delegate] { delegate.savePathToPrefs(); };
    QBBrowserDataSource browserSource({tree, *browser, outline, deviceForBrowser, interfaceHandler, defaults, dispatcher,
                                       failures, savePathToPrefs, &fileActions});
    browser->setDataSource(&browserSource);
    host.setBrowserLocation(&browserSource);
    QBOutlineViewDataSourceForiOS::Services paneServices{deviceForBrowser, outline, *browser, interfaceHandler, defaults,
                                                         dispatcher, alerts, failures, iCloudOpener, savePathToPrefs};
    paneServices.refresh = &fileActions;
    QBOutlineViewDataSourceForiOS iosPane(paneServices);
    QBOutlineViewDataSourceForNoDevice noDevicePane(outline, iCloudOpener, nullptr);
    outline.setNoDeviceDataSource(&noDevicePane);
    outline.setShortcutPane(&iosPane);

    // The device model, which the window's status line asks first.
    BrowserForDeviceModel browserForModel(outline, iosPane, *browser, tree, browserSource);
    UnavailablePersonalDataLoaders loaders(dispatcher, interfaceHandler, alerts, browserForModel);
    WithoutViewers viewers;
    WithoutICloudFolders iCloudFolders;
    iPhoneOsHandler model({makeDeviceManager(options.isSet(demo), dispatcher), dispatcher,
                           platform::Workers::sharedInstance(), defaults, presenter, workspace, alerts, logs,
                           interfaceHandler, pages, browserForModel, browserForModel, viewers, iCloudFolders, loaders,
                           iPodHandler::sharedInstance()},
                          {platform::Paths::applicationSupportDir(), platform::Paths::tempDir(),
                           platform::Paths::resource("Getting Started.pdf"), std::string(),
                           QLocale::system().name().toStdString()});
    interfaceHandler.setDeviceStatus(&model);
    host.setDeviceStatus(&model);

    const std::map<QString, std::function<void()>> toolbarActions = {
        {QStringLiteral("Refresh"), [&fileActions] { fileActions.refresh(); }},
        {QStringLiteral("CopyToComputer"), [&fileActions] { fileActions.copyToMac(); }},
        {QStringLiteral("CopyToDevice"), [&fileActions] { fileActions.copyToDevice(); }},
        {QStringLiteral("CreateFolder"), [&fileActions] { fileActions.createFolder(); }},
        {QStringLiteral("Delete"), [&fileActions] { fileActions.deleteFromDevice(); }},
    };
    QObject::connect(&window, &QBWindow::toolbarActionTriggered, [&toolbarActions](const QString& identifier) {
        if (const auto action = toolbarActions.find(identifier); action != toolbarActions.end())
            action->second();
    });
    using MenuItem = QBInterfaceHandler::MenuItem;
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
    for (const auto& [item, action] : menuActions)
        QObject::connect(window.menuAction(item), &QAction::triggered, [&fileActions, action = action] {
            (fileActions.*action)();
        });
    QObject::connect(&window, &QBWindow::stopCopyingRequested, [&fileActions] { fileActions.stopCopying(); });
    QObject::connect(&window, &QBWindow::openKeyPressed, [&fileActions] { fileActions.openFileOnDeviceFromAllSources(); });
    QObject::connect(&window, &QBWindow::deleteKeyPressed, [&fileActions] { fileActions.deleteFromDevice(); });
    QObject::connect(&outline, &QBNSOutlineView::renameShortcutRequested, [&fileActions] { fileActions.editBookMark(); });
    QObject::connect(window.nameSheet(), &NameSheet::answered,
                     [&fileActions](const QString& title, const QString& text, bool accepted) {
                         if (accepted)
                             fileActions.endSheet(title, text);
                         else
                             fileActions.cancel();
                     });

    delegate.awakeFromNib();
    interfaceHandler.awakeFromNib();
    window.show();
    delegate.applicationDidFinishLaunching();
    // Closing the main window quits, after the last location is written.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, [&delegate] {
        if (delegate.applicationShouldTerminateAfterLastWindowClosed())
            QCoreApplication::quit();
    });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });

    const int result = QApplication::exec();
    platform::Dispatcher::setSharedInstance(nullptr);
    return result;
}
