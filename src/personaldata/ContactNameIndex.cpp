#include "ContactNameIndex.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kComparedCharacters = 7;
} // namespace

std::string ContactNameIndex::lastDigits(std::string_view value)
{
    // From the end, skipping the separators, until the seventh character's
    // first byte: characters, not bytes, as a UTF-8 sequence counts once.
    std::string kept;
    for (std::size_t i = value.size(), characters = 0; i > 0 && characters < kComparedCharacters;) {
        const char c = value[--i];
        if (std::strchr(" ()-#*", c) && c != '\0')
            continue;
        kept += c;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++characters;
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

void ContactNameIndex::add(std::string_view value, bool exactText, std::string_view name)
{
    const auto position = static_cast<std::uint32_t>(m_names.size());
    bool used = false;
    if (exactText && m_byValue.find(value) == m_byValue.end())
        used = m_byValue.emplace(value, position).second;
    if (std::string digits = lastDigits(value); m_byLastDigits.find(digits) == m_byLastDigits.end())
        used = m_byLastDigits.emplace(std::move(digits), position).second || used;
    if (used)
        m_names.emplace_back(name);
}

std::optional<std::string> ContactNameIndex::find(const std::string& address) const
{
    if (const auto exact = m_byValue.find(address); exact != m_byValue.end() && !m_names[exact->second].empty())
        return m_names[exact->second];
    if (address.find('@') != std::string::npos)
        return std::nullopt;
    const auto number = m_byLastDigits.find(lastDigits(address));
    if (number == m_byLastDigits.end() || m_names[number->second].empty())
        return std::nullopt;
    return m_names[number->second];
}
