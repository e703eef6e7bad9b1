// The demo device as the program meets it: built from its sources, connected
// through the device session, backed up by the real backup tool and read by
// the personal-data reader.
#include "app/DemoDeviceBuilder.h"
#include "device/iOSDevice.h"
#include "personaldata/iOSDBParser.h"

#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"
#include "support/ManualDispatcher.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(DemoDeviceEndToEnd, EveryKindOfPersonalDataReadsBackThroughTheSession)
{
    // Holds the devices, the cache and the working files. It is declared first, so the folder is
    // removed after the objects that use it are gone.
    testsupport::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    ::setenv("QUENBAR_SIMULATED_DEVICES", dir.file("devices").c_str(), 1);
    const std::string udid = DemoDeviceBuilder().build(dir.file("devices"));
    ASSERT_FALSE(udid.empty());

    testsupport::ManualDispatcher dispatcher;
    auto manager = std::make_shared<platform::mobiledevice::SimulatedDeviceManager>(dir.file("devices"), dispatcher);
    std::filesystem::create_directories(dir.file("cache"));
    iOSDevice session(
        manager, dir.file("cache"), dir.file("tmp"), [](iOSDeviceEvent, const std::string&) {}, "en_US");
    session.setBackupToolSettings({QUENBAR_BACKUP_TOOL, testsupport::kHangBound, std::chrono::seconds(2)});
    session.registerForCallbacks();
    // The device's arrival waits in the dispatcher until this call, and registration has to come
    // first for the session to hear of it.
    dispatcher.runPending();
    ASSERT_TRUE(session.isConnected());
    EXPECT_EQ(session.getModelName(), "iPhone 4S");
    EXPECT_EQ(session.getProductVersion(), "6.1.3");

    std::filesystem::create_directories(dir.file("work"));
    // The reader keeps to the session it is given by pointer, so the session is declared earlier
    // and destroyed later. Messages from the reads below are taken from the session, not from the
    // reader.
    iOSDBParser reader(&session, dir.file("work"), std::nullopt);
    ASSERT_TRUE(reader.getMessages(true)) << session.getLatestErrorMessage();
    EXPECT_FALSE(reader.messages().empty());
    ASSERT_TRUE(reader.getContacts(false)) << session.getLatestErrorMessage();
    EXPECT_FALSE(reader.contacts().empty());
    ASSERT_TRUE(reader.getCalls(false)) << session.getLatestErrorMessage();
    EXPECT_FALSE(reader.calls().empty());
    ASSERT_TRUE(reader.getNotes(false)) << session.getLatestErrorMessage();
    EXPECT_FALSE(reader.notes().empty());
    ASSERT_TRUE(reader.getVoiceMails(false)) << session.getLatestErrorMessage();
    // This must stop the test when it fails, because front() is called on the list further down
    // and is undefined on an empty one. The same holds for the voice memos.
    ASSERT_FALSE(reader.voiceMails().empty());
    ASSERT_TRUE(reader.getVoiceMemos()) << session.getLatestErrorMessage();
    ASSERT_FALSE(reader.voiceMemos().empty());
    // Checked after the reads, by which time the session must report a finished backup.
    EXPECT_TRUE(session.isBackupDone());

    // The audio of a voicemail comes out of the backup, that of a voice memo
    // off the media partition; each arrives as the device holds it.
    const std::string device = dir.file("devices/" + udid);
    const iOSVoiceMail& voiceMail = *reader.voiceMails().front();
    const auto voiceMailAudio = reader.getVoiceMailFile(voiceMail);
    ASSERT_TRUE(voiceMailAudio) << session.getLatestErrorMessage();
    const std::string voiceMailBytes = testsupport::TempDir::read(*voiceMailAudio);
    EXPECT_EQ(voiceMailBytes.substr(0, 6), "#!AMR\n");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole recordings. The
    // identifier of the voicemail is also the name of its file on the device.
    EXPECT_TRUE(voiceMailBytes == testsupport::TempDir::read(device + "/BackupSource/HomeDomain/Library/Voicemail/" +
                                                             std::to_string(voiceMail.id) + ".amr"));

    const iOSVoiceMemo& memo = *reader.voiceMemos().front();
    const auto memoAudio = reader.getVoiceMemoFile(memo);
    ASSERT_TRUE(memoAudio) << session.getLatestErrorMessage();
    const std::string memoBytes = testsupport::TempDir::read(*memoAudio);
    // substr throws when its start lies past the end, so the size is checked before bytes 4 to 10
    // are taken.
    ASSERT_GT(memoBytes.size(), 11u);
    // An MPEG-4 file begins with a four-byte box size, followed by the box type "ftyp" and the
    // brand, here "M4A".
    EXPECT_EQ(memoBytes.substr(4, 7), "ftypM4A");
    EXPECT_TRUE(memoBytes == testsupport::TempDir::read(device + "/Media/Recordings/" + memo.fileName));

    ::unsetenv("QUENBAR_SIMULATED_DEVICES");
    ::unsetenv("XDG_DATA_HOME");
}
