#pragma once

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

private:
    std::string m_path;
};

} // namespace testsupport
