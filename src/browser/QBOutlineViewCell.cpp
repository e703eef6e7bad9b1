#include "QBOutlineViewCell.h"

#include <array>
#include <utility>

namespace {
const std::array<std::pair<LeftPaneSection, const char*>, 8> kSections = {{
    {LeftPaneSection::USBKey, "USB Key"},
    {LeftPaneSection::MusicAndVideo, "Music & Video"},
    {LeftPaneSection::Photos, "Photos"},
    {LeftPaneSection::Data, "Data"},
    {LeftPaneSection::Apps, "Apps"},
    {LeftPaneSection::FileSystem, "File System"},
    {LeftPaneSection::Shortcuts, "Shortcuts"},
    {LeftPaneSection::ICloudApps, "iCloud Apps"},
}};
} // namespace

LeftPaneSection QBOutlineViewCell::sectionForTitle(const QString& title)
{
    for (const auto& [section, sectionTitle] : kSections) {
        if (title == QLatin1String(sectionTitle))
            return section;
    }
    return LeftPaneSection::Other;
}

QString QBOutlineViewCell::titleOfSection(LeftPaneSection section)
{
    for (const auto& [candidate, sectionTitle] : kSections) {
        if (candidate == section)
            return QString::fromLatin1(sectionTitle);
    }
    return {};
}

QStringList QBOutlineViewCell::sectionTitles()
{
    QStringList titles;
    for (const auto& [section, sectionTitle] : kSections)
        titles << QString::fromLatin1(sectionTitle);
    return titles;
}

bool QBOutlineViewCell::sameRow(const QBOutlineViewCell& other) const
{
    if (section != other.section || level != other.level || cellObject.index() != other.cellObject.index())
        return false;
    // A shortcut is its place; other rows carry what they stand for, or are their title.
    if (payload<QBBookmark::Key>())
        return cellObject == other.cellObject;
    return title == other.title && cellObject == other.cellObject;
}
