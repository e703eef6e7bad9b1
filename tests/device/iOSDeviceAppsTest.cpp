/*
 * Lists a device's apps through a session and checks which are returned, what lands in the cache
 * folder on the host, and what error stays behind when a step fails. Three tests describe the apps
 * on the fixture's device before starting the session, then look at the returned list and the
 * cache files. The cache outlives a listing, so the order of calls matters: a later listing is
 * judged against what an earlier one stored. The last test uses a fake device with icon replies
 * set by hand and calls the icon fetch directly.
 */
#include "FakeDevice.h"
#include "FakeMediaAfc.h"
#include "SessionFixture.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "platform/PlistVariant.h"
#include "platform/mobiledevice/simulated/SimulatedFaultSettings.h"

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {
// Joins identifier and name so that one comparison covers both. The session's order is kept, so a
// caller expecting several apps sorts first.
std::vector<std::string> names(const std::vector<iOSDevice::InstalledApp>& apps)
{
    std::vector<std::string> out;
    for (const auto& app : apps)
        out.push_back(app.bundleIdentifier + "=" + app.name);
    return out;
}

// Parses the file anew on each call, so a result taken earlier stays a snapshot to compare a later
// state with.
QVariantMap cache(SessionFixture& f)
{
    const std::string path = f.dir.file("cache/apps_cache.plist");
    const platform::PlistPtr root = SRVD::readPropertyListFromFile(path.c_str(), nullptr);
    return platform::plistToVariant(root.get()).toMap();
}

// The device's icon changes; the cache shows whether it was fetched again.
void repaint(SessionFixture& f, const std::string& id, const std::string& png)
{
    f.device.writeFile("Icons/" + id + ".png", png);
}
std::string cachedIcon(SessionFixture& f, const std::string& id)
{
    return TempDir::read(f.dir.file("cache/" + id + ".png"));
}
} // namespace

// With false, the listing takes apps that share files, whatever their type; with true, it takes
// user apps, sharing or not. An app without a name is in neither.
TEST(iOSDeviceApps, ListingFiltersNamesAndFlags)
{
    SessionFixture f;
    f.device.addUserApp("com.example.notes", "Pocket Notes", "1.0");
    f.device.setApp("com.example.plain", {{"CFBundleName", "Plain"},
                                          {"ApplicationType", "User"},
                                          {"UIFileSharingEnabled", true},
                                          {"CFBundleVersion", "2"}});
    f.device.setApp("com.example.nameless", {{"ApplicationType", "User"}, {"UIFileSharingEnabled", true}});
    // No UIFileSharingEnabled here, so this app appears in the second listing alone; the system
    // app below is the reverse case.
    f.device.setApp("com.example.private", {{"CFBundleName", "Private"}, {"ApplicationType", "User"}});
    f.device.setApp("com.example.system",
                    {{"CFBundleName", "Settings"}, {"ApplicationType", "System"}, {"UIFileSharingEnabled", true}});
    f.device.addUserApp("com.Sorvide.NodalixPro", "Nodalix Pro", "3.0");
    f.start();

    std::vector<iOSDevice::InstalledApp> apps;
    ASSERT_TRUE(f.session->getApplications(false, apps));
    auto listed = names(apps);
    // Byte order puts capitals before small letters, so com.Sorvide comes ahead of com.example in
    // the expected lists.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"com.Sorvide.NodalixPro=Nodalix Pro", "com.example.notes=Pocket Notes",
                                                "com.example.plain=Plain", "com.example.system=Settings"}));
    EXPECT_FALSE(cache(f).contains("com.example.nameless"));
    // The whole entry is compared: CFBundleName and CFBundleVersion are stored under shorter keys,
    // and a further key would fail the test.
    EXPECT_EQ(cache(f).value("com.example.plain").toMap(),
              (QVariantMap{{"BundleName", "Plain"}, {"BundleVersion", "2"}}));

    // The same vector is passed again, so entries kept from the first call, such as Settings,
    // would show up as a mismatch.
    ASSERT_TRUE(f.session->getApplications(true, apps)); // every user app, sharing or not
    listed = names(apps);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"com.Sorvide.NodalixPro=Nodalix Pro", "com.example.notes=Pocket Notes",
                                                "com.example.plain=Plain", "com.example.private=Private"}));
}

TEST(iOSDeviceApps, IconsAreFetchedOnlyWhenNewChangedOrMissing)
{
    SessionFixture f;
    f.device.addUserApp("com.example.a", "A", "1.0");
    f.device.addUserApp("com.example.b", "B", "1.0");
    repaint(f, "com.example.a", "icon-a-1");
    repaint(f, "com.example.b", "icon-b-1");
    f.start();
    std::vector<iOSDevice::InstalledApp> apps;
    ASSERT_TRUE(f.session->getApplications(false, apps));
    EXPECT_EQ(cachedIcon(f, "com.example.a"), "icon-a-1");
    EXPECT_EQ(cachedIcon(f, "com.example.b"), "icon-b-1");

    // Both icons change while both versions stay 1.0, so a cached icon-a-1 afterwards proves that
    // the device was not asked again.
    repaint(f, "com.example.a", "icon-a-2");
    repaint(f, "com.example.b", "icon-b-2");
    ASSERT_TRUE(f.session->getApplications(false, apps));
    EXPECT_EQ(cachedIcon(f, "com.example.a"), "icon-a-1"); // unchanged apps: no fetch

    // Each app now has one reason of its own for a fetch: a moves from the cached 1.0 to 1.1 with
    // its file in place, while b keeps 1.0 and loses its file.
    f.device.addUserApp("com.example.a", "A", "1.1");
    std::filesystem::remove(f.dir.file("cache/com.example.b.png"));
    ASSERT_TRUE(f.session->getApplications(false, apps));
    EXPECT_EQ(cachedIcon(f, "com.example.a"), "icon-a-2"); // new version
    EXPECT_EQ(cachedIcon(f, "com.example.b"), "icon-b-2"); // icon file gone
}

TEST(iOSDeviceApps, FailuresAndUnsafeIdentifiers)
{
    SessionFixture f;
    f.device.addUserApp("com.example.a", "A", "1.0");
    // Named, a user app and sharing files, this one meets the listing's other conditions, so only
    // its identifier can keep it out of the result.
    f.device.setApp("..", {{"CFBundleName", "Escape"}, {"ApplicationType", "User"}, {"UIFileSharingEnabled", true}});
    f.start();
    f.simulated()->faults().update([](auto& s) { s.failIcons = true; });
    std::vector<iOSDevice::InstalledApp> apps;
    ASSERT_TRUE(f.session->getApplications(false, apps)); // an icon failure drops no app
    EXPECT_EQ(names(apps), (std::vector<std::string>{"com.example.a=A"}));
    // The listing returned true and still left code 7 from the icon, so a nonzero code alone does
    // not mean that the listing failed.
    EXPECT_EQ(f.session->getLatestErrorCode(), 7);
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("Escape.png")));

    f.simulated()->faults().update([](auto& s) { s.failAppLookup = true; });
    // Taken before the failing call: a lookup that fails must leave the cache file's content as it
    // was, not empty it.
    const QVariantMap before = cache(f);
    EXPECT_FALSE(f.session->getApplications(false, apps));
    EXPECT_EQ(f.session->getLatestErrorCode(), 6);
    EXPECT_EQ(f.session->getLatestErrorMessage(), "Error retrieving applications list.");
    EXPECT_EQ(cache(f), before);
}

TEST(iOSDeviceApps, AnIconFailureSaysWhichStepFailed)
{
    using platform::mobiledevice::IconOutcome;
    // The error text also decides the other expectations: empty means a true result, code 0 and a
    // file on disk; otherwise false, code 7 and no file.
    struct Case {
        IconOutcome outcome;
        std::string png;
        std::string error; // "" when the icon is written
    };
    // Delivered appears twice because a reply without bytes still counts as a failure. The
    // successful case stands last, since the checks after the loop need its icon file and its
    // reply.
    const Case cases[] = {
        {IconOutcome::ConnectFailed, "",
         "getApplicationIcon: Connection failed. Error connecting to Springboard service."},
        {IconOutcome::SendFailed, "", "getApplicationIcon: Error sending message to Springboard service."},
        {IconOutcome::ReceiveFailed, "", "getApplicationIcon: Error receiving message from Springboard service."},
        {IconOutcome::NoReply, "", "getApplicationIcon: Error reading message from Springboard service."},
        {IconOutcome::NoPngData, "", "getApplicationIcon: Error retrieving CFData."},
        {IconOutcome::Delivered, "", "getApplicationIcon: Error retrieving buffer."},
        {IconOutcome::Delivered, "\x89PNG icon", ""},
    };
    TempDir dir;
    const auto device = std::make_shared<FakeDevice>(
        std::make_shared<FakeMediaAfc>(std::make_shared<FakeMediaAfc::State>()));
    const auto session = sessionWith(device, dir.path());
    const std::string icon = dir.file("com.example.a.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::filesystem::remove(icon);
        // The success case expects code 0 and no message, which would fail if the 7 and the text
        // of the case before it were still there.
        session->setLatestErrorCode(0);
        session->setLatestErrorMessage("");
        device->iconReply = {c.outcome, c.png};
        EXPECT_EQ(session->getApplicationIcon(icon, "com.example.a"), c.error.empty());
        EXPECT_EQ(session->getLatestErrorMessage(), c.error);
        EXPECT_EQ(session->getLatestErrorCode(), c.error.empty() ? 0 : 7);
        EXPECT_EQ(std::filesystem::exists(icon), c.error.empty());
    }
    EXPECT_EQ(TempDir::read(icon), "\x89PNG icon");

    // The device still answers with the last case's good icon, so the missing folder is what makes
    // this call fail, at the write.
    EXPECT_FALSE(session->getApplicationIcon(dir.file("gone/com.example.a.png"), "com.example.a"));
    EXPECT_EQ(session->getLatestErrorMessage(), "getApplicationIcon: Error writing buffer to file.");
}
