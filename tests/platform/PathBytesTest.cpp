#include "platform/PathBytes.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QMimeData>

namespace {

// Names as a device or a disk may hold them: each comes back byte for byte
// from its text, and is shown with a replacement character for each byte that
// is no UTF-8.
TEST(PathBytes, EveryNameKeepsItsBytesAndShowsWhatIsNotUtf8AsReplaced)
{
    const QString replaced(QChar::ReplacementCharacter);
    const struct {
        const char* what;
        std::string bytes;
        QString shown;
    } cases[] = {
        {"ASCII", "/DCIM/IMG_0001.JPG", "/DCIM/IMG_0001.JPG"},
        {"UTF-8 of every length", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e",
         QStringLiteral("caf\u00e9 \u20ac \U0001D11E")},
        {"Latin-1", "/caf\xe9.txt", "/caf" + replaced + ".txt"},
        {"a lone continuation byte and a lead byte at the end", "a\x80z\xc3", "a" + replaced + "z" + replaced},
        {"an overlong slash", "\xc0\xaf", replaced + replaced},
        {"a surrogate in UTF-8", "\xed\xb2\x80", replaced.repeated(3)},
        {"past U+10FFFF", "\xf4\x90\x80\x80", replaced.repeated(4)},
        {"a sequence cut short", "\xe2\x82.txt", replaced.repeated(2) + ".txt"},
        {"every high byte", std::string("\xff\xfe\xf5\xf8"), replaced.repeated(4)},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = PathBytes::toText(c.bytes);
        EXPECT_EQ(PathBytes::toBytes(text), c.bytes);
        EXPECT_EQ(PathBytes::shown(text), c.shown);
        // A name that is valid UTF-8 is the text everybody else reads.
        if (QString::fromStdString(c.bytes).toStdString() == c.bytes) {
            EXPECT_EQ(text, QString::fromStdString(c.bytes));
        }
    }
    // Names that differ in a byte stay different.
    EXPECT_NE(PathBytes::toText("caf\xe9"), PathBytes::toText("caf\xe8"));
    EXPECT_NE(PathBytes::toText("caf\xe9"), PathBytes::toText("caf\xef\xbf\xbd"));
    // A lone surrogate typed into a text stands for no byte.
    EXPECT_EQ(PathBytes::toBytes(QString(QChar(0xD800))), "\xef\xbf\xbd");
}

// A drag to another application carries the file's URL: the bytes of its
// path arrive as they are, and a dropped URL gives them back.
TEST(PathBytes, FileUrlsCarryThePathsBytes)
{
    const QString path = PathBytes::toText("/tmp/drag/caf\xe9 #1.txt");
    const QUrl url = PathBytes::localFileUrl(path);
    QMimeData data;
    data.setUrls({url});
    EXPECT_EQ(data.data("text/uri-list").trimmed(), "file:///tmp/drag/caf%E9%20%231.txt");
    ASSERT_EQ(data.urls().size(), 1);
    EXPECT_EQ(PathBytes::fromLocalFileUrl(data.urls().first()), path);

    // Paths in UTF-8 are what Qt makes of them.
    const QString plain = QStringLiteral("/home/ann/Caf\u00e9 #1.txt");
    EXPECT_EQ(PathBytes::localFileUrl(plain), QUrl::fromLocalFile(plain));
    EXPECT_EQ(PathBytes::fromLocalFileUrl(QUrl::fromLocalFile(plain)), plain);
    EXPECT_EQ(PathBytes::fromLocalFileUrl(QUrl("https://example.com/a.txt")), QString());
}

} // namespace
