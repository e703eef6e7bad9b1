#pragma once

#include <map>
#include <string>

namespace testsupport {

// A folder of its own for one test, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& relative) const { return m_path + "/" + relative; }
    // Writes a file (making its folders) and returns its path.
    std::string write(const std::string& relative, const std::string& contents) const;
    static std::string read(const std::string& path);
    // What a folder holds, by path relative to it: each file with its bytes,
    // each folder as "<path>/" with nothing. Empty when there is no folder.
    static std::map<std::string, std::string> tree(const std::string& folder);

private:
    std::string m_path;
};

} // namespace testsupport
