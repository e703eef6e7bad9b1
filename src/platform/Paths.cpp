#include "Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#ifndef QUENBAR_SOURCE_RESOURCES
#define QUENBAR_SOURCE_RESOURCES ""
#endif

namespace fs = std::filesystem;

namespace platform {

namespace {
std::mutex g_tempMutex;
std::string g_tempDir;

std::string ensureDir(const fs::path& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir.string();
}
} // namespace

std::string Paths::homeDir()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()))
        return pw->pw_dir;
    return "/";
}

std::string Paths::xdgDir(const char* variable, const char* fallbackUnderHome)
{
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    return (fs::path(homeDir()) / fallbackUnderHome).string();
}

std::string Paths::resourcesDir()
{
    if (const char* env = std::getenv("QUENBAR_RESOURCES"); env && *env)
        return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = exe.parent_path().parent_path() / "share" / "quenbar";
        if (fs::is_directory(installed, ec))
            return installed.string();
    }
    return QUENBAR_SOURCE_RESOURCES;
}

std::string Paths::resource(const std::string& relative)
{
    return (fs::path(resourcesDir()) / relative).string();
}

std::string Paths::configDir()
{
    return ensureDir(fs::path(xdgDir("XDG_CONFIG_HOME", ".config")) / "Quenbar");
}

std::string Paths::applicationSupportDir()
{
    return ensureDir(fs::path(xdgDir("XDG_DATA_HOME", ".local/share")) / "Quenbar");
}

std::string Paths::logsDir()
{
    return ensureDir(fs::path(applicationSupportDir()) / "logs");
}

std::string Paths::backupsDir()
{
    return ensureDir(fs::path(xdgDir("XDG_DATA_HOME", ".local/share")) / "MobileSync" / "Backup");
}

std::string Paths::tempDir()
{
    std::lock_guard lock(g_tempMutex);
    if (g_tempDir.empty()) {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        std::string tmpl = (base / "quenbar-XXXXXX").string();
        // mkdtemp makes the folder with mode 0700.
        if (::mkdtemp(tmpl.data()) == nullptr) {
            const int code = errno;
            throw std::runtime_error("Cannot create a private temporary folder in " + base.string() + ": " +
                                     std::strerror(code));
        }
        g_tempDir = tmpl;
        static bool registered = false;
        if (!registered) {
            registered = true;
            std::atexit(&Paths::removeTempDir);
        }
    }
    return g_tempDir;
}

void Paths::removeTempDir()
{
    std::lock_guard lock(g_tempMutex);
    if (g_tempDir.empty())
        return;
    std::error_code ec;
    fs::remove_all(g_tempDir, ec);
    g_tempDir.clear();
}

} // namespace platform
