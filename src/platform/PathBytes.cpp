#include "PathBytes.h"

#include <QByteArray>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when
// the bytes there are no valid sequence (overlong, a surrogate, past U+10FFFF,
// cut short).
int validSequence(std::string_view bytes, std::size_t at, char32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    int length = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - at < std::size_t(length))
        return 0;
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + std::size_t(i)]);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

// The first surrogate at or after `from` that is not half of a pair; -1 when none.
qsizetype nextLoneSurrogate(const QString& text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return i;
    }
    return -1;
}

} // namespace

QString PathBytes::toText(std::string_view bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size()));
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        char32_t codePoint = 0;
        if (byte < 0x80) {
            text.append(QChar(byte));
            ++at;
        } else if (const int length = validSequence(bytes, at, codePoint)) {
            if (QChar::requiresSurrogates(codePoint)) {
                const QChar pair[] = {QChar(QChar::highSurrogate(codePoint)), QChar(QChar::lowSurrogate(codePoint))};
                text.append(pair, 2);
            } else {
                text.append(QChar(char16_t(codePoint)));
            }
            at += std::size_t(length);
        } else {
            text.append(QChar(char16_t(kEscapeBase + byte)));
            ++at;
        }
    }
    return text;
}

std::string PathBytes::toBytes(QStringView text)
{
    std::string bytes;
    bytes.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (c.unicode() >= kFirstEscape && c.unicode() <= kLastEscape) {
            bytes += char(c.unicode() - kEscapeBase);
        } else if (c.isSurrogate()) {
            appendUtf8(bytes, QChar::ReplacementCharacter);
        } else {
            appendUtf8(bytes, c.unicode());
        }
    }
    return bytes;
}

QString PathBytes::shown(const QString& text)
{
    QString shown = text;
    for (qsizetype at = nextLoneSurrogate(text, 0); at >= 0; at = nextLoneSurrogate(text, at + 1))
        shown[at] = QChar::ReplacementCharacter;
    return shown;
}

QUrl PathBytes::localFileUrl(const QString& path)
{
    if (nextLoneSurrogate(path, 0) < 0)
        return QUrl::fromLocalFile(path);
    // Bytes that are no UTF-8 stay percent-encoded in the URL, as they are.
    const QByteArray bytes = QByteArray::fromStdString(toBytes(path));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

QString PathBytes::fromLocalFileUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    // A host names another machine's share: Qt's own reading of it.
    if (!url.host().isEmpty())
        return url.toLocalFile();
    return toText(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
}
