#include "TextEncodingConverter.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

namespace SRVD {

namespace {

struct EncodingName {
    std::uint64_t encoding;
    const char* iconvName;
};

// The encodings iconv can stand in for; NeXTSTEP, Symbol and the non-lossy
// ASCII escape form have no converter.
constexpr EncodingName kEncodingNames[] = {
    {1, "ASCII"},
    {3, "EUC-JP"},
    {4, "UTF-8"},
    {5, "ISO-8859-1"},
    {8, "SHIFT_JIS"},
    {9, "ISO-8859-2"},
    {10, "UTF-16"},
    {11, "CP1251"},
    {12, "CP1252"},
    {13, "CP1253"},
    {14, "CP1254"},
    {15, "CP1250"},
    {21, "ISO-2022-JP"},
    {30, "MACINTOSH"},
    {0x90000100, "UTF-16BE"},
    {0x94000100, "UTF-16LE"},
    {0x8c000100, "UTF-32"},
    {0x98000100, "UTF-32BE"},
    {0x9c000100, "UTF-32LE"},
};

std::optional<std::string> convert(const std::string& bytes, const char* from, const char* to)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string output(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    bool ok = true;
    for (;;) {
        char* out = output.data() + written;
        std::size_t outLeft = output.size() - written;
        const std::size_t result = inLeft == 0 ? iconv(converter, nullptr, nullptr, &out, &outLeft)
                                               : iconv(converter, &in, &inLeft, &out, &outLeft);
        written = output.size() - outLeft;
        if (result != static_cast<std::size_t>(-1) && inLeft == 0)
            break;
        if (result == static_cast<std::size_t>(-1) && errno == E2BIG) {
            output.resize(output.size() * 2);
            continue;
        }
        if (result == static_cast<std::size_t>(-1)) {
            ok = false;
            break;
        }
    }
    iconv_close(converter);
    if (!ok)
        return std::nullopt;
    output.resize(written);
    return output;
}

} // namespace

std::string iconvNameForEncoding(std::uint64_t encoding)
{
    for (const EncodingName& name : kEncodingNames) {
        if (name.encoding != encoding)
            continue;
        iconv_t probe = iconv_open(name.iconvName, "UTF-8");
        if (probe == reinterpret_cast<iconv_t>(-1))
            return {};
        iconv_close(probe);
        return name.iconvName;
    }
    return {};
}

std::uint64_t defaultCStringEncoding()
{
    const char* codeset = nl_langinfo(CODESET);
    for (const EncodingName& name : kEncodingNames) {
        if (codeset && strcasecmp(codeset, name.iconvName) == 0)
            return name.encoding;
    }
    // "ANSI_X3.4-1968" and the other names of plain ASCII.
    return 1;
}

std::optional<std::string> encodeText(const QString& text, std::uint64_t encoding)
{
    const std::string name = iconvNameForEncoding(encoding);
    if (name.empty())
        return std::nullopt;
    return convert(text.toStdString(), "UTF-8", name.c_str());
}

std::optional<QString> decodeText(const std::string& bytes, std::uint64_t encoding)
{
    const std::string name = iconvNameForEncoding(encoding);
    if (name.empty())
        return std::nullopt;
    const std::optional<std::string> utf8 = convert(bytes, name.c_str(), "UTF-8");
    if (!utf8)
        return std::nullopt;
    return QString::fromStdString(*utf8);
}

} // namespace SRVD
