#include "QuenbarProgram.h"

#include "platform/Paths.h"
#include "platform/QtDispatcher.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenbar"));
    QApplication::setApplicationVersion(QStringLiteral(QUENBAR_VERSION));
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Opens an iOS device on USB as a disk."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Serve the demo device instead of USB devices."));
    options.addOption(demo);
    const QCommandLineOption demoDevices(
        QStringLiteral("demo-devices"),
        QStringLiteral("With --demo, which demo devices are there: iphone (the default), ipod, or iphone,ipod."),
        QStringLiteral("list"), QStringLiteral("iphone"));
    options.addOption(demoDevices);
    options.process(application);
    const QStringList chosen = options.value(demoDevices).toLower().split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool isDemo = options.isSet(demo);

    platform::QtDispatcher dispatcher;
    platform::Dispatcher::setSharedInstance(&dispatcher);
    int result = 0;
    {
        QuenbarProgram program(
            {dispatcher, platform::UserDefaults::sharedInstance(), platform::Workspace::sharedInstance(),
             QuenbarProgram::makeDeviceManager(isDemo, dispatcher, chosen.contains(QStringLiteral("iphone"))), nullptr,
             nullptr,
             isDemo && chosen.contains(QStringLiteral("ipod")) ? QuenbarProgram::makeDemoClassicIPod() : nullptr,
             isDemo ? QuenbarProgram::demoHomeFolder() : QString()});
        program.start();
        // Closing the main window quits, after the last location is written.
        QApplication::setQuitOnLastWindowClosed(false);
        QObject::connect(&application, &QGuiApplication::lastWindowClosed, [&program] {
            if (program.lastWindowClosed())
                QCoreApplication::quit();
        });
        QObject::connect(&application, &QCoreApplication::aboutToQuit, [&program] { program.willTerminate(); });
        result = QApplication::exec();
        if (!program.finishWork(std::chrono::seconds(10))) {
            // A worker still uses the program (a backup runs for minutes): the
            // process ends here rather than take the program apart under it.
            std::fflush(nullptr);
            platform::Paths::removeTempDir();
            std::_Exit(result);
        }
    }
    platform::Dispatcher::setSharedInstance(nullptr);
    return result;
}
