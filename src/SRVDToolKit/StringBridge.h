#pragma once

#include "ErrorInfo.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace SRVD {

// A span of a text in UTF-16 units; `location` is notFound when a search
// found nothing.
struct StringRange {
    static constexpr qsizetype notFound = std::numeric_limits<qsizetype>::max();
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const StringRange&) const = default;
};

// The options of searches, comparisons and foldings.
enum StringOption : unsigned {
    CaseInsensitiveSearch = 1,
    LiteralSearch = 2,
    BackwardsSearch = 4,
    AnchoredSearch = 8,
    NumericSearch = 64,
    DiacriticInsensitiveSearch = 128,
    WidthInsensitiveSearch = 256,
};

// Bridges the program's strings (QString) and byte strings (std::string) in a
// chosen encoding, with a byte-string twin of the common string operations.
// Byte strings read up to their first NUL. Members that name no encoding use
// the default byte-string encoding (initially UTF-8), except cppString() and
// initWithCPPString(), which use the C library's encoding under the current
// locale. A text that cannot be converted gives an empty result (a null
// QString, an empty std::string).
class StringBridge {
public:
    explicit StringBridge(QString receiver) : m_string(std::move(receiver)) {}
    const QString& string() const { return m_string; }

    static std::uint64_t defaultCPPStringEncoding();
    static void setDefaultCPPStringEncoding(std::uint64_t encoding);

    static QString stringWithCPPString(const std::string& string);
    static QString stringWithCPPString(const std::string& string, std::uint64_t encoding);
    static QString initWithCPPString(const std::string& string);
    static QString initWithCPPString(const std::string& string, std::uint64_t encoding);
    std::string cppString() const;
    std::string cppStringUsingEncoding(std::uint64_t encoding) const;

    // The text of a file or file URL, empty with an error record when it
    // cannot be read or decoded. The used-encoding forms recognise a byte-order
    // mark and otherwise take UTF-8.
    static std::string cppStringWithContentsOfFile(const QString& path, std::uint64_t encoding, ErrorInfo** error);
    static std::string cppStringWithContentsOfFile(const QString& path, std::uint64_t* usedEncoding, ErrorInfo** error);
    static std::string cppStringWithContentsOfURL(const QUrl& url, std::uint64_t encoding, ErrorInfo** error);
    static std::string cppStringWithContentsOfURL(const QUrl& url, std::uint64_t* usedEncoding, ErrorInfo** error);

    // Operations answering a byte string.
    std::string cppStringByAppendingString(const QString& string) const;
    std::string cppStringByPaddingToLength(qsizetype length, const QString& pad, qsizetype padIndex) const;
    std::string cppStringByTrimmingCharactersInSet(const QString& characters) const;
    std::string cppSubstringFromIndex(qsizetype index) const;
    std::string cppSubstringWithRange(StringRange range) const;
    std::string cppSubstringToIndex(qsizetype index) const;
    std::string cppStringByReplacingOccurrencesOfString(const QString& target, const QString& replacement) const;
    std::string cppStringByReplacingOccurrencesOfString(const QString& target, const QString& replacement,
                                                        unsigned options, StringRange range) const;
    std::string cppStringByReplacingCharactersInRange(StringRange range, const QString& replacement) const;
    std::string cppStringByFoldingWithOptions(unsigned options, const QLocale& locale) const;
    std::string commonCPPPrefixWithString(const QString& string, unsigned options) const;
    std::string capitalizedCPPString() const;
    std::string lowercaseCPPString() const;
    std::string uppercaseCPPString() const;
    std::string decomposedCPPStringWithCanonicalMapping() const;
    std::string decomposedCPPStringWithCompatibilityMapping() const;
    std::string precomposedCPPStringWithCanonicalMapping() const;
    std::string precomposedCPPStringWithCompatibilityMapping() const;
    std::string lastPathComponentAsCPPString() const;
    std::string pathExtensionAsCPPString() const;
    std::string cppStringByAbbreviatingWithTildeInPath() const;
    std::string cppStringByAppendingPathComponent(const QString& component) const;
    std::string cppStringByAppendingPathExtension(const QString& extension) const;
    std::string cppStringByDeletingLastPathComponent() const;
    std::string cppStringByDeletingPathExtension() const;
    std::string cppStringByExpandingTildeInPath() const;
    std::string cppStringByResolvingSymlinksInPath() const;
    std::string cppStringByStandardizingPath() const;
    std::string cppStringByAddingPercentEscapesUsingEncoding(std::uint64_t encoding) const;
    std::string cppStringByReplacingPercentEscapesUsingEncoding(std::uint64_t encoding) const;

    // Operations taking byte strings.
    QString stringByAppendingCPPString(const std::string& string) const;
    QString stringByPaddingToLength(qsizetype length, const std::string& pad, qsizetype padIndex) const;
    QStringList componentsSeparatedByCPPString(const std::string& separator) const;
    StringRange rangeOfCPPString(const std::string& string) const;
    StringRange rangeOfCPPString(const std::string& string, unsigned options) const;
    StringRange rangeOfCPPString(const std::string& string, unsigned options, StringRange range) const;
    StringRange rangeOfCPPString(const std::string& string, unsigned options, StringRange range,
                                 const QLocale* locale) const;
    QString stringByReplacingOccurrencesOfString(const QString& target, const std::string& replacement) const;
    QString stringByReplacingOccurrencesOfCPPString(const std::string& target, const QString& replacement) const;
    QString stringByReplacingOccurrencesOfCPPString(const std::string& target, const std::string& replacement) const;
    QString stringByReplacingOccurrencesOfString(const QString& target, const std::string& replacement,
                                                 unsigned options, StringRange range) const;
    QString stringByReplacingOccurrencesOfCPPString(const std::string& target, const QString& replacement,
                                                    unsigned options, StringRange range) const;
    QString stringByReplacingOccurrencesOfCPPString(const std::string& target, const std::string& replacement,
                                                    unsigned options, StringRange range) const;
    QString stringByReplacingCharactersInRange(StringRange range, const std::string& replacement) const;
    int caseInsensitiveCompareWithCPPString(const std::string& string) const;
    int localizedCaseInsensitiveCompareWithCPPString(const std::string& string) const;
    int compareWithCPPString(const std::string& string) const;
    int localizedCompareWithCPPString(const std::string& string) const;
    int compareWithCPPString(const std::string& string, unsigned options) const;
    int compareWithCPPString(const std::string& string, unsigned options, StringRange range) const;
    int compareWithCPPString(const std::string& string, unsigned options, StringRange range,
                             const QLocale* locale) const;
    int localizedStandardCompareWithCPPString(const std::string& string) const;
    bool hasCPPStringPrefix(const std::string& prefix) const;
    bool hasCPPStringSuffix(const std::string& suffix) const;
    bool isEqualToCPPString(const std::string& string) const;
    QString commonPrefixWithCPPString(const std::string& string, unsigned options) const;
    // Answers a QString in spite of its name.
    QString cppStringByAppendingCPPPathComponent(const std::string& component) const;
    QString stringByAppendingCPPPathExtension(const std::string& extension) const;

private:
    static std::string toCPP(const QString& string);
    static QString fromCPP(const std::string& string);

    QString m_string;
};

} // namespace SRVD
