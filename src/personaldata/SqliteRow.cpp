#include "SqliteRow.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

const char* SqliteRow::value(int column) const
{
    if (column < 0 || column >= m_count)
        return nullptr;
    return reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
}

std::optional<std::string_view> SqliteRow::text(int column) const
{
    const char* v = value(column);
    if (!v)
        return std::nullopt;
    return std::string_view(v);
}

std::string SqliteRow::string(int column) const
{
    const char* v = value(column);
    return v ? std::string(v) : std::string();
}

std::optional<std::int64_t> SqliteRow::int64(int column) const
{
    if (column < 0 || column >= m_count)
        return std::nullopt;
    // An integer's text would read back as the same number.
    sqlite3_value* stored = sqlite3_column_value(m_statement, column);
    if (sqlite3_value_type(stored) == SQLITE_INTEGER)
        return sqlite3_value_int64(stored);
    const char* p = value(column);
    if (!p)
        return std::nullopt;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return std::nullopt;
    // Accumulated as a negative number so that the minimum fits; saturates.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t result = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        const int digit = *p - '0';
        result = result < (lowest + digit) / 10 ? lowest : result * 10 - digit;
    }
    if (negative)
        return result;
    return result == lowest ? std::numeric_limits<std::int64_t>::max() : -result;
}

std::optional<std::int32_t> SqliteRow::int32(int column) const
{
    const auto wide = int64(column);
    if (!wide)
        return std::nullopt;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(*wide, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::string SqliteRow::blob(int dataColumn, int lengthColumn) const
{
    // The length first: most rows have none, and then the data is not converted.
    const auto length = int64(lengthColumn);
    if (!length || *length <= 0)
        return std::string();
    const char* data = value(dataColumn);
    if (!data)
        return std::string();
    // LENGTH() counts bytes for a blob and characters (never more than its
    // bytes) for a text, so the copy stays inside the value.
    return std::string(data, static_cast<std::size_t>(*length));
}
