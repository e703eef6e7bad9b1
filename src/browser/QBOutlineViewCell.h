#pragma once

#include "MediaLibraryPane.h"
#include "QBBookmark.h"
#include "device/model/QBiCloudApp.h"

#include <QString>
#include <QStringList>

#include <variant>

// The sections of the left pane, by the titles of their rows.
enum class LeftPaneSection {
    Other,
    USBKey,        // "USB Key"
    MusicAndVideo, // "Music & Video"
    Photos,        // "Photos"
    Data,          // "Data"
    Apps,          // "Apps"
    FileSystem,    // "File System"
    Shortcuts,     // "Shortcuts"
    ICloudApps,    // "iCloud Apps"
};

// The row of an installed app: its bundle identifier.
struct AppRowPayload {
    QString bundleIdentifier;
    bool operator==(const AppRowPayload& other) const = default;
};

using LeftPanePayload = std::variant<std::monostate, AppRowPayload, QBBookmark::Key, PanePlaylist, QBiCloudApp>;

// What one left-pane row is: its section, its depth in it, its title and what
// it carries (an app, a shortcut, a playlist or an iCloud folder). Rows are
// recognised by this identity, never by their position.
class QBOutlineViewCell {
public:
    QBOutlineViewCell() = default;
    QBOutlineViewCell(LeftPaneSection section, int level, QString title, LeftPanePayload payload = {})
        : section(section), level(level), title(std::move(title)), cellObject(std::move(payload))
    {
    }

    static LeftPaneSection sectionForTitle(const QString& title);
    static QString titleOfSection(LeftPaneSection section);
    // The titles of all sections, in the order the panes list them.
    static QStringList sectionTitles();

    // The same row, even when its title changed (a renamed shortcut).
    bool sameRow(const QBOutlineViewCell& other) const;
    bool isSectionRow() const { return level == 0; }
    bool isChildOf(LeftPaneSection parent) const { return level == 1 && section == parent; }

    template <class Payload>
    const Payload* payload() const
    {
        return std::get_if<Payload>(&cellObject);
    }

    LeftPaneSection section = LeftPaneSection::Other;
    int level = 0; // 0 a section's own row, 1 its child, 2 a grandchild
    QString title;
    LeftPanePayload cellObject;
};
