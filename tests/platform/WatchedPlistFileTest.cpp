#include "platform/mobiledevice/simulated/WatchedPlistFile.h"

#include "platform/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using platform::mobiledevice::WatchedPlistFile;
using testsupport::TempDir;

namespace {
std::string plistWith(const std::string& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><string>" + value +
           "</string></plist>\n";
}

std::string valueOf(const WatchedPlistFile& file)
{
    char* text = nullptr;
    if (!file.root() || plist_get_node_type(file.root()) != PLIST_STRING)
        return "";
    plist_get_string_val(file.root(), &text);
    std::string value = text ? text : "";
    std::free(text);
    return value;
}
} // namespace

// Each step changes the folder (or not), then refreshes: whether a change was
// reported and what the file then holds.
TEST(WatchedPlistFile, SeesEveryChangeOfItsFileAndNoneOfItsNeighbours)
{
    TempDir dir;
    const std::string folder = dir.file("device");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/faults.plist";
    auto write = [&](const std::string& name, const std::string& value) {
        const std::string bytes = plistWith(value);
        ASSERT_TRUE(platform::writeFileAtomically(folder + "/" + name, bytes.data(), bytes.size()));
    };
    WatchedPlistFile file(path);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool changed;
        const char* value;
    };
    const Step steps[] = {
        {"absent at first", [] {}, true, ""},
        {"still absent", [] {}, false, ""},
        {"appears", [&] { write("faults.plist", "aaa"); }, true, "aaa"},
        {"a neighbour is written", [&] { write("device.plist", "zzz"); }, false, "aaa"},
        {"rewritten at once, same size", [&] { write("faults.plist", "bbb"); }, true, "bbb"},
        {"and again", [&] { write("faults.plist", "ccc"); }, true, "ccc"},
        {"the same bytes again", [&] { write("faults.plist", "ccc"); }, false, "ccc"},
        {"removed", [&] { std::filesystem::remove(path); }, true, ""},
        // The watched folder itself goes and comes back: the file is still followed.
        {"folder replaced",
         [&] {
             std::filesystem::remove_all(folder);
             std::filesystem::create_directories(folder);
             write("faults.plist", "ddd");
         },
         true, "ddd"},
        {"rewritten after that", [&] { write("faults.plist", "eee"); }, true, "eee"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(file.refresh(), step.changed);
        EXPECT_EQ(valueOf(file), step.value);
    }
}
