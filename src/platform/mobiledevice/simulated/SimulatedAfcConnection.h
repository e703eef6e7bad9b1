#pragma once

#include "SimulatedPartition.h"

#include "platform/mobiledevice/AfcConnection.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform::mobiledevice {

class SimulatedDevice;

// A file-service connection on one partition of a simulated device. Calls are
// served one at a time, as over the device's single channel. Information comes
// from lstat(), so links report "S_IFLNK"; locks are flock() locks on the open
// file, so they exclude other connections and other processes alike.
class SimulatedAfcConnection : public AfcConnection {
public:
    SimulatedAfcConnection(std::shared_ptr<SimulatedDevice> device, SimulatedPartition partition);
    ~SimulatedAfcConnection() override;
    SimulatedAfcConnection(const SimulatedAfcConnection&) = delete;
    SimulatedAfcConnection& operator=(const SimulatedAfcConnection&) = delete;

    bool deviceInfo(AfcInfo& info) override;
    bool fileInfo(const std::string& path, AfcInfo& info) override;
    bool readDirectory(const std::string& path, std::vector<std::string>& names) override;

    bool openFile(const std::string& path, AfcOpenMode mode, AfcFileHandle& handle) override;
    bool readFile(AfcFileHandle handle, char* buffer, std::size_t length, std::size_t& done) override;
    bool writeFile(AfcFileHandle handle, const char* buffer, std::size_t length, std::size_t& done) override;
    bool lockFile(AfcFileHandle handle, AfcLockOp op) override;
    bool closeFile(AfcFileHandle handle) override;

    bool makeDirectory(const std::string& path) override;
    bool removePath(const std::string& path) override;
    bool renamePath(const std::string& from, const std::string& to) override;
    // A symbolic link's target is kept as given; a hard link's must be a file
    // of the partition.
    bool makeLink(AfcLinkKind kind, const std::string& target, const std::string& linkPath) override;

    bool isLost() const override { return m_dropped; }
    void interrupt() override { drop(); }

    // The rest of the device's file requests, which the session itself does
    // not make but other clients of the service (a file-system mount) do.
    // `whence` is SEEK_SET, SEEK_CUR or SEEK_END.
    bool seekFile(AfcFileHandle handle, std::int64_t offset, int whence);
    bool tellFile(AfcFileHandle handle, std::uint64_t& position);
    bool truncateFile(AfcFileHandle handle, std::uint64_t size);
    bool truncatePath(const std::string& path, std::uint64_t size);
    // Nanoseconds since 1970; the link itself when the path is one.
    bool setModificationTime(const std::string& path, std::uint64_t nanoseconds);

    // The device went away or dropped this connection: every open file is
    // closed (releasing its locks) and every later call fails.
    void drop();

private:
    struct OpenFile {
        int fd = -1;
        std::string path; // the device path as opened, for the fault switches
        std::uint64_t offset = 0;
        bool append = false;
    };

    // A device path's last component (empty for the root) and the folder that
    // holds it, open for *at() calls: the folder the connection keeps, or one
    // opened for this request alone.
    class Place {
    public:
        Place(int folder, std::string name, bool owned) : m_folder(folder), m_name(std::move(name)), m_owned(owned) {}
        Place(Place&& other) noexcept
            : m_folder(std::exchange(other.m_folder, -1)), m_name(std::move(other.m_name)), m_owned(other.m_owned)
        {
        }
        Place& operator=(Place&&) = delete;
        ~Place();

        int folder() const { return m_folder; }
        const std::string& name() const { return m_name; }

    private:
        int m_folder;
        std::string m_name;
        bool m_owned;
    };

    // The folder a copy works in, kept open: one folder's entries are asked
    // about in turn, and each then costs a look at whether the path still
    // leads to it instead of a walk that opens it again. Only a folder reached
    // without links is kept.
    struct KeptFolder {
        std::string path;
        int fd = -1;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Nothing when the path leaves the partition or a folder on the way is
    // missing. `keep`: the folder found may become the kept one (never while
    // another Place still uses the kept one).
    std::optional<Place> placeLocked(const std::string& path, bool keep = true);
    // open() of a device folder by its normalised path; `kept` when the
    // connection keeps (and owns) it.
    int openFolderLocked(const std::string& folderPath, int flags, bool keep, bool& kept);
    void forgetFolderLocked();
    bool usableLocked() const;
    // One read or write under the fault switches: `move` (fd, bytes wanted,
    // goneAway) moves the bytes and sets `done`.
    template <class Move>
    bool transfer(AfcFileHandle handle, std::size_t length, bool writing, std::size_t& done, Move move);
    void closeAllLocked();
    OpenFile* openFileLocked(AfcFileHandle handle);

    const std::shared_ptr<SimulatedDevice> m_device;
    const SimulatedPartition m_partition;
    std::mutex m_mutex;
    std::unordered_map<AfcFileHandle, OpenFile> m_files;
    AfcFileHandle m_nextHandle = 1;
    KeptFolder m_kept;
    std::atomic<bool> m_dropped{false};
};

} // namespace platform::mobiledevice
