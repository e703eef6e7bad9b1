#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <cstdarg>
#include <exception>
#include <new>

namespace {

struct ExecContext {
    const SqliteDatabase::RowFunction* onRow;
    std::exception_ptr failure;
};

int rowCallback(void* argument, int count, char** values, char**)
{
    auto* context = static_cast<ExecContext*>(argument);
    try {
        (*context->onRow)(SqliteRow(count, values));
        return 0;
    } catch (...) {
        // Exceptions must not unwind through SQLite.
        context->failure = std::current_exception();
        return 1;
    }
}

} // namespace

SqliteDatabase::~SqliteDatabase()
{
    close();
}

bool SqliteDatabase::open(const std::string& path)
{
    close();
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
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
    ExecContext context{&onRow, nullptr};
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), onRow ? rowCallback : nullptr, &context, &message);
    m_lastError = message ? message : (rc == SQLITE_OK ? "" : sqlite3_errstr(rc));
    sqlite3_free(message);
    const int primary = rc & 0xFF;
    m_unreadable = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR ||
                   primary == SQLITE_CANTOPEN;
    if (context.failure)
        std::rethrow_exception(context.failure);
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
