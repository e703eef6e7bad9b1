#pragma once

#include "backuptool/Mbdb.h"
#include "device/BackupToolDriver.h"
#include "support/HangBound.h"

#include <chrono>

// The driver's settings for removing tracking data in a test: the real tool,
// the restarted device looked for often and awaited as long as a hang allows,
// no pause once it is back, and the location database of RootDomain.
inline BackupToolDriver::Settings trackingRemovalSettings()
{
    BackupToolDriver::Settings settings{QUENBAR_BACKUP_TOOL, testsupport::kHangBound, std::chrono::seconds(2)};
    settings.restartPoll = std::chrono::milliseconds(10);
    settings.restartTimeout = testsupport::kHangBound;
    settings.afterRestart = std::chrono::milliseconds(0);
    settings.trackingEntry = backupformat::Mbdb::fileNameFor("RootDomain", "Library/Caches/locationd/consolidated.db");
    return settings;
}
