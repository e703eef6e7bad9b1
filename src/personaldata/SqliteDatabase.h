#pragma once

#include "SqliteRow.h"

#include <functional>
#include <string>

struct sqlite3;

// A device database opened read-only from its local copy. Each row of a
// statement is handed to a function as it arrives.
class SqliteDatabase {
public:
    using RowFunction = std::function<void(const SqliteRow&)>;

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // False when the file is missing or is not an SQLite database.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs one statement; false with lastError() set when it fails. An
    // exception thrown by `onRow` stops the statement and is passed on.
    bool exec(const std::string& sql, const RowFunction& onRow = {});
    // Attaches another local database (also read-only) under `alias`.
    bool attach(const std::string& path, const char* alias);
    bool hasColumn(const char* table, const char* column);
    const std::string& lastError() const { return m_lastError; }
    // The last failure came from the file (damaged, cut short, unreadable),
    // not from a statement the database has no tables or columns for.
    bool lastFailureIsUnreadableFile() const { return m_unreadable; }

    // sqlite3_mprintf: "%Q" quotes a text literal (NULL for null), "%lld" an integer.
    static std::string format(const char* format, ...);

private:
    sqlite3* m_db = nullptr;
    std::string m_lastError;
    bool m_unreadable = false;
};
