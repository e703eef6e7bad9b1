#include "QBGeneralUtilities.h"

#include <QDir>

#include <sys/statvfs.h>

QBGeneralUtilities& QBGeneralUtilities::sharedInstance()
{
    static QBGeneralUtilities instance;
    return instance;
}

float QBGeneralUtilities::checkForAvailableSpace(const QString& path) const
{
    if (path.isEmpty())
        return 0;
    struct statvfs info {};
    if (::statvfs(QDir::cleanPath(path).toLocal8Bit().constData(), &info) != 0)
        return 0;
    return static_cast<float>(static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize));
}
