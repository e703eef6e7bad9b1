#pragma once

#include "media/CopyWizardSteps.h"
#include "media/QBCopyToFolder.h"

#include "platform/Workers.h"
#include "support/MediaServices.h"

#include <vector>

namespace testsupport {

// The copying page as a copy engine drives it, recorded.
class RecordingWizard : public CopyWizardSteps {
public:
    void setTotalTracksToCopy(std::size_t count) override { total = count; }
    void incrementTracksCopied() override { ++done; }
    void setCopyText(const QString& text) override { texts.push_back(text); }
    QString copyDestination() const override { return destination; }
    void setCopyDestination(const QString& folder) override { destination = folder; }
    void next() override { ++nexts; }
    void performNextAfterDelay(int) override { ++nexts; }
    void back() override { ++backs; }

    QString destination;
    std::size_t total = 0;
    std::size_t done = 0;
    int nexts = 0;
    int backs = 0;
    std::vector<QString> texts;
};

// The copy to a folder with the services it needs, all in a temporary folder:
// a local (classic iPod) library, tracks sorted by artist and album into "out".
struct CopyToFolderRig : MediaServices {
    CopyToFolderRig()
    {
        wizard.destination = dir("out");
        defaults.registerFactoryValues({{QStringLiteral("copyToFolderOrganizeIntoArtist"), true},
                                        {QStringLiteral("copyToFolderOrganizeIntoAlbum"), true}});
    }

    QString dir(const char* name) const { return QString::fromStdString(temp.file(name)); }

    // Copies the tracks and waits for the end of the run; false when it never ended.
    bool run(const std::vector<iPodTrackPtr>& tracks)
    {
        copy.copyTracks(tracks, wizard);
        const bool ended = dispatcher.runUntil([this] { return !copy.isRunning(); });
        dispatcher.runPending();
        return ended;
    }

    int relayQuits = 0;
    QBCopyToFolder copy{{dispatcher, platform::Workers::sharedInstance(), presenter, window, alertManager, logs,
                         defaults, handler, [this] { ++relayQuits; }}};
    RecordingWizard wizard;
};

} // namespace testsupport
