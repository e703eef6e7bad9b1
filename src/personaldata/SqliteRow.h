#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One result row as SQLite's exec interface hands it over: every column as
// text or null. Integers are read from the text the way "%lld" reads them
// (leading digits, "12.5" is 12); a column that holds none reads as absent.
class SqliteRow {
public:
    SqliteRow(int count, char** values) : m_count(count), m_values(values) {}

    bool isNull(int column) const { return value(column) == nullptr; }
    std::optional<std::string_view> text(int column) const;
    // The text, empty when null.
    std::string string(int column) const;
    std::optional<std::int64_t> int64(int column) const;
    std::optional<std::int32_t> int32(int column) const;
    // `lengthColumn` bytes of a blob column (its LENGTH(...) in the same row),
    // empty when either is absent or the length is not above 0.
    std::string blob(int dataColumn, int lengthColumn) const;

private:
    const char* value(int column) const { return column >= 0 && column < m_count ? m_values[column] : nullptr; }

    int m_count;
    char** m_values;
};
