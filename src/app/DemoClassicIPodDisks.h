#pragma once

#include "media/ClassicIPodDisks.h"

// The demo's classic iPod: a folder built afresh, shown as a mounted disk.
class DemoClassicIPodDisks : public ClassicIPodDisks {
public:
    // Builds the iPod's disk in `folder`; empty when it could not be built,
    // with errorText() saying why.
    explicit DemoClassicIPodDisks(std::string folder);

    const std::string& errorText() const { return m_error; }

    std::vector<MountedFileSystem> mountedFileSystems() override;
    // The demo disk is a removable one, as udisks2 would say of an iPod.
    std::vector<std::string> removableMountPoints() override;
    std::vector<std::string> unmountediPods() override { return {}; }
    std::optional<std::string> mount(const std::string& device, std::string& error) override;

private:
    std::string m_folder;
    std::string m_error;
};
