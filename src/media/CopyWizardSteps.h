#pragma once

#include <QString>

#include <cstddef>

// What a media copy engine drives in the copy wizard while it runs: the
// counters of the copying page, its status line, the destination and the page
// steps. Main thread only; an engine's worker posts each call there.
class CopyWizardSteps {
public:
    virtual ~CopyWizardSteps() = default;

    // Counters to 0 of `count`; the engine calls it once it accepts the job.
    virtual void setTotalTracksToCopy(std::size_t count) = 0;
    // One more track done: copied, skipped or failed alike.
    virtual void incrementTracksCopied() = 0;
    // The copying page's status line.
    virtual void setCopyText(const QString& text) = 0;
    // The destination folder: the chosen folder, or the player's media folder.
    virtual QString copyDestination() const = 0;
    virtual void setCopyDestination(const QString& folder) = 0;
    // The run is over: on to the finish page (statistics and the copy log).
    virtual void next() = 0;
    virtual void performNextAfterDelay(int seconds) = 0;
    // The user stopped at the free-space warning: back to the options page.
    virtual void back() = 0;
};
