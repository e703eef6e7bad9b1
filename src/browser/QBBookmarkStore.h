#pragma once

#include "QBBookmark.h"

#include <QVariant>

#include <vector>

// The shortcuts, kept sorted by title as the left pane lists them, and their
// stored form: the user-defaults value "bookmarks", a dictionary with one entry
// per shortcut of "BookMarkName", "BookMarkOnPartition", "BookMarkPosition",
// "forApp" and "directory".
class QBBookmarkStore {
public:
    static const QString kDefaultsKey;

    // Replaces the shortcuts with those stored; entries that cannot be a
    // shortcut (wrong types, no name, no path, no place, an app place without
    // its app) are skipped.
    void load(const QVariant& stored);
    // The stored form; "BookMarkPosition" is each shortcut's index in the sorted list.
    QVariantMap toVariant() const;

    // Sorted by title, without regard to case; shortcuts of the same title by key.
    const std::vector<QBBookmark>& bookMarksArray() const { return m_bookmarks; }
    const QBBookmark* find(const QBBookmark::Key& key) const;
    // Adds the shortcut, replacing the one with its key.
    void add(QBBookmark bookmark);
    bool rename(const QBBookmark::Key& key, const QString& title);
    bool remove(const QBBookmark::Key& key);

private:
    void sort();

    std::vector<QBBookmark> m_bookmarks;
};
