#pragma once

#include <QString>

// Texts of notes, which the device keeps as HTML.
class HTMLText {
public:
    // The HTML as the plain text a reader sees: line breaks and paragraphs
    // become line ends, entities their characters, list items lines that
    // start with their bullet or number, tags disappear.
    static QString toPlainText(const QString& html);
    // The text without anything that looks like a tag.
    static QString strippingTags(const QString& html);
};
