#include "PhotoLibrary.h"

#include "platform/AtomicFileWriter.h"
#include "platform/mobiledevice/AfcConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

using platform::mobiledevice::AfcConnection;

namespace {
constexpr std::size_t kChunk = 256 * 1024;

std::string lowerExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::string();
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::vector<std::string> entries(AfcConnection& afc, const std::string& path, bool& listed)
{
    std::vector<std::string> names;
    listed = afc.readDirectory(path, names);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return name.empty() || name[0] == '.'; }),
                names.end());
    std::sort(names.begin(), names.end());
    return names;
}

// Closes the device file however the copy ends.
struct OpenFile {
    AfcConnection& afc;
    platform::mobiledevice::AfcFileHandle handle = 0;
    bool open = false;
    ~OpenFile()
    {
        if (open)
            afc.closeFile(handle);
    }
};
} // namespace

PhotoLibrary::PhotoLibrary(std::shared_ptr<AfcConnection> connection) : m_connection(std::move(connection)) {}

bool PhotoLibrary::isMovieName(const std::string& name)
{
    const std::string extension = lowerExtension(name);
    return extension == "mov" || extension == "mp4" || extension == "m4v";
}

bool PhotoLibrary::isJpegName(const std::string& name)
{
    const std::string extension = lowerExtension(name);
    return extension == "jpg" || extension == "jpeg";
}

bool PhotoLibrary::isPhotoName(const std::string& name)
{
    const std::string extension = lowerExtension(name);
    return isJpegName(name) || extension == "png" || extension == "gif" || extension == "tif" || extension == "tiff" ||
           isMovieName(name);
}

bool PhotoLibrary::list(std::vector<Photo>& photos)
{
    photos.clear();
    if (!m_connection)
        return false;
    bool listed = false;
    const std::vector<std::string> folders = entries(*m_connection, "/DCIM", listed);
    if (!listed)
        return false;
    for (const std::string& folder : folders) {
        const std::string folderPath = "/DCIM/" + folder;
        bool folderListed = false;
        for (const std::string& name : entries(*m_connection, folderPath, folderListed)) {
            if (!isPhotoName(name))
                continue;
            Photo photo{folderPath + "/" + name, name, 0, isMovieName(name)};
            platform::mobiledevice::AfcInfo info;
            if (!m_connection->fileInfo(photo.path, info))
                continue;
            if (const auto type = info.find("st_ifmt"); type != info.end() && type->second != "S_IFREG")
                continue;
            if (const auto size = info.find("st_size"); size != info.end())
                photo.size = std::strtoull(size->second.c_str(), nullptr, 10);
            photos.push_back(std::move(photo));
        }
    }
    return true;
}

bool PhotoLibrary::readChunks(const std::string& path, const std::function<bool()>& stopped,
                              const std::function<bool(const char*, std::size_t)>& take, std::uint64_t most)
{
    if (!m_connection)
        return false;
    OpenFile file{*m_connection};
    file.open = m_connection->openFile(path, platform::mobiledevice::AfcOpenMode::ReadOnly, file.handle);
    if (!file.open)
        return false;
    // Kept from one file to the next: a fresh buffer per file costs more in page faults than its bytes.
    std::string& chunk = m_chunk;
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, most)));
    for (std::uint64_t left = most; left > 0;) {
        if (stopped())
            return false;
        // Only what is asked for crosses the wire: a read may bring less, never more.
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), left));
        std::size_t done = 0;
        if (!m_connection->readFile(file.handle, chunk.data(), ask, done))
            return false;
        if (done == 0)
            return true;
        done = std::min(done, ask);
        left -= done;
        if (!take(chunk.data(), done))
            return false;
    }
    return true;
}

bool PhotoLibrary::read(const std::string& path, std::size_t limit, std::string& bytes)
{
    bytes.clear();
    // The listed size may lie: the bound holds for what actually arrives.
    const bool read = readChunks(
        path, [] { return false; },
        [&bytes, limit](const char* data, std::size_t size) {
            if (size > limit - bytes.size())
                return false;
            bytes.append(data, size);
            return true;
        });
    if (!read)
        bytes.clear();
    return read;
}

bool PhotoLibrary::readStart(const std::string& path, std::size_t length, std::string& bytes)
{
    bytes.clear();
    const bool read = readChunks(
        path, [] { return false; },
        [&bytes](const char* data, std::size_t size) {
            bytes.append(data, size);
            return true;
        },
        length);
    if (!read)
        bytes.clear();
    return read;
}

bool PhotoLibrary::copyTo(const std::string& path, const std::string& localPath, const std::function<bool()>& stopped,
                          std::string& error, const std::function<void(std::uint64_t)>& progress)
{
    platform::AtomicFileWriter writer(localPath);
    std::uint64_t copied = 0;
    if (writer.open() &&
        readChunks(path, stopped,
                   [&](const char* data, std::size_t size) {
                       if (!writer.write(data, size))
                           return false;
                       copied += size;
                       if (progress)
                           progress(copied);
                       return true;
                   }) &&
        writer.commit(false))
        return true;
    error = writer.error().empty() ? "it could not be read from the device" : writer.error();
    return false;
}
