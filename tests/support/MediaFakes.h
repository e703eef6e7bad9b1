#pragma once

#include "ipoddb/iPodMediaKind.h"
#include "ipoddb/iPodTrack.h"
#include "media/ClassicIPodDisks.h"
#include "media/MediaLeftPanes.h"
#include "media/MediaLibraryDevice.h"
#include "uibase/iPodTrackObj.h"

#include "device/iOSDeviceDataAccess.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A music track of a loaded library, its file at `path`.
inline std::shared_ptr<iPodTrackObj> musicTrack(const QString& title, const QString& artist, const QString& album,
                                                int number, int disc, const QString& path)
{
    auto t = std::make_shared<iPodTrackObj>();
    t->title = title;
    t->artist = artist;
    t->album = album;
    t->trackNumber = number;
    t->discNumber = disc;
    t->path = path;
    t->mediaKind = iPodMediaKindMusic;
    return t;
}

inline QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A track record of a device library, its file under iTunes_Control/Music.
inline iPodTrack record(std::int64_t id, const char* title, int kind, const char* artist = "", const char* album = "",
                        const char* genre = "")
{
    iPodTrack track;
    track.id = id;
    track.title = title;
    track.mediaKind = kind;
    track.artist = artist;
    track.album = album;
    track.genre = genre;
    track.location = "/iTunes_Control/Music/F00/" + std::to_string(id) + ".mp3";
    track.fileSize = 1048576;
    track.dateAdded = 1000 + id;
    return track;
}

class FakeMediaDevice : public MediaLibraryDevice {
public:
    explicit FakeMediaDevice(iOSDeviceDataAccess& session) : m_session(session) {}
    bool isDeviceConnected() const override { return connected; }
    void setIgnoreDeviceEvents(bool ignore) override { ignoring = ignore; }
    void deviceConnected() override { calls.push_back("deviceConnected"); }
    void deviceDisconnected() override { calls.push_back("deviceDisconnected"); }
    iOSDeviceDataAccess& session() override { return m_session; }
    void runInSessionTurn(const std::function<void()>& work) override { work(); }
    QString latestErrorMessage() const override { return QString::fromStdString(m_session.getLatestErrorMessage()); }
    bool fileExists(const QString& path) override { return m_session.fileExists(path.toStdString()); }
    // Like the device model: a folder of its own in `temporaryFolder` holds
    // the copy. Without a temporary folder nothing is copied.
    QVariantMap copyTrackToTempFolder(const iPodTrackPtr& track) override
    {
        if (temporaryFolder.isEmpty())
            return {};
        QByteArray folder = QFile::encodeName(temporaryFolder + QStringLiteral("/track-XXXXXX"));
        const bool made = ::mkdtemp(folder.data()) != nullptr;
        const QString local = QFile::decodeName(folder) + QStringLiteral("/Track.") + QFileInfo(track->path).suffix();
        const bool copied = made && m_session.copyFromDevice(track->path.toStdString(), local.toStdString(), 0);
        return {{QStringLiteral("Success"), copied ? 1 : 0},
                {QStringLiteral("Info"), copied ? local : latestErrorMessage()}};
    }
    // Without `replace`, a name taken already is refused as the model's batch does.
    bool simpleCopyIphoneFile(const iPodTrackPtr& track, const QString& localPath, bool replace) override
    {
        return (replace || !QFileInfo::exists(localPath)) &&
               m_session.copyFromDevice(track->path.toStdString(), localPath.toStdString(), 0);
    }

    bool connected = true;
    bool ignoring = false;
    QString temporaryFolder;
    std::vector<std::string> calls;

private:
    iOSDeviceDataAccess& m_session;
};

class RecordingPanes : public MediaLeftPanes {
public:
    void showiOSLibrary() override { calls.push_back("iOS"); }
    void showClassicLibrary() override { calls.push_back("classic"); }
    void removeLibrary() override { calls.push_back("remove"); }
    std::vector<std::string> calls;
};

class NoDisks : public ClassicIPodDisks {
public:
    std::vector<MountedFileSystem> mountedFileSystems() override { return mounted; }
    std::vector<std::string> removableMountPoints() override { return {}; }
    std::vector<std::string> unmountediPods() override { return unmounted; }
    std::optional<std::string> mount(const std::string&, std::string&) override { return std::nullopt; }
    std::vector<MountedFileSystem> mounted;
    std::vector<std::string> unmounted;
};

} // namespace testsupport
