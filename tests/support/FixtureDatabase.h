#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace testsupport {

// Builds an SQLite fixture file from SQL text; throws std::runtime_error when
// a statement fails so that a broken fixture never passes silently.
class FixtureDatabase {
public:
    explicit FixtureDatabase(const std::string& path); // creates the file and its folders
    ~FixtureDatabase();
    FixtureDatabase(const FixtureDatabase&) = delete;
    FixtureDatabase& operator=(const FixtureDatabase&) = delete;

    FixtureDatabase& exec(const std::string& sql);

    // Bytes as an SQL blob literal X'...'.
    static std::string blob(const std::string& bytes);
    // An XML property list holding an array of strings.
    static std::string stringArrayPlist(const std::vector<std::string>& strings);
    // A message body blob of the newest sms.db as the device writes it: the
    // attachment identifiers follow the attribute name, each after a "$".
    static std::string attributedBody(const std::vector<std::string>& attachmentGuids);

private:
    sqlite3* m_db = nullptr;
};

} // namespace testsupport
