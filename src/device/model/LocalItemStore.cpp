#include "LocalItemStore.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool LocalItemStore::exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool LocalItemStore::isFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

bool LocalItemStore::rename(const std::string& from, const std::string& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        m_error = "Error renaming (" + from + ") to (" + to + "): " + error.message() + ".";
    return !error;
}

bool LocalItemStore::remove(const std::string& path)
{
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        m_error = "Error removing (" + path + "): " + error.message() + ".";
    return !error;
}
