#pragma once

#include <functional>
#include <string>

// What this computer remembers of the partial files it writes on a device.
//
// A device has no lock another program on this computer could see, so every
// upload records the partial file it writes in a folder of this computer's,
// one per device, and holds its record under a lock (flock) for as long as it
// writes. A partial file whose record nobody holds was left by an upload that
// ended without removing it (the device went away, the program was killed)
// and may go; one whose record is held belongs to an upload under way, in
// this or another instance of the program; and one with no record was never
// made here and is left alone. Every session and every instance of the
// program of one user share the records.
class UploadRecords {
public:
    // `recordsFolder`: where the records of every device are kept (a folder of
    // this computer's, made when first needed); `deviceIdentifier`: the device;
    // `place`: the file service the paths are in on it (its media partition,
    // its root file system, an app's container).
    UploadRecords(const std::string& recordsFolder, const std::string& deviceIdentifier, std::string place);

    // One upload's record, held until the upload is over.
    class Upload {
    public:
        Upload(Upload&& other) noexcept;
        Upload& operator=(Upload&&) = delete;
        Upload(const Upload&) = delete;
        Upload& operator=(const Upload&) = delete;
        // Lets the record go: nobody holds it any more.
        ~Upload();

        // Where the upload writes its file until it is complete.
        const std::string& partialPath() const { return m_partialPath; }
        // The partial file is gone from the device: its record goes too.
        // Without this the record stays, for the next upload into the folder
        // to remove the file.
        void forget();

    private:
        friend class UploadRecords;
        Upload(std::string partialPath, std::string recordPath, int fd);

        std::string m_partialPath;
        // Empty when nothing could be recorded.
        std::string m_recordPath;
        int m_fd = -1;
    };

    // Records a new upload to `destination` and holds the record. Where
    // nothing can be recorded (the folder cannot be written), the upload still
    // gets a partial path of its own, which nothing removes when it is left.
    Upload begin(const std::string& destination) const;

    // The partial files in `deviceFolder` that uploads from this computer left
    // there: for each, `remove` is asked to take it off the device and says
    // whether it is gone, and then its record goes too. Records held by an
    // upload under way are not looked at.
    void sweep(const std::string& deviceFolder, const std::function<bool(const std::string&)>& remove) const;

private:
    const std::string m_recordsFolder;
    const std::string m_folder;
    const std::string m_place;
};
