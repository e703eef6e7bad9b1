#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The media player's preferences file, which holds its automatic device-backup
// switch, and the program's one-time copy of it.
class MediaPlayerPreferences {
public:
    MediaPlayerPreferences(QString preferencesPath, QString backupCopyPath);

    // The player's files beside the program's own data.
    static MediaPlayerPreferences standard();

    // The preferences; nothing when the file is missing or unreadable.
    std::optional<QVariantMap> read() const;
    // Stores "AutomaticDeviceBackupsDisabled"; false with a reason when the file
    // could not be written.
    bool setAutomaticDeviceBackupsDisabled(bool disabled, QString* error) const;
    // Copies the preferences to the backup copy unless that exists already.
    bool makeBackupCopy() const;

    const QString& preferencesPath() const { return m_preferencesPath; }

private:
    QString m_preferencesPath;
    QString m_backupCopyPath;
};
