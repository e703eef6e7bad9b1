#pragma once

#include <optional>
#include <string>
#include <unordered_map>

// The names the address book gives its lines (numbers, addresses), looked up
// by an address the way a statement per address would find them: the line of
// that exact text first, else, for a number, the line whose last seven
// characters match once blanks, brackets, dashes, "#" and "*" are gone. Of
// several matching lines the first added wins, even when it gives no name.
// Built in one pass over the lines, so that each lookup costs no statement.
class ContactNameIndex {
public:
    // Lines in the address book's order; `exactText` is false for a value that
    // is not stored as text (an equality with a text never holds for it).
    void add(const std::string& value, bool exactText, const std::string& name);

    // The name for `address`; none when no line matches or the line has no name.
    std::optional<std::string> find(const std::string& address) const;

    static std::string lastDigits(const std::string& value);

private:
    std::unordered_map<std::string, std::string> m_byValue;
    std::unordered_map<std::string, std::string> m_byLastDigits;
};
