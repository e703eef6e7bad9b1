#include "SRVDPDFLink.h"

#include <algorithm>

namespace SRVD {

SRVDPDFLink::SRVDPDFLink(std::shared_ptr<const SRVDPDFPage> page, const QRectF& rect, QPDFObjectHandle dictionary)
    : m_page(std::move(page)), m_rect(rect), m_dictionary(std::move(dictionary))
{
}

QList<SRVDPDFLink> SRVDPDFLink::linksForPDFPage(std::uint64_t index, SRVDPDFDocument* document)
{
    if (!document)
        return {};
    return linksForPDFPage(document->pageAtIndex(index));
}

QList<SRVDPDFLink> SRVDPDFLink::linksForPDFPage(const std::shared_ptr<const SRVDPDFPage>& page)
{
    return page ? page->links() : QList<SRVDPDFLink>();
}

std::optional<SRVDPDFLink> SRVDPDFLink::linkForPage(const std::shared_ptr<const SRVDPDFPage>& page,
                                                    QPDFObjectHandle annotation)
{
    std::unique_lock<std::mutex> lock;
    if (page)
        lock = std::unique_lock(page->documentMutex());
    const std::optional<QRectF> rect = rectForAnnotation(page.get(), annotation);
    if (!rect)
        return std::nullopt;
    return SRVDPDFLink(page, *rect, annotation);
}

std::optional<QRectF> SRVDPDFLink::rectForAnnotation(const SRVDPDFPage* page, QPDFObjectHandle annotation)
{
    QPDFObjectHandle array = annotation.isDictionary() ? annotation.getKey("/Rect") : QPDFObjectHandle();
    if (!array.isArray())
        return std::nullopt;
    auto number = [&array](int i) {
        QPDFObjectHandle item = i < array.getArrayNItems() ? array.getArrayItem(i) : QPDFObjectHandle();
        return item.isNumber() ? item.getNumericValue() : 0.0;
    };
    const QRectF box = page ? page->effectiveRect() : QRectF();
    // Page space relative to the visible box, corners ordered.
    const double u1 = std::min(number(0), number(2)) - box.x(), u2 = std::max(number(0), number(2)) - box.x();
    const double v1 = std::min(number(1), number(3)) - box.y(), v2 = std::max(number(1), number(3)) - box.y();
    const double w = box.width(), h = box.height();
    // The page turns clockwise by its angle; display space runs right and down
    // from the top left of the turned page.
    switch (page ? page->rotationAngle() : 0) {
    case 90: return QRectF(v1, u1, v2 - v1, u2 - u1);
    case 180: return QRectF(w - u2, v1, u2 - u1, v2 - v1);
    case 270: return QRectF(h - v2, w - u2, v2 - v1, u2 - u1);
    default: return QRectF(u1, h - v2, u2 - u1, v2 - v1);
    }
}

} // namespace SRVD
