#pragma once

#include "PersonalDataKind.h"
#include "PersonalDataLoadHost.h"

#include <cstdint>
#include <optional>
#include <string>

// The course of one personal-data load, from the backup password to the
// objects on screen. Every way out leaves the tables attached and the left
// pane showing what is on screen; after a failed read that is the kind's
// empty view, from which Refresh tries again. A load whose device left ends
// after the program has taken the departure in: a backup the departure cut
// short gives way to what the device's last complete backup holds, shown with
// its date; so does a backup that found the disk full. A password typed by
// the user is stored in the keychain only once a read has succeeded with it;
// one that worked is used again by later loads of the same device without
// asking.
class PersonalDataLoad {
public:
    static constexpr int kEncryptedBackupError = 9;
    // Reads tried again while another modal window is up, one pause apart.
    static constexpr int kModalRetryLimit = 10;
    static const char* const kFirstPrompt;
    static const char* const kWrongPasswordPrompt;
    static const char* const kDeviceLeftTitle;
    static const char* const kDiskFullTitle;

    PersonalDataLoad(const PersonalDataKind& kind, PersonalDataLoadHost& host);

    void run();

    // "%li minutes old" and the like for a backup `ageSeconds` old; none
    // under a minute.
    static std::optional<std::string> backupAgeText(std::int64_t ageSeconds);

private:
    // False when the load has ended.
    bool extract(bool refresh);
    // The load's end when its device left and no records can be shown.
    void endAfterDeparture(const PersonalDataLoadHost::ReadResult& result);
    // False when the user cancelled.
    bool askForPassword(const char* prompt);

    const PersonalDataKind& m_kind;
    PersonalDataLoadHost& m_host;
    void useBackupPassword(const std::string& password);

    // Typed with "save" on; stored once a read succeeds.
    std::optional<std::string> m_passwordToStore;
    // Handed to the reader by this load; remembered once a read succeeds.
    std::optional<std::string> m_passwordInUse;
    // The device left during the load, or its backup found the disk full:
    // the date of its last complete backup, which the read then turns to.
    std::optional<std::string> m_lastBackupDate;
    // The backup found the disk full: its failure, told with the records of
    // the last complete backup, which the read then turns to.
    std::optional<std::string> m_diskFullText;
};
