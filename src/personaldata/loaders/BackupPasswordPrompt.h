#pragma once

#include "PersonalDataLoadHost.h"

#include <QString>

#include <optional>

// Asks the user for the backup password. Main thread; returns when the window
// has been answered.
class BackupPasswordPrompt {
public:
    virtual ~BackupPasswordPrompt() = default;

    // With `keychainUnavailable` set, the "save" box is disabled with that reason.
    virtual PersonalDataLoadHost::PasswordAnswer askPassword(const QString& prompt,
                                                             const std::optional<QString>& keychainUnavailable) = 0;
};
