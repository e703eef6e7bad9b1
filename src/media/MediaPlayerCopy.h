#pragma once

#include "uibase/iPodTrackObj.h"

#include <QString>

#include <vector>

class CopyWizardSteps;

// A copy of tracks into the computer's media player library, started by the
// copy wizard. The engine reads the copy options ("importPlaylists",
// "importRatings", "importPlaycounts", "importSkips", "importLastPlayed") from
// the user defaults itself, runs on workers and reports through the wizard's
// steps; it ends a run when the main window's stop flag is set.
class MediaPlayerCopy {
public:
    virtual ~MediaPlayerCopy() = default;

    // The player's media folder; "" when there is none.
    virtual QString iTunesLibraryPath() = 0;
    // Main thread; returns at once. Calls `wizard.setTotalTracksToCopy` when
    // it takes the job, `wizard.back()` when the user stops at the free-space
    // warning, and `wizard.next()` when the run is over (also after a stop).
    virtual void addToCopyingQueue(const std::vector<iPodTrackPtr>& tracks, CopyWizardSteps& wizard) = 0;
    virtual bool copyInProgress() const = 0;
    // The wizard's Stop clears it, besides setting the stop flag.
    virtual void setCopyInProgress(bool inProgress) = 0;
};
