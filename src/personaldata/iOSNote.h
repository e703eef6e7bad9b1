#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One note. Texts are empty when absent.
struct iOSNote {
    std::int64_t id = 0;
    std::string title;
    std::string content; // the note's HTML body
    std::int64_t creationDate = 0;
    std::int64_t modificationDate = 0;

    // The page template "note-view.html" of `templateFolder` with its markers
    // filled; nothing without content or template.
    std::optional<std::string> getHTMLPage(const std::string& templateFolder) const;
    // "Date: <modification date><br/><br/><content>", the content alone without
    // a date, empty without content.
    std::string getText() const;
};
