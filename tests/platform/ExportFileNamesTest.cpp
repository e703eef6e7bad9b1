#include "platform/ExportFileNames.h"

#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The bytes a name takes on the disk (a lone surrogate is written as three).
int diskBytes(const QString& name)
{
    return static_cast<int>(QFile::encodeName(name).size());
}

// Names from track data, contacts and dates as the exports and both media
// copies write them: no control characters, nothing hidden or shown in
// another order, nothing a FAT, exFAT or NTFS disk refuses or reads as
// another name, at most 255 bytes cut between characters.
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
        {QStringLiteral("photo\u202Egpj.exe"), "photogpj.exe"},
        {QStringLiteral(
             "\u200Ba\u200Cb\u200Dc\u200Ed\u200Fe\u202Af\u202Bg\u202Ch\u202Di\u2066j\u2067k\u2068l\u2069.txt"),
         "abcdefghijkl.txt"},
        {QStringLiteral("\uFEFFList.txt"), "List.txt"},
        {QStringLiteral("\uFEFF.hidden"), "_hidden"},
        // Every other invisible format character too: the soft hyphen, the
        // Mongolian vowel separator, the interlinear annotations, the Arabic
        // number signs and the tag characters (a flag's hidden letters).
        {QStringLiteral("a\u00ADb\u180Ec\uFFF9d\uFFFAe\uFFFBf\u0600g\u0601h\u0602i\u0603j\u0604k.txt"),
         "abcdefghijk.txt"},
        {QStringLiteral("Flag\U000E0001\U000E0067\U000E0062\U000E007F.png"), "Flag.png"},
        {QStringLiteral("\U000E0020.tag"), "_tag"},
        {"Song.", "Song"},
        {"Song . .", "Song"},
        {"...", "_"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"Com1.tar.gz", "_Com1.tar.gz"},
        {"aux .txt", "_aux .txt"},
        {QStringLiteral("lpt\u00B9"), QStringLiteral("_lpt\u00B9")},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"COM10", "COM10"},
        {"NUL-list", "NUL-list"},
        {QStringLiteral("a") + QChar(0xD800) + "b" + clef, QStringLiteral("a\uFFFDb") + clef},
        {QString(150, QChar(0xDC00)), QString(85, QChar(QChar::ReplacementCharacter))},
        // An extension too long to keep is cut with the name, not dropped with what follows its dot.
        {"a." + QString(300, QLatin1Char('x')), "a." + QString(253, QLatin1Char('x'))},
        {QString(254, QLatin1Char('t')) + ". ", QString(254, QLatin1Char('t'))},
    };
    for (const auto& c : cases) {
        const QString safe = ExportFileNames::safeFileName(c.name);
        EXPECT_EQ(safe, c.safe) << c.name.toStdString();
        EXPECT_LE(diskBytes(safe), ExportFileNames::kMaxNameBytes);
        EXPECT_EQ(QString::fromUtf8(QFile::encodeName(safe)), safe) << "a character was cut in half";
    }
    // Room kept for what the caller adds.
    EXPECT_EQ(ExportFileNames::safeFileName(QString(300, QLatin1Char('x')), 10), QString(245, QLatin1Char('x')));
    // A cut that would leave only the extension, or a device name, is a byte shorter behind a "_".
    EXPECT_EQ(ExportFileNames::safeFileName(QStringLiteral("\U0001F600\U0001F600.t"), 250), "_.t");
    EXPECT_EQ(ExportFileNames::safeFileName("NULabc.x", 250), "_NU.x");
    // A name of any length is cut in one pass.
    const QString huge = ExportFileNames::safeFileName(QString(100000, QChar(u'é')) + QStringLiteral(":"));
    EXPECT_EQ(huge, QString(127, QChar(u'é')));
}

// A name cut to any bound, whatever it is made of, is still one visible
// portable entry of at most that many bytes.
TEST(PortableNames, NamesCutToAnyBoundStayVisibleAndNoDevice)
{
    const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|(COM|LPT)[1-9\u00B9\u00B2\u00B3]) *(\\..*)?$"),
                                    QRegularExpression::CaseInsensitiveOption);
    const QString smile = QStringLiteral("\U0001F600");
    const QStringList names = {smile + smile + ".t",
                               "NULabc.x",
                               "con1.txt",
                               "COM1x.tar.gz",
                               "lpt9 . x",
                               QStringLiteral("aux\u00E9.mp3"),
                               smile.repeated(70) + ".jpeg",
                               QStringLiteral("\u00E9").repeated(100) + "." + smile.repeated(10),
                               "A . . . .b",
                               "prn" + QString(300, QLatin1Char('.')) + "wav",
                               "..." + smile + ".m4a"};
    for (const QString& name : names) {
        for (int reserve = 0; reserve < ExportFileNames::kMaxNameBytes; ++reserve) {
            const QString safe = ExportFileNames::safeFileName(name, reserve);
            const std::string where = name.toStdString() + " cut to " +
                                      std::to_string(ExportFileNames::kMaxNameBytes - reserve) + ": " +
                                      safe.toStdString();
            ASSERT_FALSE(safe.isEmpty()) << where;
            EXPECT_FALSE(safe.startsWith(QLatin1Char('.'))) << where;
            EXPECT_FALSE(device.match(safe).hasMatch()) << where;
            EXPECT_FALSE(safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' '))) << where;
            EXPECT_LE(diskBytes(safe), std::max(1, ExportFileNames::kMaxNameBytes - reserve)) << where;
        }
    }
}

// Every character of Unicode's category Cf goes, in the basic plane and beyond it.
TEST(PortableNames, EveryFormatCharacterGoes)
{
    int formats = 0;
    for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c) {
        if (QChar::category(c) != QChar::Other_Format)
            continue;
        ++formats;
        const QString name = QStringLiteral("a") + QString::fromUcs4(&c, 1) + QStringLiteral("b");
        EXPECT_EQ(ExportFileNames::safeFileName(name), QStringLiteral("ab"))
            << "U+" << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_GT(formats, 150); // the tag characters alone are 97
}

// Every name of a run is a file of its own, on a disk that compares names
// exactly and on one that folds case (FAT, exFAT, NTFS), where names must
// differ in more than case; each takes at most 255 bytes there.
TEST(PortableNames, NamesOfOneRunStayApartAndFitTheDisk)
{
    testsupport::TempDir temp;
    const QDir dir(QString::fromStdString(temp.path()));
    const QString full = "a." + QString(253, QLatin1Char('x')); // 255 bytes
    const QStringList wanted = {"IMG.jpg",
                                "img.jpg",
                                "Img.JPG",
                                QStringLiteral("caf\u00E9.txt"),
                                QStringLiteral("cafe\u0301.txt"),
                                full,
                                full,
                                full,
                                QStringLiteral("s") + QChar(0xD800),
                                QStringLiteral("s") + QChar(0xD801),
                                QString(84, QChar(0xD800)) + ".txt",
                                QString(84, QChar(0xDBFF)) + ".txt"};
    ExportFileNames names;
    QSet<QString> folded;
    for (const QString& name : wanted) {
        const QString given = names.uniqueName(name);
        EXPECT_LE(diskBytes(given), ExportFileNames::kMaxNameBytes) << given.toStdString();
        EXPECT_FALSE(folded.contains(given.normalized(QString::NormalizationForm_C).toCaseFolded()))
            << given.toStdString() << " folds onto a name given before";
        folded.insert(given.normalized(QString::NormalizationForm_C).toCaseFolded());
        QFile file(dir.filePath(given));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) << file.errorString().toStdString();
    }
    EXPECT_EQ(dir.entryList(QDir::Files).size(), wanted.size());

    // Beside a file of 255 bytes, the free names are cut to make room for their number.
    for (int i = 0; i < 2; ++i) {
        const QString path = ExportFileNames::freePath(dir.path(), full);
        EXPECT_LE(diskBytes(QFileInfo(path).fileName()), ExportFileNames::kMaxNameBytes);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) << file.errorString().toStdString();
    }
    EXPECT_EQ(dir.entryList(QDir::Files).size(), wanted.size() + 2);
}

TEST(PortableNames, FieldsOfLineFilesStayOnOneLine)
{
    EXPECT_EQ(ExportFileNames::oneLine(QStringLiteral("a\tb\nc\r\nd\u2028e\x1b[0m")), "a b c  d e [0m");
    EXPECT_EQ(ExportFileNames::oneLine("plain: kept/as is"), "plain: kept/as is");
}

} // namespace
