/*
 * Checks what happens to the product folder on a device at connection: it is created with its
 * guide, moved from its old place in DCIM, or handed over to the Nodalix app. The hand-over asks
 * first, moves the folder to /Quenbar, copies it to a work folder on the computer and from there
 * into the app's Documents, and empties the device folder last. The failure tests break this chain
 * at different points and check that the device still holds the files. Answers have to be queued
 * and faults set before the migration runs, since it starts with the connection.
 */
#include "ModelFixture.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "device/PathFunctions.h"
#include "platform/PlistVariant.h"

#include <gtest/gtest.h>

#include <atomic>

using modeltest::ModelFixture;
using testsupport::TempDir;
using Calls = std::vector<std::string>;

namespace {

// The alert texts are compared whole, so a change of wording in the model has to be made here too.
const QString kQuestion = "In order to complete installation, Quenbar will now reorganize Nodalix folders.\nThis can "
                          "take few minutes. Click OK to proceed.";
const QString kEnjoy =
    "Enjoy Nodalix's File Sharing: copy now files and folders to Nodalix's place on the left browser pane.";
// Built from the shorter text, which is shown alone when the folder has moved but no files went to
// the app.
const QString kMoved = "Your files have been moved from Quenbar folder to Nodalix folder on the left pane.\n" + kEnjoy;
const QString kCannotCopyHere = "Migration problem: Quenbar cannot copy /Quenbar to your hard drive. Maybe there is "
                                "not enough free space. Please clean up your hard drive and try again.";
const char* const kPro = "com.Sorvide.NodalixPro";
// Spells out the same identifier as kPro, as does the Documents path. The three have to change
// together, or the preferences and files would belong to an app that is not installed.
const std::string kProPreferences = "Apps/com.Sorvide.NodalixPro/Library/Preferences/com.Sorvide.NodalixPro.plist";
const std::string kProDocuments = "Apps/com.Sorvide.NodalixPro/Documents";

// An old product folder, and Nodalix Pro with the USB folder switched as given.
void oldLayoutWithNodalixPro(ModelFixture& f, bool usbEnabled)
{
    // The files lie in the old place, under DCIM. The photo has 5000 bytes so that a fault at
    // offset 10 strikes in the middle of a file, with part of it already copied.
    f.device.writeFile("Media/DCIM/Quenbar/notes.txt", "my notes");
    f.device.writeFile("Media/DCIM/Quenbar/Trip/photo.jpg", std::string(5000, 'p'));
    f.device.addUserApp(kPro, "Nodalix Pro", "2.0");
    // Theme has nothing to do with the migration. It is there to show that changing the other keys
    // leaves the rest of the preferences as they were.
    f.device.writeFile(kProPreferences, std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                    "<key>USBEnabled</key><") +
                                            (usbEnabled ? "true" : "false") +
                                            "/><key>Theme</key><string>dark</string></dict></plist>");
}

QVariantMap preferences(ModelFixture& f)
{
    // Reads the file again at each call, so the result is what the device holds now and not what
    // the model last wrote.
    const std::string path = f.device.path(kProPreferences);
    const platform::PlistPtr root = SRVD::readPropertyListFromFile(path.c_str(), nullptr);
    return platform::plistToVariant(root.get()).toMap();
}

std::vector<std::string> tree(const std::string& folder)
{
    // A folder that does not exist gives an empty list, the same as an empty one. Tests that must
    // tell the two apart ask for existence separately.
    std::vector<std::string> items;
    if (!std::filesystem::exists(folder))
        return items;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        items.push_back(std::filesystem::relative(entry.path(), folder).string());
    // Directory iteration has no fixed order. Sorting makes the lists comparable, and
    // std::includes in the failure tests requires it.
    std::sort(items.begin(), items.end());
    return items;
}

// Has to stay in the order that tree gives. Strings compare by character code, so capitals come
// first and "Trip" stands before "notes.txt".
const std::vector<std::string> kOldFiles = {"Trip", "Trip/photo.jpg", "notes.txt"};

bool noWorkFolderLeft(ModelFixture& f)
{
    // The full name of a work folder is not known here, so any entry whose name starts with
    // "migration-" counts as left over.
    for (const auto& entry : std::filesystem::directory_iterator(f.settings.temporaryFolder))
        if (entry.path().filename().string().rfind("migration-", 0) == 0)
            return false;
    return true;
}

} // namespace

TEST(DeviceModelProductFolder, ConnectionMakesTheFolderWithItsGuideOnce)
{
    ModelFixture f;
    f.start();
    EXPECT_EQ(TempDir::read(f.onMedia("Quenbar/Start Here/Getting Started.pdf")), "%PDF-1.4 guide");
    EXPECT_TRUE(f.defaults.boolForKey("quenbarFolderCreated"));

    // A "Start Here" the user emptied stays empty.
    std::filesystem::remove(f.onMedia("Quenbar/Start Here/Getting Started.pdf"));
    // The folder "Start Here" itself still exists, and that is what keeps the guide from being
    // written again.
    f.model->createQuenbarFolder();
    EXPECT_TRUE(tree(f.onMedia("Quenbar/Start Here")).empty());
}

TEST(DeviceModelProductFolder, AnOldFolderMovesIntoPlaceWithoutAQuestion)
{
    ModelFixture f;
    f.device.writeFile("Media/DCIM/Quenbar/notes.txt", "my notes");
    f.device.writeFile("Media/DCIM/Quenbar/Trip/photo.jpg", "p");
    f.start();
    // The old folder alone raises no question. It takes the app on the device as well, and none is
    // installed here.
    EXPECT_TRUE(f.presenter.shown.empty());
    EXPECT_FALSE(f.exists(f.onMedia("DCIM/Quenbar")));
    EXPECT_EQ(TempDir::read(f.onMedia("Quenbar/notes.txt")), "my notes");
    EXPECT_TRUE(f.log.contains("leftPane.installiOSDataSource"));
}

TEST(DeviceModelProductFolder, BothFoldersPresentNothingMovesNothingIsAsked)
{
    ModelFixture f;
    // The same device would be asked about if /Quenbar did not exist. The file added next makes
    // that folder exist, and this alone calls the migration off.
    oldLayoutWithNodalixPro(f, true);
    f.device.writeFile("Media/Quenbar/mine.txt", "mine");
    f.start();
    EXPECT_TRUE(f.presenter.shown.empty());
    EXPECT_EQ(tree(f.onMedia("DCIM/Quenbar")), kOldFiles);
    EXPECT_EQ(TempDir::read(f.onMedia("Quenbar/mine.txt")), "mine");
}

TEST(DeviceModelProductFolder, MigrationHandsTheFilesToTheAppAfterVerifyingThem)
{
    ModelFixture f;
    oldLayoutWithNodalixPro(f, true);
    // The user's own folder of that name is no working folder of ours.
    f.dir.write("Documents/Quenbar/mine.txt", "mine");
    // Queued before the start, because the question comes up while the connection is being set up.
    f.answer(0); // OK
    f.start();
    ASSERT_GE(f.presenter.shown.size(), 1u);
    EXPECT_EQ(f.presenter.shown[0].messageText, kQuestion);
    EXPECT_EQ(f.presenter.shown[0].buttons, (QStringList{"OK", "Cancel"}));
    // The set-up waited for the migration: its later steps ran once, after it.
    EXPECT_EQ(f.log.startingWith("viewers.attachDataSources").size(), 1u);

    // The folder's files end in the app's "Documents".
    EXPECT_EQ(tree(f.device.path(kProDocuments)), kOldFiles);
    EXPECT_EQ(TempDir::read(f.device.path(kProDocuments + "/notes.txt")), "my notes");
    EXPECT_FALSE(f.exists(f.onMedia("DCIM/Quenbar")));
    // Emptied, then given its guide again by the resumed set-up.
    EXPECT_EQ(tree(f.onMedia("Quenbar")), (std::vector<std::string>{"Start Here", "Start Here/Getting Started.pdf"}));
    // Compares the whole map: the USB folder is switched off, the shared FTP folder is switched
    // on, and Theme is untouched.
    EXPECT_EQ(preferences(f), (QVariantMap{{"USBEnabled", false}, {"sameFolderForFTP", true}, {"Theme", "dark"}}));

    // One question and one closing message. A second message would mean that some step was
    // reported twice.
    ASSERT_EQ(f.presenter.shown.size(), 2u);
    EXPECT_EQ(f.presenter.shown[1].messageText, kMoved);
    EXPECT_EQ(f.presenter.shown[1].style, platform::AlertRequest::Style::Informational);
    EXPECT_TRUE(f.log.contains("leftPane.installiOSDataSource"));
    EXPECT_TRUE(noWorkFolderLeft(f));
    EXPECT_EQ(TempDir::read(f.dir.file("Documents/Quenbar/mine.txt")), "mine");
}

TEST(DeviceModelProductFolder, WithTheAppsUSBFolderOffOnlyTheFolderMoves)
{
    ModelFixture f;
    oldLayoutWithNodalixPro(f, false);
    f.answer(0);
    f.start();
    f.finishWorkers();
    EXPECT_EQ(f.alertTitles(), (std::vector<std::string>{kQuestion.toStdString(), kEnjoy.toStdString()}));
    EXPECT_EQ(TempDir::read(f.onMedia("Quenbar/notes.txt")), "my notes");
    EXPECT_TRUE(tree(f.device.path(kProDocuments)).empty());
    // It was false from the beginning, so this value alone proves little. The absence of
    // sameFolderForFTP below shows that the preferences were not changed.
    EXPECT_EQ(preferences(f).value("USBEnabled"), false);
    EXPECT_FALSE(preferences(f).contains("sameFolderForFTP"));
    EXPECT_TRUE(f.log.contains("leftPane.installiOSDataSource"));
}

TEST(DeviceModelProductFolder, CancellingTheQuestionFinishesTheConnectionAndAsksAgainNextTime)
{
    ModelFixture f;
    oldLayoutWithNodalixPro(f, true);
    f.answer(1); // Cancel
    f.start();
    EXPECT_EQ(f.presenter.shown.size(), 1u);
    EXPECT_TRUE(f.log.contains("leftPane.installiOSDataSource"));
    EXPECT_EQ(tree(f.onMedia("DCIM/Quenbar")), kOldFiles);
    // Cancel must not leave a new /Quenbar behind. With both folders present the model asks
    // nothing, so the old files would stay in DCIM without another question.
    EXPECT_FALSE(f.exists(f.onMedia("Quenbar")));
    EXPECT_EQ(f.workers.running(), 0);

    f.unplug();
    // Each answer serves one alert, so the second connection needs its own. The same question
    // twice shows that a Cancel is not remembered.
    f.answer(1);
    f.manager->plugIn(f.device.udid());
    f.finishWorkers();
    EXPECT_EQ(f.alertTitles(), (std::vector<std::string>{kQuestion.toStdString(), kQuestion.toStdString()}));
}

TEST(DeviceModelProductFolder, AfterADeclinedMigrationTheUSBKeyAsksAgainRatherThanLeaveTheOldFolderBehind)
{
    ModelFixture f;
    oldLayoutWithNodalixPro(f, true);
    f.answer(1); // Cancel at the connection
    f.start();
    f.answer(1); // and again at the USB Key
    f.log.take();
    // This row normally creates the folder when there is none. Doing so here would put an empty
    // /Quenbar beside the old one and end the chance to migrate, so the row asks again and is
    // refused.
    f.select("", "USB Key");
    EXPECT_EQ(f.alertTitles(), (std::vector<std::string>{kQuestion.toStdString(), kQuestion.toStdString()}));
    EXPECT_FALSE(f.exists(f.onMedia("Quenbar")));
    EXPECT_TRUE(f.exists(f.onMedia("DCIM/Quenbar/notes.txt")));
    EXPECT_TRUE(f.log.contains("leftPane.cancelLeftPaneSelection"));
    EXPECT_NE(f.model->rootPartition(), QBPartitionQuenbarFolder);
}

TEST(DeviceModelProductFolder, AFailedOrStoppedCopyNeverEmptiesTheDeviceFolder)
{
    // The points where the copy is broken: reading the device into the work folder, writing from
    // there into the app, and a stop by the user during the first of these.
    enum class Trouble { ReadHere, WriteIntoTheApp, Stop };
    for (const Trouble trouble : {Trouble::ReadHere, Trouble::WriteIntoTheApp, Trouble::Stop}) {
        SCOPED_TRACE(int(trouble));
        ModelFixture f;
        oldLayoutWithNodalixPro(f, true);
        f.answer(0);
        // Creates the fixture without going through the connection, which leaves time to set the
        // trouble. The migration begins when the pending work is run after the switch.
        f.create();
        switch (trouble) {
        case Trouble::ReadHere:
            f.device.writeFaults([] {
                platform::mobiledevice::SimulatedFaultSettings s;
                // The path is already the new one, because the folder leaves DCIM before the
                // copying starts. A fault on the old path would not be met.
                s.readError = platform::mobiledevice::SimulatedFaultSettings::OffsetFault{"/Quenbar/Trip/photo.jpg",
                                                                                          10};
                return s;
            }());
            break;
        case Trouble::WriteIntoTheApp:
            f.device.writeFaults([] {
                platform::mobiledevice::SimulatedFaultSettings s;
                // Aimed at the name partialDevicePath gives for the photo and not at the photo's
                // final name, since the bytes go to the partial file first.
                s.writeError = platform::mobiledevice::SimulatedFaultSettings::OffsetFault{
                    partialDevicePath("/Documents/Trip/photo.jpg", "*"), 10};
                return s;
            }());
            break;
        case Trouble::Stop:
            // The user stops the copy to the computer once its first file is there.
            f.dispatcher.onWorkerPost = [&] {
                // The work folder's name is not known in advance, so each folder in the temporary
                // place is searched. Folders such as Trip do not count: the stop waits for a
                // regular file.
                for (const auto& work : std::filesystem::directory_iterator(f.settings.temporaryFolder))
                    for (const std::string& item : tree(work.path().string() + "/Quenbar"))
                        if (std::filesystem::is_regular_file(work.path().string() + "/Quenbar/" + item))
                            f.model->stopCopying();
            };
            break;
        }
        f.dispatcher.runPending();
        f.finishWorkers();
        // Removes the hook before the checks, so that later posts from workers do not run it
        // again.
        f.dispatcher.onWorkerPost = nullptr;

        const std::vector<std::string> left = tree(f.onMedia("Quenbar"));
        // A subset test and not equality, because the resumed set-up may have added its guide to
        // the folder.
        EXPECT_TRUE(std::includes(left.begin(), left.end(), kOldFiles.begin(), kOldFiles.end()));
        // The names alone would not reveal a photo cut short, so its 5000 bytes are compared too.
        EXPECT_EQ(TempDir::read(f.onMedia("Quenbar/Trip/photo.jpg")), std::string(5000, 'p'));
        ASSERT_EQ(f.presenter.shown.size(), 2u);
        EXPECT_TRUE(f.presenter.shown[1].messageText.startsWith("Migration problem: "));
        // A stop is reported like a failed read, since both end the copy to the computer. Just the
        // failed write names Nodalix.
        EXPECT_EQ(f.presenter.shown[1].messageText,
                  trouble == Trouble::WriteIntoTheApp
                      ? "Migration problem: Quenbar cannot copy Quenbar folder to Nodalix."
                      : kCannotCopyHere);
        EXPECT_TRUE(noWorkFolderLeft(f));
        EXPECT_TRUE(f.log.contains("leftPane.installiOSDataSource"));
    }
}

TEST(DeviceModelProductFolder, TheAppsOwnItemsAreNeverReplacedAndWhatStaysIsNamed)
{
    ModelFixture f;
    oldLayoutWithNodalixPro(f, true);
    // Same name as a file of the old folder but other content, so a replacement in either
    // direction would show in the text.
    f.device.writeFile(kProDocuments + "/notes.txt", "the app's notes");
    f.answer(0);
    f.start();
    f.finishWorkers();
    EXPECT_EQ(TempDir::read(f.device.path(kProDocuments + "/notes.txt")), "the app's notes");
    EXPECT_EQ(TempDir::read(f.device.path(kProDocuments + "/Trip/photo.jpg")), std::string(5000, 'p'));
    // What could not be handed over stays in the device folder; what was handed over leaves it.
    EXPECT_EQ(tree(f.onMedia("Quenbar")),
              (std::vector<std::string>{"Start Here", "Start Here/Getting Started.pdf", "notes.txt"}));
    // Trip had no counterpart in the app and was handed over, while notes.txt clashed and stayed.
    // Emptying the folder therefore has to go item by item.
    EXPECT_EQ(TempDir::read(f.onMedia("Quenbar/notes.txt")), "my notes");
    EXPECT_EQ(f.alertTitles().back(), (kMoved + "\nNodalix folder already has items named notes.txt: these stay in "
                                                "Quenbar folder.")
                                          .toStdString());
}

TEST(DeviceModelProductFolder, ADeviceFolderThatCannotBeEmptiedIsReportedNotCelebrated)
{
    ModelFixture f;
    oldLayoutWithNodalixPro(f, true);
    f.answer(0);
    f.create();
    // Once the files are on their way into the app, the device refuses the media
    // partition, until the outcome is shown.
    std::atomic<bool> refused{false};
    f.dispatcher.onWorkerPost = [&] {
        if (f.exists(f.device.path(kProDocuments + "/Trip")) && !refused.exchange(true))
            f.simulated()->faults().update([](auto& s) { s.failServices = {"com.apple.afc"}; });
    };
    // Also runs for the opening question, where there is no fault yet to clear. At the closing
    // message it makes the media partition reachable again, so the rest of the set-up can go on.
    f.presenter.onAlert = [&](const platform::AlertRequest&) {
        f.simulated()->faults().update([](auto& s) { s.failServices.clear(); });
    };
    f.dispatcher.runPending();
    f.finishWorkers();
    f.dispatcher.onWorkerPost = nullptr;

    ASSERT_EQ(f.presenter.shown.size(), 2u);
    EXPECT_EQ(f.presenter.shown[1].messageText, "Migration problem: Quenbar cannot empty /Quenbar after copying its "
                                                "files to Nodalix. The files are in both folders now.");
    // The files did reach the app, and the device folder still has them too. That is the state the
    // message describes, and nothing was lost.
    EXPECT_EQ(tree(f.device.path(kProDocuments)), kOldFiles);
    const std::vector<std::string> left = tree(f.onMedia("Quenbar"));
    EXPECT_TRUE(std::includes(left.begin(), left.end(), kOldFiles.begin(), kOldFiles.end()));
}

TEST(DeviceModelProductFolder, TheEditionsOfTheLastDeviceAreForgottenAtDisconnection)
{
    ModelFixture f;
    f.device.addUserApp(kPro, "Nodalix Pro", "2.0");
    f.start();
    // The Pro edition is enough for this to be true. It has to be true now for the false at the
    // end to mean anything.
    EXPECT_TRUE(f.model->nodalixExists());
    f.unplug();
    f.manager->unplug(f.device.udid());

    // Another device, without the app but with the old layout: no question, the folder just moves.
    testsupport::SimulatedDeviceFixture other(f.dir.file("devices"), "ffffffffffffffffffffffffffffffffffffffff");
    other.writeFile("Media/DCIM/Quenbar/notes.txt", "theirs");
    f.manager->plugIn(other.udid());
    f.finishWorkers();
    // An edition remembered from the first device would combine with this old folder to raise the
    // migration question, although the second device has no app to receive the files.
    EXPECT_TRUE(f.presenter.shown.empty());
    EXPECT_EQ(TempDir::read(other.path("Media/Quenbar/notes.txt")), "theirs");
    EXPECT_FALSE(f.model->nodalixExists());
}
