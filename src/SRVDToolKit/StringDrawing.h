#pragma once

#include <QFont>
#include <QString>

#include <cstdint>

namespace SRVD {

// How many lines the text wraps to in the font at the width. A line break at
// the very end starts no line of its own; an empty text has none.
std::uint64_t numberOfLinesForStringDrawing(const QString& text, const QFont& font, double width);

} // namespace SRVD
