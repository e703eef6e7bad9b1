#pragma once

#include <filesystem>
#include <string>

// Builds the demo device, a simulated device folder (see SimulatedDevice), from
// the sources under resources/demo-device/: the tree is copied as it stands,
// except that any "<name>.sql" becomes the SQLite database "<name>" made by
// running it, and the binaries are added: the camera roll in
// Media/DCIM/100APPLE, an icon in Icons/ for every app that has none and the
// media library in Media/iTunes_Control. When the root file system has
// /private/var/mobile, the media partition is placed there, as on the device,
// and Media/ links to it.
class DemoDeviceBuilder {
public:
    explicit DemoDeviceBuilder(std::string sourcesFolder);
    // With the program's own sources.
    DemoDeviceBuilder();

    // Builds <devicesFolder>/<udid>/ afresh, replacing an earlier build, and
    // returns the identifier, which is the same on every run; empty on failure,
    // with errorText() saying why.
    std::string build(const std::string& devicesFolder);
    const std::string& errorText() const { return m_error; }

private:
    bool copyTree(const std::filesystem::path& from, const std::filesystem::path& to);
    bool buildDatabase(const std::filesystem::path& script, const std::filesystem::path& database);
    bool addPhotos(const std::filesystem::path& device);
    bool addIcons(const std::filesystem::path& device);
    bool placeMediaInRoot(const std::filesystem::path& device);
    bool fail(const std::string& text);

    std::string m_sources;
    std::string m_error;
};
