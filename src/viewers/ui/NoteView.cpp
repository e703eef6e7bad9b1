#include "NoteView.h"

#include "personaldata/loaders/PictureFile.h"

#include <QTextDocument>
#include <QUrl>

namespace {
// "data:[<type>][;base64],<data>": the bytes of a picture the note carries;
// none for anything else.
std::optional<QByteArray> carriedBytes(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QByteArray encoded = url.toEncoded(QUrl::RemoveScheme);
    const qsizetype comma = encoded.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    const QByteArray header = encoded.left(comma).toLower();
    if (!header.startsWith("image/"))
        return std::nullopt;
    const QByteArray body = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
    if (!header.endsWith(";base64"))
        return body;
    auto decoded = QByteArray::fromBase64Encoding(body);
    return decoded ? std::optional<QByteArray>(*decoded) : std::nullopt;
}
} // namespace

NoteView::NoteView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant NoteView::loadResource(int type, const QUrl& name)
{
    // Any other answer than a value makes the document read the name as a
    // file itself: a style sheet of the note is answered with an empty one.
    if (type != QTextDocument::ImageResource)
        return QByteArray();
    const std::optional<QByteArray> bytes = carriedBytes(name);
    QImage picture = bytes ? PictureFile::decode(*bytes, QSize(kMaxPictureSide, kMaxPictureSide)) : QImage();
    if (picture.isNull()) {
        // Without a picture the document would read the name as a file itself.
        picture = QImage(1, 1, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
    }
    return picture;
}
