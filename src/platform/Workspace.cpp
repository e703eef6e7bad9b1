#include "Workspace.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
class DesktopWorkspace : public Workspace {
public:
    bool openURL(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool openFile(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

    bool isApplicationRunning(const QString& executable) override
    {
        const QByteArray wanted = executable.toLocal8Bit().left(15); // the kernel keeps 15 characters
        const uid_t me = ::getuid();
        QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (processes.hasNext()) {
            const QString dir = processes.next();
            struct stat info {};
            if (::stat(QFile::encodeName(dir).constData(), &info) != 0 || info.st_uid != me)
                continue;
            QFile comm(dir + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == wanted)
                return true;
        }
        return false;
    }
};
} // namespace

Workspace& Workspace::sharedInstance()
{
    static DesktopWorkspace desktop;
    return desktop;
}

} // namespace platform
