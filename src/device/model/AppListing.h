#pragma once

#include "device/iOSDevice.h"

#include <QImage>
#include <QMap>
#include <QString>

#include <vector>

// The "Apps" rows made from the session's list of installed apps: each app's
// name made unique, its bundle identifier, its cached icon, and which editions
// of the maker's file-manager app the device has.
class AppListing {
public:
    static constexpr const char* kOstraneBundle = "com.Sorvide.Ostrane";
    static constexpr const char* kNodalixProBundle = "com.Sorvide.NodalixPro";
    // The row shown when neither edition is installed: it opens the app's page.
    static constexpr const char* kPlaceholderName = "Nodalix";
    static constexpr const char* kPlaceholderBundle = "com.Sorvide.Nodalix";

    // Icons are read from "<cacheFolder>/<bundle identifier>.png". Apps whose
    // identifier could not be a file name there are left out.
    static AppListing build(const std::vector<iOSDevice::InstalledApp>& apps, const QString& cacheFolder);

    // `name` when no key has it yet, else "name (n)" with the first free n from 2.
    static QString uniqueName(const QString& name, const QMap<QString, QString>& taken);

    // App name (unique) -> bundle identifier.
    QMap<QString, QString> appsDic;
    // Bundle identifier -> 16 x 16 icon.
    QMap<QString, QImage> iconDic;
    // "Nodalix" or "Nodalix Pro" is among the listed names.
    bool nodalixExists = false;
    bool ostraneAppPresent = false;
    bool nodalixProAppPresent = false;
};
