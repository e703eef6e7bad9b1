#pragma once

#include "MediaPlayerCopy.h"
#include "QBiTunesDuplicateTrack.h"
#include "uibase/iPodTrackObj.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

class MainWindowServices;
class MediaLibraryDevice;
class MediaLibraryHandler;
class QBAlertManager;
class QBLogsManager;
class QuenbarScriptServer;

namespace platform {
class Dispatcher;
class UserDefaults;
class Workers;
} // namespace platform

// Copies tracks of the device's or a classic iPod's library into the player
// library through ScriptRelay, with their ratings and play counts, then
// recreates the user's playlists there. A run: a side-effect-free probe of
// where the player puts added files, the player's library read for the
// duplicate check, one track at a time (its file prepared on a worker, then
// "addTrack" sent and its reply awaited), the playlists one at a time. Every
// track gets one copy log row and counts once in the wizard. All state belongs
// to the main thread.
class QBCopyToiTunes : public QObject, public MediaPlayerCopy {
    Q_OBJECT
public:
    struct Services {
        platform::Dispatcher& dispatcher;
        platform::Workers& workers;
        platform::UserDefaults& defaults;
        QBLogsManager& logs;
        QBAlertManager& alerts;
        MainWindowServices& window;
        MediaLibraryHandler& library;
        QuenbarScriptServer& scriptServer;
        // The player library's configuration, sent with every request.
        QString scriptPath;
        // The probe's sound file.
        QString beepPath;
        // Main thread: false when the user stops at the free-space warning.
        std::function<bool(const QString& folder, const std::vector<iPodTrackPtr>& tracks)> confirmDiskSpace;
    };
    // Tries of a probe the player answers "not ready", the waits between them growing.
    static constexpr int kProbeTries = 5;
    static constexpr int kFirstProbeRetryMs = 1000;

    explicit QBCopyToiTunes(Services services, QObject* parent = nullptr);

    void setDevice(MediaLibraryDevice* device) { m_device = device; }

    // MediaPlayerCopy
    QString iTunesLibraryPath() override;
    void addToCopyingQueue(const std::vector<iPodTrackPtr>& tracks, CopyWizardSteps& wizard) override;
    bool copyInProgress() const override { return m_copyInProgress; }
    void setCopyInProgress(bool inProgress) override { m_copyInProgress = inProgress; }

    // The library entry that is the same song: the same title and artist,
    // letter case counting, lengths within ten seconds.
    std::optional<QBiTunesDuplicateTrack> isTrackDuplicate(const iPodTrackObj& track) const;
    // The names and values "addTrack" sets, less those the options leave out.
    std::pair<QVariantList, QVariantList> propertiesOf(const iPodTrackObj& track) const;

private:
    void isCopyIntoMediaFolderiTunesPrefChecked();
    void dummyTrackAdded(const QVariantMap& userInfo);
    void loadListForDuplicates();
    void copyTracks();
    void sendPreparedTrack(const iPodTrackPtr& track, const QString& file, const QString& error);
    void copyTrackNotification(const QVariantMap& userInfo);
    void copyPlaylists();
    void trackDone(const iPodTrackPtr& track, const QString& status, const QString& details);
    // Removes the track's copy in the temporary folder, once ScriptRelay has taken it or failed.
    void removeTemporaryCopy();
    void endRun(const QString& alertTitle = {}, const QString& alertMessage = {});
    bool stopped() const;

    Services m_services;
    MediaLibraryDevice* m_device = nullptr;
    CopyWizardSteps* m_wizard = nullptr;

    std::vector<iPodTrackPtr> m_tracksToCopy;
    std::vector<QBiTunesDuplicateTrack> m_iTunesDupesArray;
    QSet<QString> m_persistentIdArray;
    std::vector<iPodTrackPtr> m_trackProcessed;
    QString m_libraryLocation;
    // The copy of the track in flight made in the temporary folder (iOS devices only).
    QString m_temporaryCopy;
    bool m_copyInProgress = false;
    bool m_runActive = false;
    bool m_probing = false;
    bool m_isiTunesAlertShown = false;
    int m_probeTries = 0;
    std::size_t m_tracksCopyCount = 0;
    std::size_t m_plalistsToCheckCount = 0;
};
