#include "ExportFileNames.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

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

// The longest start of `text` that takes at most `bytes` bytes of UTF-8,
// never splitting a character (surrogate pairs stay together).
QString utf8Prefix(const QString& text, int bytes)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char16_t unit = text.at(i).unicode();
        const int size = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (used + size > bytes)
            break;
        used += size;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}
} // namespace

QString ExportFileNames::safeFileName(const QString& name, int reserveBytes)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        if (breaksLine(c))
            safe += QLatin1Char(' ');
        else if (isControl(c))
            continue;
        else if (c == u'/' || c == u'\\' || c == u':' || c == u'|')
            safe += QLatin1Char('-');
        else if (c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>')
            safe += QLatin1Char('_');
        else
            safe += c;
    }
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    const int limit = kMaxNameBytes - reserveBytes;
    if (safe.toUtf8().size() > limit) {
        const qsizetype dot = extensionStart(safe);
        QString extension = safe.mid(dot);
        if (extension.toUtf8().size() > limit / 2)
            extension.clear();
        const int room = limit - static_cast<int>(extension.toUtf8().size());
        safe = utf8Prefix(safe.left(dot), room) + extension;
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
    const qsizetype dot = extensionStart(safe);
    for (int n = 2; m_given.contains(candidate); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        const QString extension = safe.mid(dot);
        const int room = kMaxNameBytes - static_cast<int>((suffix + extension).toUtf8().size());
        candidate = utf8Prefix(safe.left(dot), room) + suffix + extension;
    }
    m_given.insert(candidate);
    return candidate;
}

QString ExportFileNames::freePath(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    QString path = dir.filePath(fileName);
    const qsizetype dot = extensionStart(fileName);
    for (long i = 1; QFileInfo::exists(path); ++i)
        path = dir.filePath(fileName.left(dot) + QStringLiteral("-%1").arg(i) + fileName.mid(dot));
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
