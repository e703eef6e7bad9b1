/*
 * Makes names for exported files and folders. safeFileName() fits a name to the file system, and
 * uniqueName() builds on it and remembers what this object has given out, so one object has to
 * serve a whole run. freePath() and newFolder() look at the disk instead.
 */
#include "ExportFileNames.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace {
// The extension counted from the last dot; a leading dot starts no extension.
qsizetype extensionStart(const QString& name)
{
    // "a.tar.gz" gives 5, the last dot; ".profile" gives 8, its full length, so its extension is
    // empty.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : name.size();
}

// The longest start of `text` that takes at most `bytes` bytes of UTF-8,
// never splitting a character (surrogate pairs stay together).
QString utf8Prefix(const QString& text, int bytes)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        // Half a surrogate pair has no UTF-8 form of its own, so a pair is measured and taken as
        // one.
        const int size = static_cast<int>(text.mid(i, length).toUtf8().size());
        if (used + size > bytes)
            break;
        used += size;
        i += length;
    }
    return text.left(i);
}
} // namespace

QString ExportFileNames::safeFileName(const QString& name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('-'));
    safe.replace(QChar(u'\0'), QLatin1Char('-'));
    // The limit counts bytes, not characters: an "é" takes two.
    if (safe.toUtf8().size() > kMaxNameBytes) {
        const qsizetype dot = extensionStart(safe);
        QString extension = safe.mid(dot);
        // An extension this long would leave too little room for the name before it, so it is
        // dropped whole.
        if (extension.toUtf8().size() > kMaxNameBytes / 2)
            extension.clear();
        const int room = kMaxNameBytes - static_cast<int>(extension.toUtf8().size());
        safe = utf8Prefix(safe.left(dot), room) + extension;
    }
    // "." and ".." name folders, and an empty name names nothing; the underscore turns them into
    // ordinary names.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("_") + safe;
    return safe;
}

QString ExportFileNames::uniqueName(const QString& name)
{
    const QString safe = safeFileName(name);
    QString candidate = safe;
    const qsizetype dot = extensionStart(safe);
    // "a.txt" asked for three times gives "a.txt", "a (2).txt" and "a (3).txt".
    for (int n = 2; m_given.contains(candidate); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        const QString extension = safe.mid(dot);
        // Each try cuts the original stem again, so the suffix fits within the limit as its number
        // grows.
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
    // Tries "a.txt", "a-1.txt", "a-2.txt" and so on. Nothing is created, so the same path comes
    // back until a file is there.
    for (long i = 1; QFileInfo::exists(path); ++i)
        path = dir.filePath(fileName.left(dot) + QStringLiteral("-%1").arg(i) + fileName.mid(dot));
    return path;
}

QString ExportFileNames::newFolder(const QString& parent, const QString& name)
{
    // Shared by all calls and threads. It starts again with the program, so numbers may meet
    // folders left from before; the loop steps past them.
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
