#include "RecordFunctions.h"

#include "SRVDToolKit/CStringFunctions.h"
#include "platform/AtomicFile.h"

#include <openssl/evp.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <locale.h>

namespace {

struct LocaleFree {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using SharedLocale = std::shared_ptr<std::remove_pointer_t<locale_t>>;

SharedLocale makeTimeLocale(const std::string& name)
{
    locale_t locale = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (!locale)
        return nullptr;
    return SharedLocale(locale, LocaleFree());
}

std::mutex g_localeMutex;
SharedLocale g_timeLocale;

SharedLocale currentTimeLocale()
{
    std::lock_guard<std::mutex> lock(g_localeMutex);
    if (!g_timeLocale) {
        g_timeLocale = makeTimeLocale("");
        if (!g_timeLocale)
            g_timeLocale = makeTimeLocale("C");
    }
    return g_timeLocale;
}

std::optional<std::string> formatBrokenDownTime(const std::tm& time, const char* format)
{
    const SharedLocale locale = currentTimeLocale();
    if (!*format)
        return std::string();
    // strftime gives 0 both for "too small" and for an empty result: grow until it fits.
    for (std::size_t size = 256; size <= 1024 * 1024; size *= 4) {
        std::string text(size, '\0');
        const std::size_t written = locale ? strftime_l(text.data(), size, format, &time, locale.get())
                                           : std::strftime(text.data(), size, format, &time);
        if (written > 0) {
            text.resize(written);
            return text;
        }
    }
    return std::string();
}

} // namespace

namespace {

std::optional<std::string> formatTime(std::int64_t seconds, const char* format,
                                      std::tm* (*convert)(const std::time_t*, std::tm*))
{
    if (seconds == 0 || seconds == -1)
        return std::nullopt;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm brokenDown{};
    if (!convert(&time, &brokenDown))
        return std::nullopt;
    return formatBrokenDownTime(brokenDown, format);
}

} // namespace

std::optional<std::string> getFormattedDate(std::int64_t seconds, bool withTime, const char* format)
{
    return formatTime(seconds, format ? format : (withTime ? "%x %X" : "%x"), localtime_r);
}

std::optional<std::string> getFormattedUTCDate(std::int64_t seconds, const char* format)
{
    return formatTime(seconds, format, gmtime_r);
}

bool setFormattedDateLocale(const std::string& localeName)
{
    SharedLocale locale = makeTimeLocale(localeName);
    if (!locale)
        return false;
    std::lock_guard<std::mutex> lock(g_localeMutex);
    g_timeLocale = std::move(locale);
    return true;
}

std::optional<std::string> readFileContents(const std::string& path)
{
    std::string contents;
    if (!platform::readWholeFile(path, contents, std::numeric_limits<std::size_t>::max()) || contents.empty())
        return std::nullopt;
    return contents;
}

std::string fileContentsDigest(std::initializer_list<std::string> paths)
{
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
    std::vector<char> buffer(1 << 16);
    for (const std::string& path : paths) {
        std::ifstream file(path, std::ios::binary);
        std::error_code ec;
        const std::uintmax_t size = file ? std::filesystem::file_size(path, ec) : 0;
        const std::int64_t sizeField = file && !ec ? static_cast<std::int64_t>(size) : -1;
        EVP_DigestUpdate(context.get(), &sizeField, sizeof sizeField);
        // After the end, or on a failure, a read gives no bytes.
        while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())).gcount() > 0)
            EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(file.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

int replaceAllInString(std::string& text, const char* search, const char* replacement)
{
    // Most texts hold no match: no copy for them.
    if (*search && text.find(search) == std::string::npos)
        return 0;
    char* work = strdup(text.c_str());
    if (!work)
        throw std::bad_alloc();
    const int count = SRVD::replaceAll(&work, search, replacement);
    if (count > 0)
        text = work;
    std::free(work);
    if (count < 0)
        throw std::bad_alloc();
    return count;
}

std::optional<std::string> checkedBaseName(const std::string& name)
{
    if (name.find('\0') != std::string::npos)
        return std::nullopt;
    // A path that climbs out of its folder names no file of that folder.
    std::size_t start = 0;
    for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1)
        if (name.compare(start, slash - start, "..") == 0)
            return std::nullopt;
    std::string base = name.substr(start);
    if (base.empty() || base == "." || base == ".." || base.size() > NAME_MAX)
        return std::nullopt;
    return base;
}
