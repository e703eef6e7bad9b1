#include "QBBookmarkStore.h"

#include "LeftPaneRows.h"
#include "StoredValue.h"
#include "device/model/QBPartition.h"

#include <algorithm>
#include <climits>
#include <optional>

const QString QBBookmarkStore::kDefaultsKey = QStringLiteral("bookmarks");

namespace {
const QString kName = QStringLiteral("BookMarkName");
const QString kPartition = QStringLiteral("BookMarkOnPartition");
const QString kPosition = QStringLiteral("BookMarkPosition");
const QString kApp = QStringLiteral("forApp");
const QString kDirectory = QStringLiteral("directory");

// The device path of a stored key: the key itself in the plain form, else what
// follows the place prefix.
std::optional<QString> pathOfStorageKey(const QString& key)
{
    if (key.startsWith(QLatin1Char('/')))
        return key;
    const qsizetype start = key.indexOf(QLatin1String(":/"));
    if (start < 0)
        return std::nullopt;
    return key.mid(start + 1);
}

std::optional<QBBookmark> bookmarkFromEntry(const QString& key, const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entry = value.toMap();
    const QVariant name = entry.value(kName);
    const QVariant partition = entry.value(kPartition, 0);
    const QVariant app = entry.value(kApp, QString());
    const QVariant directory = entry.value(kDirectory, false);
    if (name.typeId() != QMetaType::QString || name.toString().isEmpty() || !StoredValue::integer(partition) ||
        app.typeId() != QMetaType::QString || directory.typeId() != QMetaType::Bool)
        return std::nullopt;
    const std::optional<QString> path = pathOfStorageKey(key);
    QBBookmark bookmark;
    bookmark.theTitle = name.toString();
    bookmark.thePartition = partition.toInt();
    bookmark.theApplication = app.toString();
    bookmark.isDirectoryBook = directory.toBool();
    // A position that is not a number costs the shortcut nothing: it orders nothing.
    const std::optional<qint64> position = StoredValue::integer(entry.value(kPosition));
    bookmark.thePosition = position && *position >= 0 && *position <= INT_MAX ? int(*position) : 0;
    if (!path || !isFilePartition(bookmark.thePartition) ||
        (bookmark.thePartition == QBPartitionApp && bookmark.theApplication.isEmpty()))
        return std::nullopt;
    bookmark.thePath = *path;
    return bookmark;
}
} // namespace

void QBBookmarkStore::load(const QVariant& stored)
{
    m_bookmarks.clear();
    const QVariantMap entries = stored.toMap();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (std::optional<QBBookmark> bookmark = bookmarkFromEntry(it.key(), it.value()))
            add(std::move(*bookmark));
    }
}

QVariantMap QBBookmarkStore::toVariant() const
{
    QVariantMap stored;
    for (std::size_t i = 0; i < m_bookmarks.size(); ++i) {
        const QBBookmark& bookmark = m_bookmarks[i];
        stored.insert(bookmark.key().storageKey(), QVariantMap{
                                                       {kName, bookmark.theTitle},
                                                       {kPartition, qint64(bookmark.thePartition)},
                                                       {kPosition, quint64(i)},
                                                       {kApp, bookmark.theApplication},
                                                       {kDirectory, bookmark.isDirectoryBook},
                                                   });
    }
    return stored;
}

const QBBookmark* QBBookmarkStore::find(const QBBookmark::Key& key) const
{
    const auto found = std::find_if(m_bookmarks.begin(), m_bookmarks.end(),
                                    [&](const QBBookmark& bookmark) { return bookmark.key() == key; });
    return found == m_bookmarks.end() ? nullptr : &*found;
}

void QBBookmarkStore::add(QBBookmark bookmark)
{
    remove(bookmark.key());
    m_bookmarks.push_back(std::move(bookmark));
    sort();
}

bool QBBookmarkStore::rename(const QBBookmark::Key& key, const QString& title)
{
    const auto found = std::find_if(m_bookmarks.begin(), m_bookmarks.end(),
                                    [&](const QBBookmark& bookmark) { return bookmark.key() == key; });
    if (found == m_bookmarks.end())
        return false;
    found->theTitle = title;
    sort();
    return true;
}

bool QBBookmarkStore::remove(const QBBookmark::Key& key)
{
    return std::erase_if(m_bookmarks, [&](const QBBookmark& bookmark) { return bookmark.key() == key; }) > 0;
}

void QBBookmarkStore::sort()
{
    const QCollator collator = LeftPaneRows::caseInsensitiveCollator();
    std::stable_sort(m_bookmarks.begin(), m_bookmarks.end(), [&](const QBBookmark& a, const QBBookmark& b) {
        const int order = collator.compare(a.theTitle, b.theTitle);
        return order != 0 ? order < 0 : a.key().storageKey() < b.key().storageKey();
    });
}
