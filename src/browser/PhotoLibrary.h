#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::mobiledevice {
class AfcConnection;
}

// The device's camera roll as files of its media partition, under /DCIM (one
// folder per hundred or so photos, "100APPLE", "101APPLE"...), read over a
// file connection of its own. Any one thread at a time.
class PhotoLibrary {
public:
    struct Photo {
        std::string path; // "/DCIM/100APPLE/IMG_0001.JPG"
        std::string name;
        std::uint64_t size = 0;
        bool isMovie = false;
    };

    explicit PhotoLibrary(std::shared_ptr<platform::mobiledevice::AfcConnection> connection);

    // Photos and movies of every DCIM folder, in folder then name order; false
    // when /DCIM cannot be listed (a device without photos has an empty one).
    bool list(std::vector<Photo>& photos);
    // The whole file; false when it cannot be read or is longer than `limit`,
    // in which case no more than `limit` bytes are ever held.
    bool read(const std::string& path, std::size_t limit, std::string& bytes);
    // The first `length` bytes of the file, or all of a shorter one; false when
    // it cannot be read.
    bool readStart(const std::string& path, std::size_t length, std::string& bytes);
    // Copies the device file to `localPath`, replacing what is there only once
    // the copy is complete. Stops, false, as soon as `stopped` says so; any
    // other failure sets `error` to what failed and where. `progress`, when
    // given, hears the bytes copied so far after each chunk.
    bool copyTo(const std::string& path, const std::string& localPath, const std::function<bool()>& stopped,
                std::string& error, const std::function<void(std::uint64_t)>& progress = {});

    static bool isPhotoName(const std::string& name);
    static bool isMovieName(const std::string& name);
    static bool isJpegName(const std::string& name);

private:
    // Hands the file, or its first `most` bytes, to `take` chunk by chunk;
    // false when a step fails, `take` refuses or `stopped` says so.
    bool readChunks(const std::string& path, const std::function<bool()>& stopped,
                    const std::function<bool(const char*, std::size_t)>& take, std::uint64_t most = UINT64_MAX);

    std::shared_ptr<platform::mobiledevice::AfcConnection> m_connection;
    std::string m_chunk;
};
