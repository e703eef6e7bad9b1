// ifuse, the mount a Linux user would pick, against the device on the other
// side of the wire: the plain tools work on the mount as on any folder, and
// what they do lands in the device's own files.
#include "platform/ProcessRunner.h"
#include "support/Programs.h"
#include "support/wire/WireDeviceFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::ProcessRunner;

namespace {

// A bound on a hang of a tool or of the mount, not a speed claim.
constexpr std::chrono::seconds kToolBound{60};

ProcessRunner::Result runTool(const std::vector<std::string>& arguments)
{
    ProcessRunner::Options options;
    options.timeout = kToolBound;
    return ProcessRunner::run(arguments, options);
}

// Why ifuse cannot be tried on this machine; nothing when it can.
std::optional<std::string> whyNoFuse()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "/dev/fuse is missing or not usable here";
    for (const char* program : {"ifuse", "fusermount"})
        if (!testsupport::onPath(program))
            return std::string(program) + " is not installed";
    return std::nullopt;
}

bool lacksPermission(const std::string& text)
{
    for (const char* sign : {"Permission denied", "Operation not permitted", "permission"})
        if (text.find(sign) != std::string::npos)
            return true;
    return false;
}

// The device served over the wire and mounted with ifuse; the mount goes
// when the test ends, whatever happened.
class WireDeviceIfuse : public testing::Test {
protected:
    ~WireDeviceIfuse() override
    {
        if (mountAttempted)
            runTool({"fusermount", "-u", "-z", mountPoint});
    }

    // Mounts with ifuse's own arguments; the test is skipped, with the reason,
    // where this machine cannot mount.
    void mount(std::vector<std::string> extra)
    {
        if (const auto reason = whyNoFuse())
            GTEST_SKIP() << *reason;
        if (!served)
            f.serve();
        served = true;
        fs::create_directories(mountPoint);
        std::vector<std::string> arguments{"ifuse", mountPoint, "-u", f.device.udid()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // ifuse returns once the mount is in place and serves it from the
        // background; one that timed out may have mounted all the same.
        mountAttempted = true;
        const ProcessRunner::Result result = runTool(arguments);
        if (!result.succeeded() && lacksPermission(result.standardError))
            GTEST_SKIP() << "this machine does not allow a FUSE mount: " << result.standardError;
        ASSERT_TRUE(result.succeeded()) << result.standardError;
    }

    // A command line of the shell on the mount, bounded like every tool.
    static void shell(const std::string& command)
    {
        const ProcessRunner::Result result = runTool({"sh", "-c", command});
        ASSERT_TRUE(result.succeeded()) << command << ": " << result.standardError;
    }

    std::string inMount(const std::string& relative) const { return mountPoint + "/" + relative; }

    testsupport::WireDeviceFixture f;
    const std::string mountPoint = f.dir.file("mount");
    const std::string host = f.dir.file("host");
    bool served = false;
    bool mountAttempted = false;
};

// Bytes that differ at every offset, more than one transfer of the mount long,
// so a write or read at the wrong place shows.
std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST_F(WireDeviceIfuse, TheMediaPartitionReadsWritesTruncatesTouchesAndLinks)
{
    const std::string notes = f.device.writeFile("Media/Notes/notes.txt", "written on the device\n");
    const std::string large = patterned(300 * 1024 + 17);
    f.dir.write("host/large.bin", large);
    ASSERT_NO_FATAL_FAILURE(mount({}));
    if (IsSkipped())
        return;

    // cat, and cp both ways.
    shell("cat '" + inMount("Notes/notes.txt") + "' > '" + host + "/notes.txt'");
    EXPECT_EQ(testsupport::TempDir::read(host + "/notes.txt"), "written on the device\n");
    shell("cp '" + host + "/large.bin' '" + inMount("Notes/large.bin") + "'");
    EXPECT_EQ(testsupport::TempDir::read(f.device.path("Media/Notes/large.bin")), large);
    shell("cp '" + inMount("Notes/large.bin") + "' '" + host + "/back.bin'");
    EXPECT_EQ(testsupport::TempDir::read(host + "/back.bin"), large);

    // An existing file rewritten in the middle keeps the rest.
    shell("printf XYZ | dd of='" + inMount("Notes/notes.txt") + "' bs=1 seek=8 conv=notrunc status=none");
    EXPECT_EQ(testsupport::TempDir::read(notes), "written XYZthe device\n");

    shell("truncate -s 7 '" + inMount("Notes/notes.txt") + "'");
    EXPECT_EQ(testsupport::TempDir::read(notes), "written");
    shell("truncate -s 100000 '" + inMount("Notes/large.bin") + "'");
    EXPECT_EQ(testsupport::TempDir::read(f.device.path("Media/Notes/large.bin")), large.substr(0, 100000));

    shell("touch -d '2011-03-04 05:06:07 UTC' '" + inMount("Notes/notes.txt") + "'");
    struct stat info {};
    ASSERT_EQ(::stat(notes.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1299215167);
    // A file that is not there yet is made by touch.
    shell("touch '" + inMount("Notes/new.txt") + "'");
    EXPECT_TRUE(fs::is_regular_file(f.device.path("Media/Notes/new.txt")));

    shell("ln -s notes.txt '" + inMount("Notes/link.txt") + "'");
    EXPECT_EQ(fs::read_symlink(f.device.path("Media/Notes/link.txt")), "notes.txt");
    shell("test \"$(readlink '" + inMount("Notes/link.txt") + "')\" = notes.txt");
    shell("cat '" + inMount("Notes/link.txt") + "' > '" + host + "/through-link.txt'");
    EXPECT_EQ(testsupport::TempDir::read(host + "/through-link.txt"), "written");

    shell("mv '" + inMount("Notes/new.txt") + "' '" + inMount("Notes/renamed.txt") + "' && rm '" +
          inMount("Notes/renamed.txt") + "'");
    EXPECT_FALSE(fs::exists(f.device.path("Media/Notes/renamed.txt")));
}

TEST_F(WireDeviceIfuse, AnAppsDocumentsOrItsWholeContainer)
{
    const std::string app = "com.example.reader";
    f.device.addUserApp(app, "Reader", "1.0");
    f.device.writeFile("Apps/" + app + "/Documents/book.txt", "chapter one");
    f.device.writeFile("Apps/" + app + "/Library/Preferences/reader.plist", "settings");

    ASSERT_NO_FATAL_FAILURE(mount({"--documents", app}));
    if (IsSkipped())
        return;
    // ifuse shows the Documents folder the service serves as the mount itself.
    shell("test \"$(ls '" + mountPoint + "')\" = book.txt");
    shell("cat '" + inMount("book.txt") + "' > '" + host + "-book.txt'");
    EXPECT_EQ(testsupport::TempDir::read(host + "-book.txt"), "chapter one");
    shell("echo notes > '" + inMount("notes.txt") + "'");
    EXPECT_EQ(testsupport::TempDir::read(f.device.path("Apps/" + app + "/Documents/notes.txt")), "notes\n");
    ASSERT_TRUE(runTool({"fusermount", "-u", mountPoint}).succeeded());

    ASSERT_NO_FATAL_FAILURE(mount({"--container", app}));
    shell("cat '" + inMount("Library/Preferences/reader.plist") + "' > '" + host + "-prefs'");
    EXPECT_EQ(testsupport::TempDir::read(host + "-prefs"), "settings");
}

} // namespace
