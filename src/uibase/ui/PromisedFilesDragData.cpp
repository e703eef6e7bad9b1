/*
 * Offers a dragged selection as a URI list only, and holds the first request for it until the
 * promised files have been written and their paths have arrived.
 */
#include "PromisedFilesDragData.h"

#include "platform/PathBytes.h"

#include <QUrl>

namespace {
const QString kUriList = QStringLiteral("text/uri-list");
}

PromisedFilesDragData::PromisedFilesDragData(Write write, RunUntil runUntil)
    : m_write(std::move(write)), m_runUntil(std::move(runUntil))
{
}

QStringList PromisedFilesDragData::formats() const
{
    return {kUriList};
}

QVariant PromisedFilesDragData::retrieveData(const QString& mimeType, QMetaType) const
{
    if (mimeType != kUriList)
        return {};
    const std::shared_ptr<Files> files = m_files;
    if (!files->started) {
        // Set before the write begins, so a request that arrives while events run below waits for
        // the same files instead of writing them again.
        files->started = true;
        m_write([files](QStringList paths) {
            files->paths = std::move(paths);
            files->finished = true;
        });
    }
    // The application waits for its answer: it gets the files once they are complete.
    m_runUntil([files] { return files->finished; });
    QVariantList urls;
    for (const QString& path : files->paths)
        urls << PathBytes::localFileUrl(path);
    return urls;
}
