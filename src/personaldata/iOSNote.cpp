#include "iOSNote.h"

#include "RecordFunctions.h"

std::optional<std::string> iOSNote::getHTMLPage(const std::string& templateFolder) const
{
    if (templateFolder.empty() || content.empty())
        return std::nullopt;
    auto page = readFileContents(templateFolder + "/note-view.html");
    if (!page)
        return std::nullopt;
    // The path first: the note's own text must not be searched for markers.
    replaceAllInString(*page, "<!-- replace_tmp_path -->", (templateFolder + "/").c_str());
    replaceAllInString(*page, "<!-- replace_note_content -->", content.c_str());
    return page;
}

std::string iOSNote::getText() const
{
    if (content.empty())
        return std::string();
    if (const auto date = getFormattedDate(modificationDate, true))
        return "Date: " + *date + "<br/><br/>" + content;
    return content;
}
