/*
 * Turns an image name or a file extension into an icon and remembers the answer. A name is looked
 * up first as a PNG among the program's resources, then in a table that pairs it with a theme icon
 * and a style icon. An extension goes through the MIME database to the theme. Each lookup has its
 * own cache, which is filled on demand, is never emptied and has no lock, so both belong on the
 * GUI thread, where icons and the style are used anyway.
 */
#include "NamedImages.h"

#include "platform/Paths.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStyle>

#include <utility>

namespace {
// What stands in for a name without a PNG: the theme's icon first, then the style's pixmap when
// the theme has none.
struct Fallback {
    const char* name;
    const char* themeIcon;
    QStyle::StandardPixmap standard;
};

// Searched from the top, and the first entry with exactly that name wins, upper and lower case
// being different. Names and theme icons are read as Latin-1, so keep them plain ASCII.
const Fallback kFallbacks[] = {
    {"Folder", "folder", QStyle::SP_DirIcon},
    {"Folder32X32", "folder", QStyle::SP_DirIcon},
    {"FolderForOutline", "folder", QStyle::SP_DirIcon},
    {"Link", "folder-remote", QStyle::SP_DirLinkIcon},
    {"File", "text-x-generic", QStyle::SP_FileIcon},
    {"usb-key_icon16", "drive-removable-media", QStyle::SP_DriveFDIcon},
    {"iPod_Icon", "multimedia-player", QStyle::SP_DriveCDIcon},
    {"iPod", "multimedia-player", QStyle::SP_DriveCDIcon},
    {"Photos", "image-x-generic", QStyle::SP_DesktopIcon},
    {"CameraRoll", "camera-photo", QStyle::SP_DesktopIcon},
    {"Contents", "folder-documents", QStyle::SP_FileDialogDetailedView},
    {"AppStore", "applications-other", QStyle::SP_ComputerIcon},
    {"Shortcut", "emblem-symbolic-link", QStyle::SP_FileLinkIcon},
    {"iCloud", "folder-cloud", QStyle::SP_DriveNetIcon},
    {"nodalix_icon16", "system-file-manager", QStyle::SP_DirHomeIcon},
    {"SMSIcon", "mail-message", QStyle::SP_MessageBoxInformation},
    {"CallHistory", "call-start", QStyle::SP_FileDialogListView},
    {"AddressBook", "x-office-address-book", QStyle::SP_FileDialogInfoView},
    {"VoiceMemoIcon", "audio-input-microphone", QStyle::SP_MediaVolume},
    {"NotesIcon", "accessories-text-editor", QStyle::SP_FileDialogContentsView},
    {"VoiceMailIcon", "audio-x-generic", QStyle::SP_MediaVolume},
    {"SmsDandD", "text-x-generic", QStyle::SP_FileIcon},
    {"CallHistoryDandD", "x-office-spreadsheet", QStyle::SP_FileIcon},
    {"VoiceMailDandD", "audio-x-generic", QStyle::SP_MediaVolume},
    {"vCard", "x-office-address-book", QStyle::SP_FileIcon},
    {"NotesDandD", "text-x-generic", QStyle::SP_FileIcon},
    {"VoiceMemoDandD", "audio-x-generic", QStyle::SP_FileIcon},
    {"audio_icon", "audio-x-generic", QStyle::SP_MediaVolume},
    {"ContactImagePerson", "avatar-default", QStyle::SP_FileDialogInfoView},
    {"ContactImagePersonTwo", "avatar-default", QStyle::SP_FileDialogInfoView},
    {"ContactImageCompany", "x-office-address-book", QStyle::SP_DirHomeIcon},
    {"MusicCopyDandD", "audio-x-generic", QStyle::SP_MediaPlay},
    {"ipod-music_icon16", "audio-x-generic", QStyle::SP_MediaPlay},
    {"ipod-movies_icon16", "video-x-generic", QStyle::SP_MediaPlay},
    {"ipod-tv-shows_icon16", "video-display", QStyle::SP_MediaPlay},
    {"ipod-podcasts_icon16", "audio-x-generic", QStyle::SP_MediaPlay},
    {"ipod-itunes-u_icon16", "x-office-presentation", QStyle::SP_MediaPlay},
    {"ipod-playlists_icon16", "view-media-playlist", QStyle::SP_FileDialogListView},
    {"books_icon16", "x-office-document", QStyle::SP_FileIcon},
    {"ipod-smart-playlist_icon16", "view-media-playlist", QStyle::SP_FileDialogListView},
    {"ipod-user-playlist_icon16", "view-media-playlist", QStyle::SP_FileDialogListView},
};

// Gives a null icon when there is no application style to ask.
QIcon standardIcon(QStyle::StandardPixmap pixmap)
{
    return QApplication::style() ? QApplication::style()->standardIcon(pixmap) : QIcon();
}

QIcon loadImage(const QString& name)
{
    const QString file = QString::fromStdString(platform::Paths::resource("Images/" + name.toStdString() + ".png"));
    // Checked first because a QIcon made from a missing file reports no error, and the table below
    // would then never be reached.
    if (QFileInfo::exists(file))
        return QIcon(file);
    for (const Fallback& fallback : kFallbacks) {
        // For "iPod" this asks the theme for "multimedia-player" and falls back to the style's CD
        // drive icon.
        if (name == QLatin1String(fallback.name))
            return QIcon::fromTheme(QString::fromLatin1(fallback.themeIcon), standardIcon(fallback.standard));
    }
    // A name that has neither file nor entry gives a null icon. The caller caches that too, so the
    // search is not repeated.
    return {};
}
} // namespace

QIcon NamedImages::image(const QString& name)
{
    static QHash<QString, QIcon> cache;
    auto cached = cache.find(name);
    // insert() returns the position of the new entry, so `cached` points at a valid icon on both
    // ways to the return.
    if (cached == cache.end())
        cached = cache.insert(name, loadImage(name));
    return *cached;
}

QIcon NamedImages::iconForFileType(const QString& extension)
{
    static QHash<QString, QIcon> cache;
    auto cached = cache.find(extension);
    if (cached == cache.end()) {
        // The database wants a file name, so "pdf" is asked as "file.pdf"; the extension comes
        // without its dot. Matching by extension alone means no such file has to exist. An unknown
        // extension still yields the database's default type.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension,
                                                               QMimeDatabase::MatchExtension);
        // Built from the last resort upwards: for "png" the theme is asked for "image-png", then
        // for "image-x-generic", and the style's plain file icon remains when both are lacking.
        const QIcon generic = QIcon::fromTheme(type.genericIconName(), standardIcon(QStyle::SP_FileIcon));
        cached = cache.insert(extension, QIcon::fromTheme(type.iconName(), generic));
    }
    return *cached;
}
