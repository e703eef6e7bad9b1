#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct iPodTrack;

// One media item of a device's or a classic iPod's library, as the media view,
// the copies and the logs see it. Built once from a reader record and shared
// read-only; a track is compared by identity, never copied.
class iPodTrackObj {
public:
    // The object of a record. A classic iPod's tracks live below its mount
    // point; a location that is not a path inside it leaves the path empty.
    static std::shared_ptr<iPodTrackObj> fromRecord(const iPodTrack& record, const std::optional<QString>& mountPath);

    // "3:05" for 185 seconds; minutes are not capped.
    static QString lengthText(int seconds);
    // "1 of 2", or the number alone when either is 0.
    static QString discNumberText(int number, int count);
    // "3 of 12", "3" without a count, nothing for track 0.
    static std::optional<QString> trackNumberText(int number, int count);

    QString title;
    QString artist;
    QString album;
    QString genre;
    QString comment;
    QString composer;
    QString fileType;
    // The item's absolute path: on the device, or on the classic iPod's disk.
    QString path;
    int mediaKind = 0;
    QString mediaType; // "" for kinds without one
    QString typeImage; // image name, "" for kinds without one
    std::int64_t theId = 0;
    int duration = 0; // whole seconds
    QString length;
    int rating = 0; // stars 0-5
    int playcount = 0;
    int skipcount = 0;
    int bitPerMinute = 0;
    int trackNumber = 0;
    int trackCount = 0;
    int discNumber = 0;
    int discCount = 0;
    std::optional<QString> trackNumberAsText;
    QString discNumberAsText;
    float startTime = 0; // milliseconds
    float stopTime = 0;
    QDateTime dateAdded;
    QDateTime dateLastPlayed;
    QDateTime skippedDate;
    float size = 0; // mebibytes
    std::int64_t sizeinBytes = 0;
    // What the media player copy hands the player, in this order.
    std::vector<std::pair<QString, QVariant>> iTunes_Script_Keys;
    // Set by the media player copy for a duplicate.
    QString dupeTrackPath;
    std::int64_t physical_order = 0;
    bool movieFlag = false;
};

using iPodTrackPtr = std::shared_ptr<const iPodTrackObj>;
Q_DECLARE_METATYPE(iPodTrackPtr)
