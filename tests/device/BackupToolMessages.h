#pragma once

#include <string>

// What the backup tool's driver tells the user when an extraction fails.
namespace backuptoolmessages {

inline const std::string kCannotGetData =
    "Quenbar is not able to get data from the device. Make sure you are not syncing with iTunes at the same time or "
    "try to restart both your device and your computer.";
inline const std::string kEncrypted =
    "The Backup Password you have entered is invalid or Quenbar is not able to get data from the device. Make sure you "
    "are not syncing with iTunes at the same time or try to restart both your device and your computer. Error: "
    "extractFromBackup - command failed.";
inline const std::string kCommandFailed = kCannotGetData + " Error: extractFromBackup - command failed: ";
inline const std::string kPath = kCannotGetData + " Path : ";

} // namespace backuptoolmessages
