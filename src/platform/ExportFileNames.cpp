#include "ExportFileNames.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <utility>

namespace {
// The extension counted from the last dot; a leading dot starts no extension.
qsizetype extensionStart(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : name.size();
}

// Characters that split a line or a tab-separated field for some reader:
// editors, players reading playlists, spreadsheets reading logs.
bool breaksLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028' ||
           c == u'\u2029';
}

// C0 and C1 controls and DEL: never wanted in a name, and terminal escapes among them.
bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

// The invisible format characters (Unicode's category Cf), which reorder or
// hide the text around them so that a name shows as another one: the
// bidirectional controls, the zero-width characters, the byte order mark, the
// soft hyphen, the tag characters and the like.
bool isInvisibleFormat(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format;
}

// A name that Windows takes for a device whatever its extension ("nul.txt"):
// a disk written here may be read there.
bool isDeviceName(const QString& name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    QStringView base = QStringView(name).left(dot < 0 ? name.size() : dot);
    while (base.endsWith(u' '))
        base.chop(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL"})
        if (base.compare(QLatin1String(device), Qt::CaseInsensitive) == 0)
            return true;
    if (base.size() != 4)
        return false;
    const QStringView port = base.left(3);
    const char16_t digit = base.at(3).unicode();
    return (port.compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0 ||
            port.compare(QLatin1String("LPT"), Qt::CaseInsensitive) == 0) &&
           ((digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3');
}

// The bytes and UTF-16 units of the character at `i` as a name is written:
// a surrogate pair is one character of four bytes, a lone surrogate takes
// the three of the replacement character it becomes.
std::pair<int, int> characterAt(const QString& text, qsizetype i)
{
    const char16_t unit = text.at(i).unicode();
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {4, 2};
    return {unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3, 1};
}

int utf8Size(const QString& text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const auto [size, units] = characterAt(text, i);
        bytes += size;
        i += units;
    }
    return bytes;
}

// The longest start of `text` that takes at most `bytes` bytes of UTF-8,
// never splitting a character (surrogate pairs stay together).
QString utf8Prefix(const QString& text, int bytes)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const auto [size, units] = characterAt(text, i);
        if (used + size > bytes)
            break;
        used += size;
        i += units;
    }
    return text.left(i);
}

// `name` with `suffix` before its extension in at most `limit` bytes, the
// stem cut between characters; an extension of more than half the limit is
// cut as part of the name.
QString fitted(const QString& name, const QString& suffix, int limit)
{
    const qsizetype dot = extensionStart(name);
    const QString extension = name.mid(dot);
    const int room = limit - utf8Size(suffix);
    if (utf8Size(extension) > limit / 2)
        return utf8Prefix(name, room) + suffix;
    return utf8Prefix(name.left(dot), room - utf8Size(extension)) + suffix + extension;
}

// Names that one file system or another takes for the same entry: in any
// case, composed or not.
QString sameEntryKey(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}
} // namespace

QString ExportFileNames::safeFileName(const QString& name, int reserveBytes)
{
    QString safe;
    safe.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isSurrogate()) {
            // A pair stays unless it is a format character; a lone half is
            // written as the replacement character.
            if (characterAt(name, i).second == 2) {
                const QChar low = name.at(++i);
                if (!isInvisibleFormat(QChar::surrogateToUcs4(c, low))) {
                    safe += c;
                    safe += low;
                }
            } else {
                safe += QChar(QChar::ReplacementCharacter);
            }
        } else if (breaksLine(c)) {
            safe += QLatin1Char(' ');
        } else if (isControl(c) || isInvisibleFormat(c.unicode())) {
            continue;
        } else if (c == u'/' || c == u'\\' || c == u':' || c == u'|') {
            safe += QLatin1Char('-');
        } else if (c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>') {
            safe += QLatin1Char('_');
        } else {
            safe += c;
        }
    }
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    else if (isDeviceName(safe))
        safe.prepend(QLatin1Char('_'));
    // FAT and exFAT drop a trailing dot or blank ("Song." would be "Song"),
    // also one that a cut leaves at the end.
    const auto chopTrailing = [&safe] {
        while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' ')))
            safe.chop(1);
    };
    chopTrailing();
    const int limit = kMaxNameBytes - reserveBytes;
    if (utf8Size(safe) > limit) {
        const QString whole = safe;
        safe = fitted(whole, QString(), limit);
        chopTrailing();
        // A cut that leaves only the extension (".t") or a device name
        // ("NUL.x" of "NULabc.x") is cut a byte shorter behind a leading "_".
        if (safe.startsWith(QLatin1Char('.')) || isDeviceName(safe)) {
            safe = QLatin1Char('_') + fitted(whole, QString(), limit - 1);
            chopTrailing();
        }
    }
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

QString ExportFileNames::oneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        if (isControl(c) || breaksLine(c))
            c = QLatin1Char(' ');
    }
    return line;
}

QString ExportFileNames::uniqueName(const QString& name)
{
    const QString safe = safeFileName(name);
    QString candidate = safe;
    for (int n = 2; m_given.contains(sameEntryKey(candidate)); ++n)
        candidate = fitted(safe, QStringLiteral(" (%1)").arg(n), kMaxNameBytes);
    m_given.insert(sameEntryKey(candidate));
    return candidate;
}

QString ExportFileNames::freePath(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    QString path = dir.filePath(fileName);
    for (long i = 1; QFileInfo::exists(path); ++i)
        path = dir.filePath(fitted(fileName, QStringLiteral("-%1").arg(i), kMaxNameBytes));
    return path;
}

QString ExportFileNames::newFolder(const QString& parent, const QString& name)
{
    static std::atomic<int> counter{0};
    if (!QDir().mkpath(parent))
        return QString();
    const QDir dir(parent);
    // mkdir fails on a folder that is there, so each caller gets one of its own.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(name).arg(++counter));
        if (dir.mkdir(folder))
            return folder;
    }
    return QString();
}
