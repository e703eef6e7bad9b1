#include "platform/ExportFileNames.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Names from track data, contacts and dates as the exports and both media
// copies write them: no control characters, nothing hidden, nothing a FAT,
// exFAT or NTFS disk refuses, at most 255 bytes cut between characters.
TEST(PortableNames, HostileNamesBecomeOnePortableEntry)
{
    const QString clef = QStringLiteral("\U0001D11E"); // four bytes of UTF-8, two UTF-16 units
    const struct {
        QString name;
        QString safe;
    } cases[] = {
        {"Ctl\x01\x07\x1b[31mRed.wav", "Ctl[31mRed.wav"},
        {"Two\nLines\r\n\tTabbed.mp3", "Two Lines   Tabbed.mp3"},
        {QStringLiteral("v\vf\fnel\u0085ls\u2028ps\u2029.m4a"), "v f nel ls ps .m4a"},
        {QStringLiteral("del\u007f c1\u009b.txt"), "del c1.txt"},
        {".config", "_config"},
        {".hidden-title.wav", "_hidden-title.wav"},
        {"\x07.bell", "_bell"},
        {"Voicemail - Ann on 08.26.12 14:03:00.amr", "Voicemail - Ann on 08.26.12 14-03-00.amr"},
        {"a\\b:c|d*e?f\"g<h>i.txt", "a-b-c-d_e_f_g_h_i.txt"},
        {"", "_"},
        {"\x01\x02", "_"},
        {QString(300, QLatin1Char('t')) + ".wav", QString(251, QLatin1Char('t')) + ".wav"},
        {QString(100, QChar(u'é')) + clef.repeated(40) + ".mp3",
         QString(100, QChar(u'é')) + clef.repeated(12) + ".mp3"},
    };
    for (const auto& c : cases) {
        const QString safe = ExportFileNames::safeFileName(c.name);
        EXPECT_EQ(safe, c.safe) << c.name.toStdString();
        EXPECT_LE(safe.toUtf8().size(), ExportFileNames::kMaxNameBytes);
        EXPECT_EQ(QString::fromUtf8(safe.toUtf8()), safe) << "a character was cut in half";
    }
    // Room kept for what the caller adds.
    EXPECT_EQ(ExportFileNames::safeFileName(QString(300, QLatin1Char('x')), 10), QString(245, QLatin1Char('x')));
    // A name of any length is cut in one pass.
    const QString huge = ExportFileNames::safeFileName(QString(100000, QChar(u'é')) + QStringLiteral(":"));
    EXPECT_EQ(huge, QString(127, QChar(u'é')));
}

TEST(PortableNames, FieldsOfLineFilesStayOnOneLine)
{
    EXPECT_EQ(ExportFileNames::oneLine(QStringLiteral("a\tb\nc\r\nd\u2028e\x1b[0m")), "a b c  d e [0m");
    EXPECT_EQ(ExportFileNames::oneLine("plain: kept/as is"), "plain: kept/as is");
}

} // namespace
