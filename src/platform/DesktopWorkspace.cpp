#include "DesktopWorkspace.h"

#include "PathBytes.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool DesktopWorkspace::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool DesktopWorkspace::openFile(const QString& path)
{
    return QDesktopServices::openUrl(PathBytes::localFileUrl(path));
}

namespace {
// Starts `app` (owned by the caller) on the file; false when it does not start.
bool launch(GAppInfo* app, const QString& path)
{
    GFile* file = g_file_new_for_path(PathBytes::toBytes(path).c_str());
    GList files{file, nullptr, nullptr};
    GError* error = nullptr;
    const bool launched = g_app_info_launch(app, &files, nullptr, &error);
    if (error)
        g_error_free(error);
    g_object_unref(file);
    g_object_unref(app);
    return launched;
}
} // namespace

bool DesktopWorkspace::openFileWithApplication(const QString& path, const QString& application)
{
    GDesktopAppInfo* app = g_desktop_app_info_new(application.toUtf8().constData());
    return app && launch(G_APP_INFO(app), path);
}

bool DesktopWorkspace::openFileAs(const QString& path, const QString& mimeType)
{
    gchar* type = g_content_type_from_mime_type(mimeType.toUtf8().constData());
    GAppInfo* app = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
    g_free(type);
    return app ? launch(app, path) : openFile(path);
}

bool DesktopWorkspace::isApplicationRunning(const QString& executable)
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

Workspace& Workspace::sharedInstance()
{
    static DesktopWorkspace desktop;
    return desktop;
}

} // namespace platform
