#pragma once

#include "media/CopyWizardSteps.h"
#include "media/MediaLibraryHandler.h"
#include "media/QBCopyToFolder.h"
#include "media/iPodHelper.h"

#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "shell/QBAlertManager.h"
#include "shell/QBInterfaceHandler.h"
#include "shell/QBLogsManager.h"
#include "support/InterfaceHandlerServices.h"
#include "support/ManualDispatcher.h"
#include "support/MediaFakes.h"
#include "support/QuietWorkspace.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/SilentSounds.h"
#include "support/TempDir.h"

#include <filesystem>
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
struct CopyToFolderRig {
    CopyToFolderRig()
    {
        std::filesystem::create_directories(temp.file("tmp"));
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

    TempDir temp;
    ManualDispatcher dispatcher;
    platform::UserDefaults defaults{temp.file("defaults.plist")};
    ScriptedAlertPresenter alerts;
    SilentSounds sounds;
    QuietWorkspace workspace;
    QBInterfaceHandler window{interfaceHandlerServices(temp, defaults, dispatcher, alerts, sounds, workspace)};
    QBAlertManager alertManager{alerts, dispatcher, [] { return QString(); }};
    QBLogsManager logs{defaults, dispatcher, nullptr, QString::fromStdString(temp.file("logs")), "1", "1"};
    NoDisks disks;
    iPodHelper watcher{disks, dispatcher, platform::Workers::sharedInstance(), 0};
    MediaLibraryHandler library{{dispatcher, platform::Workers::sharedInstance(), workspace, window, alertManager, logs,
                                 watcher, temp.file("tmp"), [](const QString&) { return 1e12; }}};
    int relayQuits = 0;
    QBCopyToFolder copy{{dispatcher, platform::Workers::sharedInstance(), alerts, window, alertManager, logs, defaults,
                         library, [this] { ++relayQuits; }}};
    RecordingWizard wizard;
};

} // namespace testsupport
