#include "QuenbarProgram.h"

#include "platform/QtDispatcher.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QCommandLineParser>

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

    platform::QtDispatcher dispatcher;
    platform::Dispatcher::setSharedInstance(&dispatcher);
    int result = 0;
    {
        QuenbarProgram program({dispatcher, platform::UserDefaults::sharedInstance(),
                                platform::Workspace::sharedInstance(),
                                QuenbarProgram::makeDeviceManager(options.isSet(demo), dispatcher)});
        program.start();
        // Closing the main window quits, after the last location is written.
        QApplication::setQuitOnLastWindowClosed(false);
        QObject::connect(&application, &QGuiApplication::lastWindowClosed, [&program] {
            if (program.lastWindowClosed())
                QCoreApplication::quit();
        });
        QObject::connect(&application, &QCoreApplication::aboutToQuit, [&program] { program.willTerminate(); });
        result = QApplication::exec();
    }
    platform::Dispatcher::setSharedInstance(nullptr);
    return result;
}
