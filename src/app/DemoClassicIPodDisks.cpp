#include "DemoClassicIPodDisks.h"

#include "DemoMediaLibrary.h"

#include <filesystem>

namespace {
constexpr const char* kDevice = "demo-ipod";
}

DemoClassicIPodDisks::DemoClassicIPodDisks(std::string folder) : m_folder(std::move(folder))
{
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
    if (!DemoMediaLibrary::buildClassicIPod(m_folder, m_error))
        m_folder.clear();
}

std::vector<ClassicIPodDisks::MountedFileSystem> DemoClassicIPodDisks::mountedFileSystems()
{
    if (m_folder.empty())
        return {};
    return {MountedFileSystem{kDevice, m_folder}};
}

std::vector<std::string> DemoClassicIPodDisks::removableMountPoints()
{
    if (m_folder.empty())
        return {};
    return {m_folder};
}

std::optional<std::string> DemoClassicIPodDisks::mount(const std::string& device, std::string& error)
{
    if (device == kDevice && !m_folder.empty())
        return m_folder;
    error = "no such disk: " + device;
    return std::nullopt;
}
