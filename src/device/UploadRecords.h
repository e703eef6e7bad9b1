#pragma once

#include <functional>
#include <string>

// What this computer remembers of the items it writes on a device under work
// names: the partial files of uploads, and the items a replacement builds
// beside what it replaces or sets aside while the new one takes its place.
//
// A device has no lock another program on this computer could see, so every
// such item is recorded in a folder of this computer's, one per device, and
// its record held under a lock (flock) for as long as it is worked on. An item
// whose record nobody holds was left by work that ended without tidying it
// (the device went away, the program was killed) and may go; one whose record
// is held belongs to work under way, in this or another instance of the
// program; and one with no record was never made here and is left alone.
// Where the file system of the records gives no lock, a record is kept all
// the same, unlocked, and a sweep takes it only once it has stood unchanged
// for a day (platform::FileLock). Every session and every instance of the
// program of one user share the records.
class UploadRecords {
public:
    // `recordsFolder`: where the records of every device are kept (a folder of
    // this computer's, made when first needed); `deviceIdentifier`: the device;
    // `place`: the file service the paths are in on it (its media partition,
    // its root file system, an app's container).
    UploadRecords(const std::string& recordsFolder, const std::string& deviceIdentifier, std::string place);

    // What an item under a work name is.
    enum class Work {
        Upload,      // an uploaded file until it is complete
        Replacement, // a new item until it replaces the one at its destination
        SetAside,    // the item of the destination while another takes its place
        Replaced,    // an item set aside whose place its replacement took
    };

    // One upload's record, held until the upload is over.
    class Upload {
    public:
        Upload(Upload&& other) noexcept;
        Upload& operator=(Upload&&) = delete;
        Upload(const Upload&) = delete;
        Upload& operator=(const Upload&) = delete;
        // Lets the record go: nobody holds it any more.
        ~Upload();

        // The item's work name: where the upload writes its file until it is
        // complete, where a replacement is built, where an item is set aside.
        const std::string& partialPath() const { return m_partialPath; }
        // Nothing stands under the work name any more: the record goes too.
        // Without this the record stays, for the next work in the folder to
        // tidy the item.
        void forget();
        // The item under the work name is now `work` (an item set aside
        // whose place was taken): the record says so from here on.
        void markAs(Work work);

    private:
        friend class UploadRecords;
        Upload(std::string partialPath, std::string recordPath, int fd);

        std::string m_partialPath;
        // Empty when nothing could be recorded.
        std::string m_recordPath;
        int m_fd = -1;
    };

    // Records new work for `destination` and holds the record. Where nothing
    // can be recorded (the folder cannot be written), the work still gets a
    // work name of its own, which nothing tidies when it is left.
    Upload begin(const std::string& destination, Work work = Work::Upload) const;

    // The partial files in `deviceFolder` that uploads from this computer left
    // there: for each, `remove` is asked to take it off the device and says
    // whether it is gone, and then its record goes too. Records held by an
    // upload under way are not looked at.
    void sweep(const std::string& deviceFolder, const std::function<bool(const std::string&)>& remove) const;
    // The same for the items replacements left in `deviceFolder`: `tidy` is
    // asked to clear each (a replacement's new item, an item set aside or
    // replaced, with the destination it was for) and says whether its work
    // name is free; the record goes when it is.
    void sweepReplacements(
        const std::string& deviceFolder,
        const std::function<bool(Work work, const std::string& workPath, const std::string& destination)>& tidy) const;

private:
    void sweepRecords(
        const std::string& deviceFolder, Work work,
        const std::function<bool(Work work, const std::string& workPath, const std::string& destination)>& tidy) const;

    const std::string m_recordsFolder;
    const std::string m_folder;
    const std::string m_place;
};
