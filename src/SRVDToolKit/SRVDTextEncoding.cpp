#include "SRVDTextEncoding.h"

#include "LocalizationManager.h"
#include "TextEncodingConverter.h"

#include <QCollator>

#include <algorithm>

namespace SRVD {

namespace {

struct Row {
    std::uint64_t value;
    const char* name;
};

// Value 10 stands twice: the first row names it.
constexpr Row kEncodings[] = {
    {4, "NSUTF8StringEncoding"},
    {10, "NSUTF16StringEncoding"},
    {0x90000100, "NSUTF16BigEndianStringEncoding"},
    {0x94000100, "NSUTF16LittleEndianStringEncoding"},
    {0x8c000100, "NSUTF32StringEncoding"},
    {0x98000100, "NSUTF32BigEndianStringEncoding"},
    {0x9c000100, "NSUTF32LittleEndianStringEncoding"},
    {5, "NSISOLatin1StringEncoding"},
    {9, "NSISOLatin2StringEncoding"},
    {1, "NSASCIIStringEncoding"},
    {7, "NSNonLossyASCIIStringEncoding"},
    {30, "NSMacOSRomanStringEncoding"},
    {11, "NSWindowsCP1251StringEncoding"},
    {12, "NSWindowsCP1252StringEncoding"},
    {13, "NSWindowsCP1253StringEncoding"},
    {14, "NSWindowsCP1254StringEncoding"},
    {15, "NSWindowsCP1250StringEncoding"},
    {10, "NSUnicodeStringEncoding"},
    {2, "NSNEXTSTEPStringEncoding"},
    {3, "NSJapaneseEUCStringEncoding"},
    {21, "NSISO2022JPStringEncoding"},
    {8, "NSShiftJISStringEncoding"},
    {6, "NSSymbolStringEncoding"},
};

} // namespace

SRVDTextEncoding::SRVDTextEncoding(std::uint64_t value, QString name) : m_value(value), m_name(std::move(name)) {}

QList<SRVDTextEncoding> SRVDTextEncoding::availableEncodings()
{
    QList<SRVDTextEncoding> encodings;
    encodings.reserve(100);
    for (const Row& row : kEncodings) {
        const bool listed = std::any_of(encodings.cbegin(), encodings.cend(),
                                        [&row](const SRVDTextEncoding& e) { return e.value() == row.value; });
        // The system's list of encodings is those iconv converts.
        if (!listed && !iconvNameForEncoding(row.value).empty())
            encodings.append(SRVDTextEncoding(row.value, QString::fromLatin1(row.name)));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(encodings.begin(), encodings.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.localizedName(), b.localizedName()) < 0;
    });
    return encodings;
}

QString SRVDTextEncoding::localizedName() const
{
    const QString translated = LocalizationManager::sharedInstance().localizedStringForClass(&staticMetaObject, m_name);
    return translated.isEmpty() ? m_name : translated;
}

QString SRVDTextEncoding::description() const
{
    return QStringLiteral("<SRVDTextEncoding: 0x%1> %2").arg(reinterpret_cast<quintptr>(this), 0, 16).arg(m_name);
}

} // namespace SRVD
