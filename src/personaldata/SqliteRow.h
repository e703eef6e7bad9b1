#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

// One result row, each column read as text or null. Integers are read the way
// "%lld" reads the column's text (leading digits, "12.5" is 12); a column that
// holds none reads as absent. Valid while its statement is on this row.
class SqliteRow {
public:
    SqliteRow(sqlite3_stmt* statement, int count) : m_statement(statement), m_count(count) {}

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
    const char* value(int column) const;
    sqlite3_stmt* m_statement;
    int m_count;
};
