#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <cstdarg>
#include <new>

SqliteDatabase::~SqliteDatabase()
{
    close();
}

bool SqliteDatabase::open(const std::string& path)
{
    close();
    // A connection serves one read at a time: no per-call locking.
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        m_lastError = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        close();
        return false;
    }
    // Opening is lazy: a file that is no database only fails on its first read.
    if (!exec("SELECT count(*) FROM sqlite_master")) {
        close();
        return false;
    }
    return true;
}

void SqliteDatabase::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool SqliteDatabase::exec(const std::string& sql, const RowFunction& onRow)
{
    if (!m_db) {
        m_lastError = "no database is open";
        m_unreadable = false;
        return false;
    }
    // Stepped here rather than through sqlite3_exec, which turns every column
    // of every row into text: a row converts only the columns read, as read.
    int rc = SQLITE_OK;
    const char* next = sql.c_str();
    while (rc == SQLITE_OK && next && *next) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(m_db, next, -1, &statement, &next);
        if (rc != SQLITE_OK || !statement)
            break; // an error, or only blanks and comments were left
        const int columns = sqlite3_column_count(statement);
        try {
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
                if (onRow)
                    onRow(SqliteRow(statement, columns));
        } catch (...) {
            sqlite3_finalize(statement);
            throw;
        }
        rc = sqlite3_finalize(statement);
    }
    m_lastError = rc == SQLITE_OK ? "" : sqlite3_errmsg(m_db);
    const int primary = rc & 0xFF;
    m_unreadable = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR ||
                   primary == SQLITE_CANTOPEN;
    return rc == SQLITE_OK;
}

bool SqliteDatabase::attach(const std::string& path, const char* alias)
{
    // Opened with the connection's read-only flag: a missing file is an error,
    // not a new empty database.
    return exec(format("ATTACH DATABASE %Q AS %s", path.c_str(), alias));
}

bool SqliteDatabase::hasColumn(const char* table, const char* column)
{
    bool found = false;
    exec(format("SELECT 1 FROM pragma_table_info(%Q) WHERE name = %Q COLLATE NOCASE", table, column),
         [&found](const SqliteRow&) { found = true; });
    return found;
}

std::string SqliteDatabase::format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char* text = sqlite3_vmprintf(format, arguments);
    va_end(arguments);
    if (!text)
        throw std::bad_alloc();
    std::string result(text);
    sqlite3_free(text);
    return result;
}
