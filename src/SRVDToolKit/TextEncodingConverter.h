#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace SRVD {

// Text in the platform's string encodings (by their numbers: 4 UTF-8,
// 5 ISO Latin 1, 30 Mac OS Roman, ...), converted by iconv.

// The iconv name of an encoding number; empty for a number iconv has no
// converter for on this system.
std::string iconvNameForEncoding(std::uint64_t encoding);
// The encoding of the C library's character strings under the current locale.
std::uint64_t defaultCStringEncoding();

// The bytes of the text in the encoding; nothing when it cannot express it.
std::optional<std::string> encodeText(const QString& text, std::uint64_t encoding);
// The text the bytes hold in the encoding; nothing when they are not valid in it.
std::optional<QString> decodeText(const std::string& bytes, std::uint64_t encoding);

} // namespace SRVD
