#pragma once

#include <QString>

// Texts of notes, which the device keeps as HTML.
class HTMLText {
public:
    // The HTML as the plain text a reader sees: line breaks and paragraphs
    // become line ends, entities their characters, list items lines that
    // start with their bullet or number, tags disappear.
    static QString toPlainText(const QString& html);
    // The HTML of a note's body with the tags that would hide the text after
    // them left out: "<link>", which holds nothing, and "<head>", which a
    // browser ignores inside a body. The text engine reads either as an
    // element around all that follows and shows none of it.
    static QString withoutHidingTags(const QString& html);
    // The text without anything that looks like a tag.
    static QString strippingTags(const QString& html);
};
