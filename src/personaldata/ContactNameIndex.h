#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    void add(std::string_view value, bool exactText, std::string_view name);

    // The name for `address`; none when no line matches or the line has no name.
    std::optional<std::string> find(const std::string& address) const;

    static std::string lastDigits(std::string_view value);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using Positions = std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>>;

    // Each line's name is kept once; both tables give its position.
    std::vector<std::string> m_names;
    Positions m_byValue;
    Positions m_byLastDigits;
};
