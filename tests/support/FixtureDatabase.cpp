#include "FixtureDatabase.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace testsupport {

FixtureDatabase::FixtureDatabase(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
        throw std::runtime_error("cannot create " + path);
}

FixtureDatabase::~FixtureDatabase()
{
    sqlite3_close(m_db);
}

FixtureDatabase& FixtureDatabase::exec(const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string error = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error("fixture statement failed: " + error + "\n" + sql);
    }
    return *this;
}

std::string FixtureDatabase::blob(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string literal = "X'";
    for (const unsigned char c : bytes) {
        literal += digits[c >> 4];
        literal += digits[c & 0xF];
    }
    return literal + "'";
}

std::string FixtureDatabase::stringArrayPlist(const std::vector<std::string>& strings)
{
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
    for (const std::string& s : strings)
        plist += "\t<string>" + s + "</string>\n";
    return plist + "</array>\n</plist>\n";
}

std::string FixtureDatabase::attributedBody(const std::vector<std::string>& attachmentGuids)
{
    // Literals with NULs: their size comes from the array, not from strlen.
    static const char head[] = "\x04\x0bstreamtyped\x81\xe8\x03\x84\x01\x40\x84\x84\x84\x12NSAttributedString\x00"
                               "\x84\x84\x08NSObject\x00\x85\x92\x84\x84\x84\x08NSString\x01\x94\x84\x01\x2b\x03"
                               "\xef\xbf\xbc";
    static const char part[] = "\x86\x84\x02iI\x01\x01\x92\x84\x84\x84\x0cNSDictionary\x00\x94\x84\x01i\x02\x92\x84"
                               "\x96\x96\x1d__kIMMessagePartAttributeName\x86\x92\x84\x84\x84\x08NSNumber\x00\x84"
                               "\x84\x07NSValue\x00\x94\x84\x01*\x84\x99\x99\x00\x86\x92\x84\x96\x96\x22"
                               "__kIMFileTransferGUIDAttributeName\x86\x92\x84\x96\x96";
    std::string body(head, sizeof head - 1);
    for (const std::string& guid : attachmentGuids) {
        body.append(part, sizeof part - 1);
        body += '$'; // the length byte of a 36-character string
        body += guid;
    }
    return body + "\x86\x86";
}

} // namespace testsupport
