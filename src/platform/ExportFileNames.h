#pragma once

#include <QSet>
#include <QString>

// File names of one export run. Names made from device data become safe names
// of one folder entry, and a name already given out in the run is never given
// out again, so no file of the run replaces another one of the same run.
class ExportFileNames {
public:
    // The most bytes a file name may take on the file systems we write to.
    static constexpr int kMaxNameBytes = 255;

    // `name` as one entry of a folder that any program and file system takes
    // (the one rule for every name made from device or user data): line breaks
    // and tabs become a blank and other control characters are dropped, and so
    // are the invisible format characters that reorder or hide text (Unicode's
    // category Cf: bidirectional controls, zero-width characters, the byte
    // order mark, tag characters, ...); half a surrogate pair becomes U+FFFD;
    // "/", "\\", ":" and "|" become "-", "*", "?", "\"", "<" and ">" become
    // "_"; a leading "." becomes "_" (no hidden entries) and a device name of
    // Windows ("CON", "nul.txt", "COM1") gets a leading "_"; the name is cut to
    // kMaxNameBytes minus `reserveBytes` of UTF-8 between characters, the
    // extension kept, never to a hidden or device name, and ends in no "." or
    // blank. Never "".
    static QString safeFileName(const QString& name, int reserveBytes = 0);

    // `text` on one line, for a field of a line-based file: every line break,
    // tab and other control character becomes a blank.
    static QString oneLine(const QString& text);

    // The safe form of `name`, or "stem (2).ext", "stem (3).ext", ... when this
    // run has already given that name out, compared as a file system that folds
    // case or composes characters does (so "img.jpg" after "IMG.jpg" is
    // "img (2).jpg"); at most kMaxNameBytes, the stem cut to make room.
    QString uniqueName(const QString& name);

    // In `folder`, "<stem>.<ext>" when no file is there, else the first free
    // "<stem>-1.<ext>", "<stem>-2.<ext>", ..., the stem cut to keep the name
    // within kMaxNameBytes.
    static QString freePath(const QString& folder, const QString& fileName);

    // A new empty folder "<name>-<n>" in `parent` (made when missing), one
    // that no other call of this process or earlier run has made; "" when
    // none can be made.
    static QString newFolder(const QString& parent, const QString& name);

private:
    QSet<QString> m_given;
};
