#pragma once

#include "SRVDPDFPage.h"

namespace SRVD {

// A link annotation of a page, with its area in the page's display
// coordinates: origin at the top left of the page as shown (after its
// rotation), sizes positive.
class SRVDPDFLink {
public:
    SRVDPDFLink(std::shared_ptr<const SRVDPDFPage> page, const QRectF& rect, QPDFObjectHandle dictionary);

    // Empty for a null document or an index past its pages.
    static QList<SRVDPDFLink> linksForPDFPage(std::uint64_t index, SRVDPDFDocument* document);
    static QList<SRVDPDFLink> linksForPDFPage(const std::shared_ptr<const SRVDPDFPage>& page);
    // Nothing for an annotation without "Rect".
    static std::optional<SRVDPDFLink> linkForPage(const std::shared_ptr<const SRVDPDFPage>& page,
                                                  QPDFObjectHandle annotation);
    // The display area of an annotation's "Rect" on the page (a null page
    // counting as an empty one); nothing without "Rect". The caller holds the
    // document's lock.
    static std::optional<QRectF> rectForAnnotation(const SRVDPDFPage* page, QPDFObjectHandle annotation);

    const std::shared_ptr<const SRVDPDFPage>& page() const { return m_page; }
    const QRectF& rect() const { return m_rect; }
    const QPDFObjectHandle& dictionary() const { return m_dictionary; }

private:
    std::shared_ptr<const SRVDPDFPage> m_page;
    QRectF m_rect;
    QPDFObjectHandle m_dictionary;
};

} // namespace SRVD
