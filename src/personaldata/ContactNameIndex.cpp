#include "ContactNameIndex.h"

#include <cstring>

namespace {
constexpr std::size_t kComparedCharacters = 7;

std::optional<std::string> nameOrNone(const std::string& name)
{
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}
} // namespace

std::string ContactNameIndex::lastDigits(const std::string& value)
{
    std::string kept;
    kept.reserve(value.size());
    for (const char c : value)
        if (!std::strchr(" ()-#*", c) || c == '\0')
            kept += c;
    // Characters, not bytes: a UTF-8 sequence counts once.
    std::size_t start = kept.size();
    for (std::size_t characters = 0; start > 0 && characters < kComparedCharacters;) {
        --start;
        if ((static_cast<unsigned char>(kept[start]) & 0xC0) != 0x80)
            ++characters;
    }
    return kept.substr(start);
}

void ContactNameIndex::add(const std::string& value, bool exactText, const std::string& name)
{
    if (exactText)
        m_byValue.emplace(value, name);
    m_byLastDigits.emplace(lastDigits(value), name);
}

std::optional<std::string> ContactNameIndex::find(const std::string& address) const
{
    if (const auto exact = m_byValue.find(address); exact != m_byValue.end() && !exact->second.empty())
        return exact->second;
    if (address.find('@') != std::string::npos)
        return std::nullopt;
    const auto number = m_byLastDigits.find(lastDigits(address));
    return number == m_byLastDigits.end() ? std::nullopt : nameOrNone(number->second);
}
