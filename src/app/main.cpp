#include "shell/MakerWebService.h"
#include "shell/QBAlertManager.h"
#include "shell/QBAppDelegate.h"
#include "shell/QBLogsManager.h"
#include "shell/QBInterfaceHandler.h"
#include "shell/ui/MessageBoxPresenter.h"
#include "shell/ui/QBWindow.h"
#include "shell/ui/ShellAppDelegateHost.h"

#include "platform/Paths.h"
#include "platform/QtDispatcher.h"
#include "platform/SoundPlayer.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenbar"));
    QApplication::setApplicationVersion(QStringLiteral(QUENBAR_VERSION));

    // The services, in the order they depend on each other.
    platform::QtDispatcher dispatcher;
    platform::Dispatcher::setSharedInstance(&dispatcher);
    platform::UserDefaults& defaults = platform::UserDefaults::sharedInstance();
    MessageBoxPresenter presenter;
    MakerWebService webService(MakerWebService::configuredBaseUrl(defaults));

    QBAppDelegate delegate({defaults, dispatcher, presenter, platform::Workspace::sharedInstance(), &webService,
                            QString::fromStdString(platform::Paths::resource("media-player/Info.plist")),
                            [] { QCoreApplication::quit(); }});
    QBAlertManager alerts(presenter, dispatcher, [] { return QString(); });
    QBLogsManager logs(defaults, dispatcher, &webService, QString::fromStdString(platform::Paths::logsDir()),
                       QStringLiteral(QUENBAR_VERSION), QBLogsManager::readProductVersion());

    QBInterfaceHandler interfaceHandler({defaults, dispatcher, presenter, platform::SoundPlayer::sharedInstance(),
                                         platform::Workspace::sharedInstance(), MediaPlayerPreferences::standard(),
                                         QString::fromStdString(platform::Paths::resourcesDir())});
    interfaceHandler.setLogs(&logs);
    QBWindow window(interfaceHandler, defaults);
    presenter.setParent(&window);
    ShellAppDelegateHost host(window, interfaceHandler);
    delegate.setHost(&host);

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
