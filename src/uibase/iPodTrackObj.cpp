/*
 * Converts one database record into the track object that the program shows and copies. fromRecord
 * decodes the strings, resolves the file's location below the mount point, scales durations,
 * ratings and sizes to display units, and calls the text helpers for length, track and disc. The
 * script dictionary comes last because it repeats fields set before it.
 */
#include "iPodTrackObj.h"

#include "ipoddb/iPodMediaKind.h"
#include "ipoddb/iPodTrack.h"

#include <QDir>

namespace {

QString utf8(const std::string& text)
{
    // The explicit length keeps embedded null characters, which pathBelow then rejects.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QDateTime unixDate(std::int64_t seconds)
{
    // Zero seconds gives the start of 1970 in UTC, which is still a valid date.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// The location resolved below the mount point, or "" when that is not a path
// inside it: the path checked is the path returned.
QString pathBelow(const QString& mountPath, const QString& location)
{
    // System calls end a path at a null character, so the file opened would differ from the path
    // checked.
    if (location.contains(QChar(0)))
        return QString();
    const QString root = QDir::cleanPath(mountPath);
    // cleanPath resolves ".." in the text: below "/mnt/pod", "/Music/../../x" becomes "/mnt/x" and
    // is refused.
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + location);
    // The closing slash keeps "/mnt/pod2" from passing as inside "/mnt/pod"; a root of "/" already
    // has one. An empty location yields the root itself, which is too short and gives "".
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return joined.size() > prefix.size() && joined.startsWith(prefix) ? joined : QString();
}

} // namespace

QString iPodTrackObj::lengthText(int seconds)
{
    // 245 seconds give "4:05". Minutes are not split into hours, so 3725 seconds give "62:05".
    const int minutes = seconds / 60;
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds - 60 * minutes, 2, 10, QLatin1Char('0'));
}

QString iPodTrackObj::discNumberText(int number, int count)
{
    // Disc 1 of 2 reads "1 of 2"; with either number 0 the disc number stands alone, even as "0".
    if (number != 0 && count != 0)
        return QStringLiteral("%1 of %2").arg(number).arg(count);
    return QString::number(number);
}

std::optional<QString> iPodTrackObj::trackNumberText(int number, int count)
{
    if (number != 0 && count != 0)
        return QStringLiteral("%1 of %2").arg(number).arg(count);
    if (number != 0)
        return QString::number(number);
    // Unlike the disc text, an unset track number gives no text at all, not "0".
    return std::nullopt;
}

std::shared_ptr<iPodTrackObj> iPodTrackObj::fromRecord(const iPodTrack& record, const std::optional<QString>& mountPath)
{
    auto track = std::make_shared<iPodTrackObj>();
    track->title = utf8(record.title);
    track->artist = utf8(record.artist);
    track->album = utf8(record.album);
    track->genre = utf8(record.genre);
    track->comment = utf8(record.comment);
    track->composer = utf8(record.composer);
    track->fileType = utf8(record.fileType);
    const QString location = utf8(record.location);
    // Without a mount path the location is kept as recorded; with one, a location outside it
    // leaves the path empty.
    track->path = mountPath ? pathBelow(*mountPath, location) : location;
    track->mediaKind = record.mediaKind;
    track->mediaType = QString::fromLatin1(mediaTypeText(record.mediaKind));
    track->typeImage = QString::fromLatin1(mediaTypeImageName(record.mediaKind));
    track->theId = record.id;
    // Part seconds are dropped: 245900 ms become 245, shown as "4:05".
    track->duration = static_cast<int>(record.durationMs / 1000);
    track->length = lengthText(track->duration);
    // The record counts 20 per star, so 80 becomes 4.
    track->rating = record.rating / 20;
    track->playcount = record.playCount;
    track->skipcount = record.skipCount;
    track->bitPerMinute = record.bpm;
    track->trackNumber = record.trackNumber;
    track->trackCount = record.trackCount;
    track->discNumber = record.discNumber;
    track->discCount = record.discCount;
    track->trackNumberAsText = trackNumberText(record.trackNumber, record.trackCount);
    track->discNumberAsText = discNumberText(record.discNumber, record.discCount);
    // Start and stop stay in milliseconds, unlike the duration.
    track->startTime = static_cast<float>(record.startTimeMs);
    track->stopTime = static_cast<float>(record.stopTimeMs);
    track->dateAdded = unixDate(record.dateAdded);
    track->dateLastPlayed = unixDate(record.dateLastPlayed);
    track->skippedDate = unixDate(record.dateSkipped);
    // Mebibytes for display: 5242880 bytes become 5.0. The exact count is kept in sizeinBytes, as
    // a float can't hold every large one.
    track->size = static_cast<float>(record.fileSize) / 1048576.0f;
    track->sizeinBytes = record.fileSize;
    track->iTunes_Script_Keys = {
        {QStringLiteral("title"), track->title},
        {QStringLiteral("album"), track->album},
        {QStringLiteral("artist"), track->artist},
        {QStringLiteral("rating"), track->rating},
        {QStringLiteral("genre"), track->genre},
        {QStringLiteral("playcount"), track->playcount},
        {QStringLiteral("dateLastPlayed"), track->dateLastPlayed},
        {QStringLiteral("discCount"), track->discCount},
        {QStringLiteral("discNumber"), track->discNumber},
        {QStringLiteral("trackCount"), track->trackCount},
        {QStringLiteral("trackNumber"), track->trackNumber},
    };
    return track;
}
