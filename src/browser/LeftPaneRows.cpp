#include "LeftPaneRows.h"

#include "ICloudAppList.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {
const std::array<std::pair<LeftPaneSection, const char*>, 8> kSectionImages = {{
    {LeftPaneSection::FileSystem, "FolderForOutline"},
    {LeftPaneSection::Data, "Contents"},
    {LeftPaneSection::Apps, "AppStore"},
    {LeftPaneSection::Shortcuts, "Shortcut"},
    {LeftPaneSection::USBKey, "usb-key_icon16"},
    {LeftPaneSection::MusicAndVideo, "iPod_Icon"},
    {LeftPaneSection::Photos, "Photos"},
    {LeftPaneSection::ICloudApps, "iCloud"},
}};
} // namespace

QCollator LeftPaneRows::caseInsensitiveCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

LeftPaneRow LeftPaneRows::sectionRow(const QString& title)
{
    LeftPaneRow row;
    row.cell = QBOutlineViewCell(QBOutlineViewCell::sectionForTitle(title), 0, title);
    for (const auto& [section, image] : kSectionImages) {
        if (row.cell.section == section)
            row.imageName = QString::fromLatin1(image);
    }
    return row;
}

std::vector<LeftPaneRow> LeftPaneRows::iCloudRows(const ICloudAppList* list)
{
    std::vector<QBiCloudApp> apps = list ? list->iCloudApps() : std::vector<QBiCloudApp>();
    const QCollator collator = caseInsensitiveCollator();
    // Folders of the same name keep one order by their paths.
    std::sort(apps.begin(), apps.end(), [&](const QBiCloudApp& a, const QBiCloudApp& b) {
        const int order = collator.compare(a.bundleName, b.bundleName);
        return order != 0 ? order < 0 : a.documentFolderPath < b.documentFolderPath;
    });
    std::vector<LeftPaneRow> rows;
    for (QBiCloudApp& app : apps) {
        LeftPaneRow row;
        const QImage icon = app.iconPath.isEmpty() ? QImage() : QImage(app.iconPath);
        if (!icon.isNull())
            row.image = icon.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString title = app.bundleName;
        row.cell = QBOutlineViewCell(LeftPaneSection::ICloudApps, 1, title, std::move(app));
        rows.push_back(std::move(row));
    }
    return rows;
}

void LeftPaneRows::sortByTitle(std::vector<QString>& titles)
{
    const QCollator collator = caseInsensitiveCollator();
    std::stable_sort(titles.begin(), titles.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}
