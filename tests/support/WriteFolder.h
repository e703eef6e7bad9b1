#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// The kinds of file system a file written on this computer lands on.
enum class FolderKind {
    // The test's own disk, which makes unnamed files (O_TMPFILE).
    ThisDisk,
    // A folder that acts as a file system without unnamed files (FAT, exFAT,
    // NFS and CIFS refuse them), through the writers' own seam.
    NoUnnamedFiles,
    // A FUSE folder (bindfs over a folder of the test's): no unnamed files,
    // and locks, renames and links as a FUSE file system gives them.
    Fuse,
    // A FUSE folder that makes no hard links and renames only with
    // replacing (as the FUSE folders of network shares and phones, and exFAT
    // or FAT disks through FUSE): quenbar-linkless-fuse over a folder of the test's.
    FuseWithoutLinks,
};

const char* folderKindName(FolderKind kind);
std::vector<FolderKind> allFolderKinds();
// How a test's parameter is printed.
inline void PrintTo(FolderKind kind, std::ostream* out)
{
    *out << folderKindName(kind);
}

// A folder of one kind, made in `under` for as long as it lives. A FUSE kind
// passes its files through to `backing` where one is given (a folder on
// another disk), else to a folder of its own in `under`. Where the kind
// cannot be made here (FUSE missing or refused), path() is empty and
// skipReason() says why.
class WriteFolder {
public:
    WriteFolder(FolderKind kind, const std::string& under, const std::string& backing = {});
    ~WriteFolder();
    WriteFolder(const WriteFolder&) = delete;
    WriteFolder& operator=(const WriteFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& relative) const { return m_path + "/" + relative; }
    // Writes a file (making its folders) and returns its path.
    std::string write(const std::string& relative, const std::string& contents) const;
    // The names in the folder, hidden ones included.
    std::set<std::string> entries() const;
    const std::string& skipReason() const { return m_skipReason; }

private:
    // Mounts `command` (a FUSE program and its arguments, the mount point
    // last) over `folder`, its files in `backing`; sets why not where it cannot.
    void mountFuse(std::vector<std::string> command, const std::string& backing, const std::string& folder);

    FolderKind m_kind;
    std::string m_path;
    std::string m_skipReason;
};

} // namespace testsupport
