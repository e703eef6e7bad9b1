#pragma once

#include <QString>

// The search of the viewers: a substring match that ignores case and
// diacritics ("ä" finds "A", "e" finds "É").
class SearchText {
public:
    // Texts of fewer characters than this restore the whole list.
    static constexpr int kMinimumLength = 2;

    // What a search text must be at least to filter.
    static bool filters(const QString& text) { return text.size() >= kMinimumLength; }
    // The text reduced to what the comparison sees.
    static QString fold(const QString& text);
    // `folded` (from fold()) occurs in `text`.
    static bool contains(const QString& text, const QString& folded);
};
