#include "DemoDeviceBuilder.h"

#include "DemoArtwork.h"
#include "DemoMediaLibrary.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Plist.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kMaxSourceSize = 64 * 1024 * 1024;
constexpr int kIconSize = 114;
constexpr int kJpegQuality = 88;

bool setModificationTime(const fs::path& path, std::int64_t seconds)
{
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
} // namespace

DemoDeviceBuilder::DemoDeviceBuilder(std::string sourcesFolder) : m_sources(std::move(sourcesFolder)) {}

DemoDeviceBuilder::DemoDeviceBuilder() : DemoDeviceBuilder(platform::Paths::resource("demo-device")) {}

bool DemoDeviceBuilder::fail(const std::string& text)
{
    m_error = text;
    return false;
}

std::string DemoDeviceBuilder::build(const std::string& devicesFolder)
{
    m_error.clear();
    std::string bytes;
    const std::string templatePath = m_sources + "/device.plist";
    if (!platform::readWholeFile(templatePath, bytes, kMaxSourceSize, &m_error))
        return {};
    const platform::PlistPtr plist = platform::parsePlist(bytes);
    const auto udid = platform::plistString(plist_dict_get_item(plist.get(), "Values"), "UniqueDeviceID");
    if (!udid || udid->empty() || udid->find('/') != std::string::npos || udid->front() == '.') {
        fail(templatePath + " has no usable UniqueDeviceID");
        return {};
    }

    // Built beside the old copy and swapped in at the end, so that a failed
    // build leaves the earlier one; the hidden name keeps it from being served.
    std::error_code ec;
    fs::create_directories(devicesFolder, ec);
    std::string staging = devicesFolder + "/." + *udid + ".XXXXXX";
    if (!::mkdtemp(staging.data())) {
        fail("cannot make a folder in " + devicesFolder);
        return {};
    }
    const fs::path device(staging);
    const fs::path target = fs::path(devicesFolder) / *udid;
    fs::permissions(device,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    ec);
    bool built = copyTree(m_sources, device) && addPhotos(device) && addIcons(device) &&
                 DemoMediaLibrary::buildForDevice(device / "Media", m_error) && placeMediaInRoot(device);
    if (built) {
        fs::remove_all(target, ec);
        if (!ec)
            fs::rename(device, target, ec);
        if (ec)
            built = fail("cannot put the demo device in place: " + ec.message());
    }
    if (!built) {
        fs::remove_all(device, ec);
        return {};
    }
    return *udid;
}

bool DemoDeviceBuilder::copyTree(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::directory_iterator entries(from, ec);
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        const fs::directory_entry& entry = *entries;
        const fs::path source = entry.path();
        const fs::path destination = to / source.filename();
        const fs::file_status status = entry.symlink_status(ec);
        if (fs::is_symlink(status)) {
            fs::copy_symlink(source, destination, ec);
        } else if (fs::is_directory(status)) {
            fs::create_directory(destination, ec);
            if (!ec && !copyTree(source, destination))
                return false;
        } else if (source.extension() == ".sql" && !source.stem().empty()) {
            if (!buildDatabase(source, to / source.stem()))
                return false;
        } else {
            fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
        }
        if (ec)
            return fail("cannot copy " + source.string() + ": " + ec.message());
    }
    return ec ? fail("cannot read " + from.string() + ": " + ec.message()) : true;
}

bool DemoDeviceBuilder::buildDatabase(const fs::path& script, const fs::path& database)
{
    std::string sql;
    if (!platform::readWholeFile(script.string(), sql, kMaxSourceSize, &m_error))
        return false;
    std::error_code ec;
    fs::remove(database, ec);
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    const bool ok = opened == SQLITE_OK && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok)
        fail(script.string() + ": " + (message ? message : sqlite3_errmsg(db)));
    sqlite3_free(message);
    if (sqlite3_close(db) != SQLITE_OK && ok)
        return fail("cannot close " + database.string());
    return ok;
}

bool DemoDeviceBuilder::addPhotos(const fs::path& device)
{
    const fs::path roll = device / "Media" / "DCIM" / "100APPLE";
    std::error_code ec;
    fs::create_directories(roll, ec);
    if (ec)
        return fail("cannot make " + roll.string() + ": " + ec.message());
    for (int i = 0; i < DemoArtwork::photoCount(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i + 1);
        const fs::path file = roll / name;
        const DemoArtwork::Photo photo = DemoArtwork::photo(i);
        if (!photo.image.save(QString::fromStdString(file.string()), "JPG", kJpegQuality) ||
            !setModificationTime(file, photo.takenAt))
            return fail("cannot write " + file.string());
    }
    return true;
}

bool DemoDeviceBuilder::addIcons(const fs::path& device)
{
    std::string bytes;
    if (!platform::readWholeFile((device / "device.plist").string(), bytes, kMaxSourceSize, &m_error))
        return false;
    const platform::PlistPtr plist = platform::parsePlist(bytes);
    plist_t apps = plist_dict_get_item(plist.get(), "Applications");
    if (!apps || plist_get_node_type(apps) != PLIST_DICT)
        return true;
    std::error_code ec;
    fs::create_directories(device / "Icons", ec);
    bool ok = true;
    platform::forEachDictItem(apps, [&](const std::string& bundleIdentifier, plist_t) {
        const fs::path file = device / "Icons" / (bundleIdentifier + ".png");
        if (!ok || bundleIdentifier.find('/') != std::string::npos || fs::exists(file, ec))
            return;
        if (!DemoArtwork::icon(bundleIdentifier, kIconSize).save(QString::fromStdString(file.string()), "PNG"))
            ok = fail("cannot write " + file.string());
    });
    return ok;
}

bool DemoDeviceBuilder::placeMediaInRoot(const fs::path& device)
{
    const fs::path home = device / "Root" / "private" / "var" / "mobile";
    std::error_code ec;
    if (!fs::is_directory(home, ec) || fs::exists(home / "Media", ec))
        return true;
    fs::rename(device / "Media", home / "Media", ec);
    if (!ec)
        fs::create_directory_symlink("Root/private/var/mobile/Media", device / "Media", ec);
    return ec ? fail("cannot place the media partition in the root file system: " + ec.message()) : true;
}
