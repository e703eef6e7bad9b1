#include "StringBridge.h"

#include "TextEncodingConverter.h"

#include "platform/AtomicFile.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <pwd.h>

#include <cstring>
#include <mutex>

namespace SRVD {

namespace {

std::mutex encodingMutex;
std::uint64_t defaultEncoding = 4;

constexpr std::size_t kMaxFileSize = 256u * 1024 * 1024;

// Byte strings end at their first NUL.
std::string untilNul(const std::string& string)
{
    return string.substr(0, std::strlen(string.c_str()));
}

QString decoded(const std::string& string, std::uint64_t encoding)
{
    return decodeText(untilNul(string), encoding).value_or(QString());
}

std::string encoded(const QString& string, std::uint64_t encoding)
{
    return untilNul(encodeText(string, encoding).value_or(std::string()));
}

QString fold(QString text, unsigned options)
{
    if (options & WidthInsensitiveSearch)
        text = text.normalized(QString::NormalizationForm_KC);
    if (options & DiacriticInsensitiveSearch) {
        QString stripped;
        for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
            if (c.category() != QChar::Mark_NonSpacing)
                stripped += c;
        }
        text = stripped.normalized(QString::NormalizationForm_C);
    }
    if (options & CaseInsensitiveSearch)
        text = text.toCaseFolded();
    return text;
}

// The part of `text` a range names, clamped to the text.
QString within(const QString& text, StringRange range)
{
    return text.mid(range.location, range.length);
}

StringRange whole(const QString& text)
{
    return {0, text.size()};
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Runs of digits compare by their value ("file9" before "file10").
int compareNumerically(const QString& text, const QString& other)
{
    qsizetype i = 0, j = 0;
    while (i < text.size() && j < other.size()) {
        if (text.at(i).isDigit() && other.at(j).isDigit()) {
            const qsizetype startI = i, startJ = j;
            while (i < text.size() && text.at(i).isDigit())
                ++i;
            while (j < other.size() && other.at(j).isDigit())
                ++j;
            QStringView a = QStringView(text).mid(startI, i - startI), b = QStringView(other).mid(startJ, j - startJ);
            while (a.size() > 1 && a.front() == QLatin1Char('0'))
                a = a.mid(1);
            while (b.size() > 1 && b.front() == QLatin1Char('0'))
                b = b.mid(1);
            if (a.size() != b.size())
                return a.size() < b.size() ? -1 : 1;
            if (const int order = sign(a.compare(b)))
                return order;
            continue;
        }
        if (text.at(i) != other.at(j))
            return text.at(i) < other.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    return sign(static_cast<int>((text.size() - i) - (other.size() - j)));
}

int compareTexts(const QString& text, const QString& other, unsigned options, const QLocale* locale)
{
    if (options & NumericSearch)
        return compareNumerically(fold(text, options), fold(other, options));
    if (locale) {
        QCollator collator(*locale);
        collator.setCaseSensitivity(options & CaseInsensitiveSearch ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return sign(collator.compare(fold(text, options & ~CaseInsensitiveSearch),
                                     fold(other, options & ~CaseInsensitiveSearch)));
    }
    return sign(QString::compare(fold(text, options), fold(other, options)));
}

StringRange findIn(const QString& text, const QString& target, unsigned options, StringRange range)
{
    const StringRange none{StringRange::notFound, 0};
    if (target.isEmpty())
        return none;
    const QString searched = fold(within(text, range), options);
    const QString wanted = fold(target, options);
    // Folding may change lengths; searches then report positions in the folded text.
    const bool backwards = options & BackwardsSearch;
    qsizetype at = -1;
    if (!(options & AnchoredSearch))
        at = backwards ? searched.lastIndexOf(wanted) : searched.indexOf(wanted);
    else if (backwards ? searched.endsWith(wanted) : searched.startsWith(wanted))
        at = backwards ? searched.size() - wanted.size() : 0;
    if (at < 0)
        return none;
    return {range.location + at, wanted.size()};
}

QString replaceAll(const QString& text, const QString& target, const QString& replacement, unsigned options,
                   StringRange range)
{
    if (target.isEmpty())
        return text;
    QString result = text.left(range.location);
    QString rest = within(text, range);
    const Qt::CaseSensitivity sensitivity = options & CaseInsensitiveSearch ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (options & AnchoredSearch) {
        const bool backwards = options & BackwardsSearch;
        if (!backwards && rest.startsWith(target, sensitivity))
            rest = replacement + rest.mid(target.size());
        else if (backwards && rest.endsWith(target, sensitivity))
            rest = rest.left(rest.size() - target.size()) + replacement;
    } else {
        rest.replace(target, replacement, sensitivity);
    }
    return result + rest + text.mid(range.location + range.length);
}

QString pad(const QString& text, qsizetype length, const QString& padding, qsizetype padIndex)
{
    if (length <= text.size())
        return text.left(length);
    if (padding.isEmpty())
        return text;
    QString result = text;
    for (qsizetype i = padIndex % padding.size(); result.size() < length; i = (i + 1) % padding.size())
        result += padding.at(i);
    return result;
}

QString trimmed(const QString& text, const QString& characters)
{
    qsizetype start = 0, end = text.size();
    while (start < end && characters.contains(text.at(start)))
        ++start;
    while (end > start && characters.contains(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString commonPrefix(const QString& text, const QString& other, unsigned options)
{
    qsizetype i = 0;
    while (i < text.size() && i < other.size() && fold(text.at(i), options) == fold(other.at(i), options))
        ++i;
    return text.left(i);
}

QString capitalized(const QString& text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lastPathComponent(const QString& path)
{
    const QString trimmedPath = withoutTrailingSlashes(path);
    if (trimmedPath == QLatin1String("/"))
        return trimmedPath;
    return trimmedPath.mid(trimmedPath.lastIndexOf(QLatin1Char('/')) + 1);
}

QString pathExtension(const QString& path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString deletingLastPathComponent(const QString& path)
{
    const QString trimmedPath = withoutTrailingSlashes(path);
    const qsizetype slash = trimmedPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : trimmedPath.left(slash);
}

QString deletingPathExtension(const QString& path)
{
    const QString trimmedPath = withoutTrailingSlashes(path);
    const QString extension = pathExtension(trimmedPath);
    return extension.isEmpty() ? trimmedPath : trimmedPath.left(trimmedPath.size() - extension.size() - 1);
}

QString appendingPathComponent(const QString& path, const QString& component)
{
    if (path.isEmpty())
        return withoutTrailingSlashes(component);
    QString joined = path + QLatin1Char('/') + component;
    while (joined.contains(QLatin1String("//")))
        joined.replace(QLatin1String("//"), QLatin1String("/"));
    return withoutTrailingSlashes(joined);
}

QString appendingPathExtension(const QString& path, const QString& extension)
{
    return withoutTrailingSlashes(path) + QLatin1Char('.') + extension;
}

QString expandingTilde(const QString& path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    QString home;
    if (user.isEmpty()) {
        home = QDir::homePath();
    } else if (const passwd* entry = ::getpwnam(user.toUtf8().constData())) {
        home = QString::fromUtf8(entry->pw_dir);
    } else {
        return path;
    }
    return withoutTrailingSlashes(slash < 0 ? home : home + path.mid(slash));
}

QString abbreviatingWithTilde(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString standardizing(const QString& path)
{
    return QDir::cleanPath(expandingTilde(path));
}

QString resolvingSymlinks(const QString& path)
{
    const QString canonical = QFileInfo(expandingTilde(path)).canonicalFilePath();
    return canonical.isEmpty() ? standardizing(path) : canonical;
}

QString addingPercentEscapes(const QString& text, std::uint64_t encoding)
{
    const std::optional<std::string> bytes = encodeText(text, encoding);
    if (!bytes)
        return {};
    return QString::fromLatin1(
        QByteArray::fromStdString(*bytes).toPercentEncoding(QByteArrayLiteral("!*'();:@&=+$,/?#[]")));
}

QString replacingPercentEscapes(const QString& text, std::uint64_t encoding)
{
    const QByteArray latin = text.toUtf8();
    for (qsizetype i = 0; i < latin.size(); ++i) {
        if (latin.at(i) != '%')
            continue;
        if (i + 2 >= latin.size() || !std::isxdigit(static_cast<unsigned char>(latin.at(i + 1))) ||
            !std::isxdigit(static_cast<unsigned char>(latin.at(i + 2))))
            return {};
    }
    return decodeText(QByteArray::fromPercentEncoding(latin).toStdString(), encoding).value_or(QString());
}

// Why the file cannot be read; empty when it was.
std::string readFile(const QString& path, std::string& bytes)
{
    std::string why;
    if (!platform::readWholeFile(path.toStdString(), bytes, kMaxFileSize, &why))
        return why.empty() ? std::string("The file could not be read.") : why;
    return {};
}

std::string localPath(const QUrl& url, ErrorInfo** error)
{
    if (!url.isLocalFile()) {
        reportError(error, "Only file URLs can be read: \"" + url.toString().toStdString() + "\"");
        return {};
    }
    return url.toLocalFile().toStdString();
}

// The encoding a byte-order mark names, else UTF-8 when the bytes are valid in it.
std::optional<std::uint64_t> detectEncoding(const std::string& bytes)
{
    auto startsWith = [&bytes](std::initializer_list<unsigned char> mark) {
        return bytes.size() >= mark.size() &&
               std::equal(mark.begin(), mark.end(), bytes.begin(),
                          [](unsigned char m, char b) { return m == static_cast<unsigned char>(b); });
    };
    if (startsWith({0xFF, 0xFE, 0, 0}) || startsWith({0, 0, 0xFE, 0xFF}))
        return 0x8c000100;
    if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF}))
        return 10;
    if (decodeText(bytes, 4))
        return 4;
    return std::nullopt;
}

} // namespace

std::uint64_t StringBridge::defaultCPPStringEncoding()
{
    std::lock_guard lock(encodingMutex);
    return defaultEncoding;
}

void StringBridge::setDefaultCPPStringEncoding(std::uint64_t encoding)
{
    std::lock_guard lock(encodingMutex);
    defaultEncoding = encoding;
}

std::string StringBridge::toCPP(const QString& string)
{
    return encoded(string, defaultCPPStringEncoding());
}

QString StringBridge::fromCPP(const std::string& string)
{
    return decoded(string, defaultCPPStringEncoding());
}

QString StringBridge::stringWithCPPString(const std::string& string)
{
    return fromCPP(string);
}

QString StringBridge::stringWithCPPString(const std::string& string, std::uint64_t encoding)
{
    return decoded(string, encoding);
}

QString StringBridge::initWithCPPString(const std::string& string)
{
    return decoded(string, defaultCStringEncoding());
}

QString StringBridge::initWithCPPString(const std::string& string, std::uint64_t encoding)
{
    return decoded(string, encoding);
}

std::string StringBridge::cppString() const
{
    return encoded(m_string, defaultCStringEncoding());
}

std::string StringBridge::cppStringUsingEncoding(std::uint64_t encoding) const
{
    return encoded(m_string, encoding);
}

std::string StringBridge::cppStringWithContentsOfFile(const QString& path, std::uint64_t encoding, ErrorInfo** error)
{
    std::string bytes;
    if (const std::string why = readFile(path, bytes); !why.empty()) {
        reportError(error, why);
        return {};
    }
    const std::optional<QString> text = decodeText(bytes, encoding);
    if (!text) {
        reportError(error, "The file \"" + path.toStdString() + "\" is not in the encoding asked for.");
        return {};
    }
    return StringBridge(*text).cppStringUsingEncoding(encoding);
}

std::string StringBridge::cppStringWithContentsOfFile(const QString& path, std::uint64_t* usedEncoding,
                                                      ErrorInfo** error)
{
    std::string bytes;
    if (const std::string why = readFile(path, bytes); !why.empty()) {
        reportError(error, why);
        return {};
    }
    const std::optional<std::uint64_t> encoding = detectEncoding(bytes);
    if (!encoding) {
        reportError(error, "The encoding of the file \"" + path.toStdString() + "\" could not be told.");
        return {};
    }
    if (usedEncoding)
        *usedEncoding = *encoding;
    return StringBridge(decodeText(bytes, *encoding).value_or(QString())).cppStringUsingEncoding(*encoding);
}

std::string StringBridge::cppStringWithContentsOfURL(const QUrl& url, std::uint64_t encoding, ErrorInfo** error)
{
    const std::string path = localPath(url, error);
    return path.empty() ? std::string() : cppStringWithContentsOfFile(QString::fromStdString(path), encoding, error);
}

std::string StringBridge::cppStringWithContentsOfURL(const QUrl& url, std::uint64_t* usedEncoding, ErrorInfo** error)
{
    const std::string path = localPath(url, error);
    return path.empty() ? std::string()
                        : cppStringWithContentsOfFile(QString::fromStdString(path), usedEncoding, error);
}

std::string StringBridge::cppStringByAppendingString(const QString& string) const
{
    return toCPP(m_string + string);
}

std::string StringBridge::cppStringByPaddingToLength(qsizetype length, const QString& padding, qsizetype padIndex) const
{
    return toCPP(pad(m_string, length, padding, padIndex));
}

std::string StringBridge::cppStringByTrimmingCharactersInSet(const QString& characters) const
{
    return toCPP(trimmed(m_string, characters));
}

std::string StringBridge::cppSubstringFromIndex(qsizetype index) const
{
    return toCPP(m_string.mid(index));
}

std::string StringBridge::cppSubstringWithRange(StringRange range) const
{
    return toCPP(within(m_string, range));
}

std::string StringBridge::cppSubstringToIndex(qsizetype index) const
{
    return toCPP(m_string.left(index));
}

std::string StringBridge::cppStringByReplacingOccurrencesOfString(const QString& target,
                                                                  const QString& replacement) const
{
    return toCPP(replaceAll(m_string, target, replacement, 0, whole(m_string)));
}

std::string StringBridge::cppStringByReplacingOccurrencesOfString(const QString& target, const QString& replacement,
                                                                  unsigned options, StringRange range) const
{
    return toCPP(replaceAll(m_string, target, replacement, options, range));
}

std::string StringBridge::cppStringByReplacingCharactersInRange(StringRange range, const QString& replacement) const
{
    return toCPP(QString(m_string).replace(range.location, range.length, replacement));
}

std::string StringBridge::cppStringByFoldingWithOptions(unsigned options, const QLocale&) const
{
    return toCPP(fold(m_string, options));
}

std::string StringBridge::commonCPPPrefixWithString(const QString& string, unsigned options) const
{
    return toCPP(commonPrefix(m_string, string, options));
}

std::string StringBridge::capitalizedCPPString() const
{
    return toCPP(capitalized(m_string));
}

std::string StringBridge::lowercaseCPPString() const
{
    return toCPP(m_string.toLower());
}

std::string StringBridge::uppercaseCPPString() const
{
    return toCPP(m_string.toUpper());
}

std::string StringBridge::decomposedCPPStringWithCanonicalMapping() const
{
    return toCPP(m_string.normalized(QString::NormalizationForm_D));
}

std::string StringBridge::decomposedCPPStringWithCompatibilityMapping() const
{
    return toCPP(m_string.normalized(QString::NormalizationForm_KD));
}

std::string StringBridge::precomposedCPPStringWithCanonicalMapping() const
{
    return toCPP(m_string.normalized(QString::NormalizationForm_C));
}

std::string StringBridge::precomposedCPPStringWithCompatibilityMapping() const
{
    return toCPP(m_string.normalized(QString::NormalizationForm_KC));
}

std::string StringBridge::lastPathComponentAsCPPString() const
{
    return toCPP(lastPathComponent(m_string));
}

std::string StringBridge::pathExtensionAsCPPString() const
{
    return toCPP(pathExtension(m_string));
}

std::string StringBridge::cppStringByAbbreviatingWithTildeInPath() const
{
    return toCPP(abbreviatingWithTilde(m_string));
}

std::string StringBridge::cppStringByAppendingPathComponent(const QString& component) const
{
    return toCPP(appendingPathComponent(m_string, component));
}

std::string StringBridge::cppStringByAppendingPathExtension(const QString& extension) const
{
    return toCPP(appendingPathExtension(m_string, extension));
}

std::string StringBridge::cppStringByDeletingLastPathComponent() const
{
    return toCPP(deletingLastPathComponent(m_string));
}

std::string StringBridge::cppStringByDeletingPathExtension() const
{
    return toCPP(deletingPathExtension(m_string));
}

std::string StringBridge::cppStringByExpandingTildeInPath() const
{
    return toCPP(expandingTilde(m_string));
}

std::string StringBridge::cppStringByResolvingSymlinksInPath() const
{
    return toCPP(resolvingSymlinks(m_string));
}

std::string StringBridge::cppStringByStandardizingPath() const
{
    return toCPP(standardizing(m_string));
}

std::string StringBridge::cppStringByAddingPercentEscapesUsingEncoding(std::uint64_t encoding) const
{
    return toCPP(addingPercentEscapes(m_string, encoding));
}

std::string StringBridge::cppStringByReplacingPercentEscapesUsingEncoding(std::uint64_t encoding) const
{
    return toCPP(replacingPercentEscapes(m_string, encoding));
}

QString StringBridge::stringByAppendingCPPString(const std::string& string) const
{
    return m_string + fromCPP(string);
}

QString StringBridge::stringByPaddingToLength(qsizetype length, const std::string& padding, qsizetype padIndex) const
{
    return pad(m_string, length, fromCPP(padding), padIndex);
}

QStringList StringBridge::componentsSeparatedByCPPString(const std::string& separator) const
{
    return m_string.split(fromCPP(separator));
}

StringRange StringBridge::rangeOfCPPString(const std::string& string) const
{
    return findIn(m_string, fromCPP(string), 0, whole(m_string));
}

StringRange StringBridge::rangeOfCPPString(const std::string& string, unsigned options) const
{
    return findIn(m_string, fromCPP(string), options, whole(m_string));
}

StringRange StringBridge::rangeOfCPPString(const std::string& string, unsigned options, StringRange range) const
{
    return findIn(m_string, fromCPP(string), options, range);
}

StringRange StringBridge::rangeOfCPPString(const std::string& string, unsigned options, StringRange range,
                                           const QLocale*) const
{
    return findIn(m_string, fromCPP(string), options, range);
}

QString StringBridge::stringByReplacingOccurrencesOfString(const QString& target, const std::string& replacement) const
{
    return replaceAll(m_string, target, fromCPP(replacement), 0, whole(m_string));
}

QString StringBridge::stringByReplacingOccurrencesOfCPPString(const std::string& target,
                                                              const QString& replacement) const
{
    return replaceAll(m_string, fromCPP(target), replacement, 0, whole(m_string));
}

QString StringBridge::stringByReplacingOccurrencesOfCPPString(const std::string& target,
                                                              const std::string& replacement) const
{
    return replaceAll(m_string, fromCPP(target), fromCPP(replacement), 0, whole(m_string));
}

QString StringBridge::stringByReplacingOccurrencesOfString(const QString& target, const std::string& replacement,
                                                           unsigned options, StringRange range) const
{
    return replaceAll(m_string, target, fromCPP(replacement), options, range);
}

QString StringBridge::stringByReplacingOccurrencesOfCPPString(const std::string& target, const QString& replacement,
                                                              unsigned options, StringRange range) const
{
    return replaceAll(m_string, fromCPP(target), replacement, options, range);
}

QString StringBridge::stringByReplacingOccurrencesOfCPPString(const std::string& target, const std::string& replacement,
                                                              unsigned options, StringRange range) const
{
    return replaceAll(m_string, fromCPP(target), fromCPP(replacement), options, range);
}

QString StringBridge::stringByReplacingCharactersInRange(StringRange range, const std::string& replacement) const
{
    return QString(m_string).replace(range.location, range.length, fromCPP(replacement));
}

int StringBridge::caseInsensitiveCompareWithCPPString(const std::string& string) const
{
    return compareTexts(m_string, fromCPP(string), CaseInsensitiveSearch, nullptr);
}

int StringBridge::localizedCaseInsensitiveCompareWithCPPString(const std::string& string) const
{
    const QLocale locale;
    return compareTexts(m_string, fromCPP(string), CaseInsensitiveSearch, &locale);
}

int StringBridge::compareWithCPPString(const std::string& string) const
{
    return compareTexts(m_string, fromCPP(string), 0, nullptr);
}

int StringBridge::localizedCompareWithCPPString(const std::string& string) const
{
    const QLocale locale;
    return compareTexts(m_string, fromCPP(string), 0, &locale);
}

int StringBridge::compareWithCPPString(const std::string& string, unsigned options) const
{
    return compareTexts(m_string, fromCPP(string), options, nullptr);
}

int StringBridge::compareWithCPPString(const std::string& string, unsigned options, StringRange range) const
{
    return compareTexts(within(m_string, range), fromCPP(string), options, nullptr);
}

int StringBridge::compareWithCPPString(const std::string& string, unsigned options, StringRange range,
                                       const QLocale* locale) const
{
    return compareTexts(within(m_string, range), fromCPP(string), options, locale);
}

int StringBridge::localizedStandardCompareWithCPPString(const std::string& string) const
{
    const QLocale locale;
    return compareTexts(m_string, fromCPP(string), CaseInsensitiveSearch | NumericSearch, &locale);
}

bool StringBridge::hasCPPStringPrefix(const std::string& prefix) const
{
    return m_string.startsWith(fromCPP(prefix));
}

bool StringBridge::hasCPPStringSuffix(const std::string& suffix) const
{
    return m_string.endsWith(fromCPP(suffix));
}

bool StringBridge::isEqualToCPPString(const std::string& string) const
{
    return m_string == fromCPP(string);
}

QString StringBridge::commonPrefixWithCPPString(const std::string& string, unsigned options) const
{
    return commonPrefix(m_string, fromCPP(string), options);
}

QString StringBridge::cppStringByAppendingCPPPathComponent(const std::string& component) const
{
    return appendingPathComponent(m_string, fromCPP(component));
}

QString StringBridge::stringByAppendingCPPPathExtension(const std::string& extension) const
{
    return appendingPathExtension(m_string, fromCPP(extension));
}

} // namespace SRVD
