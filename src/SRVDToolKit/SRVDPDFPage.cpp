#include "SRVDPDFPage.h"

#include "SRVDPDFLink.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>

namespace SRVD {

namespace {

// A box from its array, with its corners in either order.
QRectF boxRect(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    return QRectF(QPointF(std::min(r.llx, r.urx), std::min(r.lly, r.ury)),
                  QPointF(std::max(r.llx, r.urx), std::max(r.lly, r.ury)));
}

} // namespace

std::shared_ptr<SRVDPDFPage> SRVDPDFPage::pageForDocument(const SRVDPDFDocument* document,
                                                          std::shared_ptr<SRVDPDFDocument::Parsed> parsed,
                                                          std::uint64_t index)
{
    if (!parsed || !parsed->pdf)
        return nullptr;
    const std::vector<QPDFObjectHandle>& pages = parsed->pdf->getAllPages();
    if (index >= pages.size())
        return nullptr;
    std::shared_ptr<SRVDPDFPage> page(new SRVDPDFPage);
    QPDFPageObjectHelper helper(pages[index]);
    page->m_document = document;
    page->m_parsed = std::move(parsed);
    page->m_pageNumber = index;
    page->m_mediaBoxRect = boxRect(helper.getMediaBox());
    page->m_cropBoxRect = boxRect(helper.getCropBox());
    page->m_effectiveRect = page->m_cropBoxRect.intersected(page->m_mediaBoxRect);
    QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
    const long long angle = rotate.isInteger() ? rotate.getIntValue() : 0;
    // Files hold angles like -90 or 450; only multiples of 90 are valid.
    page->m_rotationAngle = ((angle % 360 + 360) % 360) / 90 * 90;
    page->m_dictionary = pages[index];
    const bool turned = page->m_rotationAngle == 90 || page->m_rotationAngle == 270;
    page->m_size = turned ? page->m_effectiveRect.size().transposed() : page->m_effectiveRect.size();
    return page;
}

QList<SRVDPDFLink> SRVDPDFPage::links() const
{
    std::lock_guard lock(m_parsed->mutex);
    if (!m_links) {
        std::vector<LinkArea> areas;
        QPDFObjectHandle page = m_dictionary;
        QPDFObjectHandle annotations = page.getKey("/Annots");
        for (int i = 0; annotations.isArray() && i < annotations.getArrayNItems(); ++i) {
            QPDFObjectHandle annotation = annotations.getArrayItem(i);
            if (!annotation.isDictionary() || !annotation.getKey("/Subtype").isNameAndEquals("/Link"))
                continue;
            if (const std::optional<QRectF> rect = SRVDPDFLink::rectForAnnotation(this, annotation))
                areas.push_back({*rect, annotation});
        }
        m_links = std::move(areas);
    }
    QList<SRVDPDFLink> links;
    for (const LinkArea& area : *m_links)
        links.append(SRVDPDFLink(shared_from_this(), area.rect, area.dictionary));
    return links;
}

} // namespace SRVD
