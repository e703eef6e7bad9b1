#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace backupformat {

// Whole reads and writes on file descriptors, retried on EINTR and short
// transfers; errors come back as text.
class FileIo {
public:
    static constexpr std::size_t kChunkSize = 1 << 20;

    // An owned descriptor, closed when dropped; close() reports a failed close.
    class Fd {
    public:
        explicit Fd(int fd = -1) : m_fd(fd) {}
        ~Fd();
        Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
        Fd& operator=(Fd&& other) noexcept;
        Fd(const Fd&) = delete;
        Fd& operator=(const Fd&) = delete;

        int get() const { return m_fd; }
        bool valid() const { return m_fd >= 0; }
        bool close(std::string& error);

    private:
        int m_fd;
    };

    static Fd openForReading(const std::string& path, std::string& error);
    // The names in the folder `folder` (a descriptor), without "." and "..";
    // false when it cannot be listed.
    static bool listFolder(int folder, std::vector<std::string>& names);
    // A new file (never through a symbolic link); `exclusive` refuses an
    // existing one instead of truncating it.
    static Fd createFile(const std::string& path, bool exclusive, std::string& error);

    // Reads up to `capacity` bytes; 0 at end of file. False on an error.
    static bool readChunk(int fd, char* buffer, std::size_t capacity, std::size_t& count, std::string& error);
    static bool writeAll(int fd, const char* data, std::size_t size, std::string& error);
    // Copies the whole input and checks that it held exactly `size` bytes.
    static bool copyExactly(int input, int output, std::uint64_t size, std::string& error);
};

} // namespace backupformat
