#include "MediaPlayerPreferences.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/Paths.h"
#include "platform/PlistVariant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

MediaPlayerPreferences::MediaPlayerPreferences(QString preferencesPath, QString backupCopyPath)
    : m_preferencesPath(std::move(preferencesPath)), m_backupCopyPath(std::move(backupCopyPath))
{
}

MediaPlayerPreferences MediaPlayerPreferences::standard()
{
    const QString folder = QString::fromStdString(platform::Paths::applicationSupportDir()) +
                           QStringLiteral("/MediaPlayer/Preferences/");
    return MediaPlayerPreferences(folder + QStringLiteral("com.apple.iTunes.plist"),
                                  folder + QStringLiteral("com.Sorvide.backoffbackup.plist"));
}

std::optional<QVariantMap> MediaPlayerPreferences::read() const
{
    platform::PlistPtr root = SRVD::readPropertyListFromFile(QFile::encodeName(m_preferencesPath).constData(), nullptr);
    if (!root)
        return std::nullopt;
    return platform::plistToVariant(root.get()).toMap();
}

bool MediaPlayerPreferences::setAutomaticDeviceBackupsDisabled(bool disabled, QString* error) const
{
    QVariantMap preferences;
    if (QFileInfo::exists(m_preferencesPath)) {
        std::optional<QVariantMap> stored = read();
        if (!stored) {
            // Never replace a file we cannot read with one holding only our key.
            if (error)
                *error = QStringLiteral("The media player's preferences (%1) cannot be read.").arg(m_preferencesPath);
            return false;
        }
        preferences = std::move(*stored);
    }
    preferences.insert(QStringLiteral("AutomaticDeviceBackupsDisabled"), disabled);
    platform::PlistPtr node = platform::variantToPlist(preferences);
    SRVD::ErrorInfo* failure = nullptr;
    QDir().mkpath(QFileInfo(m_preferencesPath).absolutePath());
    if (node && SRVD::writePropertyListToFile(QFile::encodeName(m_preferencesPath).constData(), node.get(), &failure))
        return true;
    std::unique_ptr<SRVD::ErrorInfo> owned(failure);
    if (error)
        *error = owned ? QString::fromStdString(owned->message())
                       : QStringLiteral("The media player's preferences cannot be written.");
    return false;
}

bool MediaPlayerPreferences::makeBackupCopy() const
{
    if (QFileInfo::exists(m_backupCopyPath))
        return true;
    QDir().mkpath(QFileInfo(m_backupCopyPath).absolutePath());
    return QFile::copy(m_preferencesPath, m_backupCopyPath);
}
