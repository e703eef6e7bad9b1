#include "iCloudHelper.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace SRVD {

namespace {
QString containerPath()
{
    return QString::fromStdString(platform::Paths::homeDir()) + QStringLiteral("/Library/Mobile Documents");
}
} // namespace

iCloudHelper::iCloudHelper(platform::UserDefaults& defaults) : m_defaults(defaults) {}

iCloudHelper& iCloudHelper::sharedInstance()
{
    static iCloudHelper instance(platform::UserDefaults::sharedInstance());
    return instance;
}

bool iCloudHelper::iCloudAvailable() const
{
    return QFileInfo(containerPath()).isDir();
}

bool iCloudHelper::iCloudEnabled() const
{
    return m_defaults.boolForKey(QStringLiteral("iCloudEnabled"));
}

void iCloudHelper::setICloudEnabled(bool enabled)
{
    m_defaults.setBool(QStringLiteral("iCloudEnabled"), enabled);
}

QUrl iCloudHelper::iCloudBaseURL() const
{
    return iCloudAvailable() ? QUrl::fromLocalFile(containerPath()) : QUrl();
}

QUrl iCloudHelper::iCloudDocumentsURL() const
{
    const QUrl base = iCloudBaseURL();
    return base.isEmpty() ? QUrl() : QUrl::fromLocalFile(base.toLocalFile() + QStringLiteral("/Documents"));
}

QString iCloudHelper::applicationDocumentsPath() const
{
    QDir folder(QCoreApplication::applicationDirPath());
    folder.cdUp();
    return folder.absolutePath() + QStringLiteral("/Documents");
}

QUrl iCloudHelper::applicationDocumentsURL() const
{
    return QUrl::fromLocalFile(applicationDocumentsPath());
}

} // namespace SRVD
