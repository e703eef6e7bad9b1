#include "AppListing.h"

#include "device/PathFunctions.h"

QString AppListing::uniqueName(const QString& name, const QMap<QString, QString>& taken)
{
    if (!taken.contains(name))
        return name;
    for (int number = 2;; ++number) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(number);
        if (!taken.contains(candidate))
            return candidate;
    }
}

AppListing AppListing::build(const std::vector<iOSDevice::InstalledApp>& apps, const QString& cacheFolder)
{
    AppListing listing;
    for (const iOSDevice::InstalledApp& app : apps) {
        if (!isUsableBundleIdentifier(app.bundleIdentifier))
            continue;
        const QString identifier = QString::fromStdString(app.bundleIdentifier);
        listing.appsDic.insert(uniqueName(QString::fromStdString(app.name), listing.appsDic), identifier);
        const QImage icon(cacheFolder + QLatin1Char('/') + identifier + QStringLiteral(".png"));
        if (!icon.isNull())
            listing.iconDic.insert(identifier, icon.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        listing.ostraneAppPresent |= app.bundleIdentifier == kOstraneBundle;
        listing.nodalixProAppPresent |= app.bundleIdentifier == kNodalixProBundle;
    }
    listing.nodalixExists = listing.appsDic.contains(QStringLiteral("Nodalix")) ||
                            listing.appsDic.contains(QStringLiteral("Nodalix Pro"));
    if (!listing.nodalixExists)
        listing.appsDic.insert(QString::fromLatin1(kPlaceholderName), QString::fromLatin1(kPlaceholderBundle));
    return listing;
}
