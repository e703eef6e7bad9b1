#include "RegexFunctions.h"

#include "platform/Exception.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

namespace SRVD {

namespace {

[[noreturn]] void outOfMemory()
{
    throw platform::Exception("MemoryError", "Out of memory");
}

class CompiledPattern {
public:
    CompiledPattern(const QString& pattern, int flags)
    {
        // Groups are always wanted: without their offsets there is nothing to copy.
        m_compiled = regcomp(&m_regex, pattern.toUtf8().constData(), flags & ~REG_NOSUB) == 0;
    }
    ~CompiledPattern()
    {
        if (m_compiled)
            regfree(&m_regex);
    }
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    // The offsets of every group of the first match; nothing when there is none.
    std::optional<std::vector<regmatch_t>> execute(const QByteArray& subject) const
    {
        if (!m_compiled)
            return std::nullopt;
        std::vector<regmatch_t> groups;
        try {
            groups.resize(m_regex.re_nsub + 1, regmatch_t{-1, -1});
        } catch (const std::bad_alloc&) {
            outOfMemory();
        }
        if (regexec(&m_regex, subject.constData(), groups.size(), groups.data(), 0) != 0)
            return std::nullopt;
        return groups;
    }

private:
    regex_t m_regex{};
    bool m_compiled = false;
};

QString groupText(const QByteArray& subject, const regmatch_t& group)
{
    try {
        return QString::fromUtf8(subject.constData() + group.rm_so, group.rm_eo - group.rm_so);
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
}

} // namespace

bool regexMatch(const QString& subject, const QString& pattern, QStringList* matches, int flags)
{
    const QByteArray text = subject.toUtf8();
    const std::optional<std::vector<regmatch_t>> groups = CompiledPattern(pattern, flags).execute(text);
    if (!groups)
        return false;
    if (matches) {
        for (std::size_t i = 1; i < groups->size(); ++i) {
            if ((*groups)[i].rm_so >= 0)
                matches->append(groupText(text, (*groups)[i]));
        }
    }
    return true;
}

QString regexReplace(const QString& subject, const QString& pattern, const QString& replacementTemplate, int flags)
{
    const QByteArray text = subject.toUtf8();
    const std::optional<std::vector<regmatch_t>> groups = CompiledPattern(pattern, flags).execute(text);
    if (!groups)
        return subject;
    // One pass over the template, so that text taken from a group is never
    // read as a reference again.
    QString result;
    for (qsizetype i = 0; i < replacementTemplate.size(); ++i) {
        const QChar c = replacementTemplate.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= replacementTemplate.size() || !replacementTemplate.at(i + 1).isDigit()) {
            result += c;
            continue;
        }
        // The longest run of digits that names a group which took part.
        qsizetype end = i + 1;
        while (end < replacementTemplate.size() && replacementTemplate.at(end).isDigit())
            ++end;
        qsizetype used = 0;
        for (qsizetype length = end - i - 1; length > 0 && used == 0; --length) {
            const std::size_t number = replacementTemplate.mid(i + 1, length).toULongLong();
            if (number >= 1 && number < groups->size() && (*groups)[number].rm_so >= 0) {
                result += groupText(text, (*groups)[number]);
                used = length;
            }
        }
        if (used == 0) {
            result += c;
            continue;
        }
        i += used;
    }
    return result;
}

} // namespace SRVD
