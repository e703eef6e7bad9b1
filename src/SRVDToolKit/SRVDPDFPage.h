#pragma once

#include "SRVDPDFDocument.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace SRVD {

class SRVDPDFLink;

// One page of a document: its boxes, its rotation (0, 90, 180 or 270) and
// its size as displayed, worked out once; its links on first request.
class SRVDPDFPage : public std::enable_shared_from_this<SRVDPDFPage> {
public:
    // Null when the document has no such page. `document` is the one that
    // keeps the page; `parsed` is its parsed file.
    static std::shared_ptr<SRVDPDFPage> pageForDocument(const SRVDPDFDocument* document,
                                                        std::shared_ptr<SRVDPDFDocument::Parsed> parsed,
                                                        std::uint64_t index);

    // Valid while the document lives.
    const SRVDPDFDocument* document() const { return m_document; }
    std::uint64_t pageNumber() const { return m_pageNumber; }
    QRectF cropBoxRect() const { return m_cropBoxRect; }
    QRectF mediaBoxRect() const { return m_mediaBoxRect; }
    QRectF effectiveRect() const { return m_effectiveRect; }
    QSizeF size() const { return m_size; }
    std::int64_t rotationAngle() const { return m_rotationAngle; }
    QPDFObjectHandle dictionary() const { return m_dictionary; }

    QList<SRVDPDFLink> links() const;
    // The lock of the document's parsed file.
    std::mutex& documentMutex() const { return m_parsed->mutex; }

private:
    struct LinkArea {
        QRectF rect;
        QPDFObjectHandle dictionary;
    };

    SRVDPDFPage() = default;

    const SRVDPDFDocument* m_document = nullptr;
    std::shared_ptr<SRVDPDFDocument::Parsed> m_parsed;
    std::uint64_t m_pageNumber = 0;
    QRectF m_cropBoxRect;
    QRectF m_mediaBoxRect;
    QRectF m_effectiveRect;
    QSizeF m_size;
    std::int64_t m_rotationAngle = 0;
    QPDFObjectHandle m_dictionary;
    // Kept as areas rather than links: a link holds its page.
    mutable std::optional<std::vector<LinkArea>> m_links;
};

} // namespace SRVD
