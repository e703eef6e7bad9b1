/*
 * Checks a bookmark store against the variant map it is saved to and loaded from. Stored entries
 * go in through load() and come out as bookmarks, or are dropped one by one when malformed;
 * toVariant() gives the map back, keyed by partition, app and path. That same triple identifies a
 * shortcut in memory, so adding to a taken place replaces what was there. The list stays ordered
 * by title, and the saved positions follow that order.
 */
#include "browser/QBBookmarkStore.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// An invalid QVariant leaves its key out of the map altogether, which is how a case says
// "missing"; an empty string is still stored, so the two can be told apart.
QVariantMap entry(const QVariant& name, const QVariant& partition, const QVariant& app, const QVariant& directory)
{
    QVariantMap value;
    for (const auto& [key, item] : {std::pair{"BookMarkName", name}, std::pair{"BookMarkOnPartition", partition},
                                    std::pair{"forApp", app}, std::pair{"directory", directory}}) {
        if (item.isValid())
            value.insert(key, item);
    }
    value.insert("BookMarkPosition", 0);
    return value;
}

TEST(BookmarkStore, StoredEntriesAreReadAndBadOnesSkipped)
{
    struct Case {
        const char* what;
        QString key;
        QVariant value;
        bool kept;
        // Looked at only when `kept` is true; the refused cases leave it empty.
        QBBookmark::Key expected;
    };
    const QVariant none;
    // A plain path key takes its partition from the value: "/DCIM" with partition 1 becomes {1,
    // "", "/DCIM"}. In a place key only the first two colons separate, so "2::/var/a:/b" keeps
    // "/var/a:/b" as its path. Types are checked and not converted: the text "1" is no partition
    // and "yes" is no boolean.
    const Case cases[] = {
        {"plain path key", "/DCIM", entry("Photos", 1, "", true), true, {1, "", "/DCIM"}},
        {"place key", "3:com.a:/Documents", entry("Docs", 3, "com.a", true), true, {3, "com.a", "/Documents"}},
        {"path with colons", "2::/var/a:/b", entry("Odd", 2, "", false), true, {2, "", "/var/a:/b"}},
        {"missing keys read as nothing", "/x.txt", entry("X", none, none, none), true, {0, "", "/x.txt"}},
        {"no name", "/a", entry(none, 1, "", true), false, {}},
        {"empty name", "/a", entry("", 1, "", true), false, {}},
        {"name not a string", "/a", entry(7, 1, "", true), false, {}},
        {"partition not a number", "/a", entry("A", "1", "", true), false, {}},
        {"partition of a viewer", "/a", entry("A", 4, "", true), false, {}},
        {"app place without app", "/a", entry("A", 3, "", true), false, {}},
        {"directory not a boolean", "/a", entry("A", 1, "", "yes"), false, {}},
        {"key without a path", "1:com.a", entry("A", 1, "", true), false, {}},
        {"entry not a dictionary", "/a", QVariant("A"), false, {}},
    };
    for (const Case& c : cases) {
        QBBookmarkStore store;
        store.load(QVariantMap{{c.key, c.value}});
        // Stops the test on a wrong count, so front() below is never called on an empty list.
        ASSERT_EQ(store.bookMarksArray().size(), c.kept ? 1u : 0u) << c.what;
        if (c.kept) {
            EXPECT_EQ(store.bookMarksArray().front().key(), c.expected) << c.what;
        }
    }
}

TEST(BookmarkStore, SavedFormReadsBackTheSameShortcuts)
{
    // The two "Docs" differ only in their app, so they must stay two shortcuts. None of the four
    // is added in title order.
    QBBookmarkStore store;
    store.add({"com.a", "Docs", "/Documents", 3, true});
    store.add({"com.b", "Docs", "/Documents", 3, true});
    store.add({"", "zeta.txt", "/zeta.txt", 1, false});
    store.add({"", "Alpha", "/Alpha", 2, true});

    const QVariantMap saved = store.toVariant();
    // A QVariantMap is sorted by key, so this is the order of the places and not that of the
    // titles.
    EXPECT_EQ(saved.keys(), (QStringList{"1::/zeta.txt", "2::/Alpha", "3:com.a:/Documents", "3:com.b:/Documents"}));
    // By title the order is Alpha 0, the "Docs" of com.a 1, that of com.b 2 and zeta.txt 3, hence
    // position 2 here.
    EXPECT_EQ(saved.value("3:com.b:/Documents").toMap(), (QVariantMap{{"BookMarkName", "Docs"},
                                                                      {"BookMarkOnPartition", qint64(3)},
                                                                      {"BookMarkPosition", quint64(2)},
                                                                      {"forApp", "com.b"},
                                                                      {"directory", true}}));

    QBBookmarkStore reread;
    reread.load(saved);
    ASSERT_EQ(reread.bookMarksArray().size(), 4u);
    // Compared index by index, so the order has to survive too, although the map yields zeta.txt,
    // the last title, first.
    for (std::size_t i = 0; i < 4; ++i) {
        const QBBookmark& a = store.bookMarksArray()[i];
        const QBBookmark& b = reread.bookMarksArray()[i];
        EXPECT_EQ(a.key(), b.key());
        EXPECT_EQ(a.theTitle, b.theTitle);
        EXPECT_EQ(a.isDirectoryBook, b.isDirectoryBook);
    }
}

TEST(BookmarkStore, SortedByTitleWithoutRegardToCase)
{
    QBBookmarkStore store;
    // With regard to case, "alpha" would come last, since capitals sort before small letters.
    for (const char* title : {"Zeta", "alpha", "Beta"})
        store.add({"", title, QStringLiteral("/%1").arg(title), 1, true});
    QStringList titles;
    for (const QBBookmark& bookmark : store.bookMarksArray())
        titles << bookmark.theTitle;
    EXPECT_EQ(titles, (QStringList{"alpha", "Beta", "Zeta"}));

    const QVariantMap saved = store.toVariant();
    EXPECT_EQ(saved.value("1::/alpha").toMap().value("BookMarkPosition"), quint64(0));
    EXPECT_EQ(saved.value("1::/Beta").toMap().value("BookMarkPosition"), quint64(1));
    EXPECT_EQ(saved.value("1::/Zeta").toMap().value("BookMarkPosition"), quint64(2));

    // Renaming moves a shortcut to its new place in the order; the same place replaces.
    store.rename({1, "", "/Zeta"}, "Aardvark");
    // Partition 1, no app and "/alpha" is a place already taken, so the count stays at three:
    // "again" stands in for "alpha", and its different title and directory flag do not make it a
    // new shortcut.
    store.add({"", "again", "/alpha", 1, false});
    titles.clear();
    for (const QBBookmark& bookmark : store.bookMarksArray())
        titles << bookmark.theTitle;
    EXPECT_EQ(titles, (QStringList{"Aardvark", "again", "Beta"}));
}

} // namespace
