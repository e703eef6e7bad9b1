#pragma once

#include "DateSetup.h"

#include "device/iOSDeviceTypes.h"
#include "personaldata/iOSDBParser.h"
#include "support/FakeDeviceDataAccess.h"
#include "support/FixtureDatabase.h"
#include "support/PersonalDataSchemas.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// Where the databases stand in a backup, "<Domain>/<relative path>".
inline constexpr const char* kCallsPath = "WirelessDomain/Library/CallHistory/call_history.db";
inline constexpr const char* kNotesPath = "HomeDomain/Library/Notes/notes.sqlite";
inline constexpr const char* kVoicemailPath = "HomeDomain/Library/Voicemail/voicemail.db";
inline constexpr const char* kSmsPath = "HomeDomain/Library/SMS/sms.db";
inline constexpr const char* kAddressBookPath = "HomeDomain/Library/AddressBook/AddressBook.sqlitedb";
inline constexpr const char* kAddressBookImagesPath = "HomeDomain/Library/AddressBook/AddressBookImages.sqlitedb";

// What the reader says of a copy of `contents` from the backup that does not read.
inline std::string damagedCopy(const std::string& contents)
{
    return "Quenbar cannot read the " + contents +
           " taken from the device's backup: the copy is damaged or incomplete. Click Refresh to make a new backup and "
           "try again. Details : ";
}

// Seconds from 1970 to 2001, where some device dates start.
constexpr std::int64_t k2001 = 978307200;

// A reader over a fake device session whose backup and media partition are
// folders of one test.
class ReaderTest : public ::testing::Test {
protected:
    ReaderTest() : device(root.file("backup"), root.file("media")), parser(&device, root.file("work"), std::nullopt)
    {
        std::filesystem::create_directories(root.file("work"));
        std::filesystem::create_directories(root.file("media"));
    }
    void SetUp() override { useTimeZone("UTC"); }
    void TearDown() override { EXPECT_EQ(device.openOperations, 0) << "every begun operation is ended"; }

    // A new database of the backup: "<Domain>/<relative path>".
    std::unique_ptr<testsupport::FixtureDatabase> backupDatabase(const std::string& path, const std::string& schema)
    {
        std::filesystem::remove(root.file("backup/" + path));
        auto db = std::make_unique<testsupport::FixtureDatabase>(root.file("backup/" + path));
        db->exec(schema);
        return db;
    }
    std::unique_ptr<testsupport::FixtureDatabase> addressBook(bool withPreferredName = true)
    {
        backupDatabase(kAddressBookImagesPath, testsupport::schemas::kAddressBookImages);
        return backupDatabase(kAddressBookPath, testsupport::schemas::addressBook(withPreferredName));
    }
    std::string backupFile(const std::string& path, const std::string& contents)
    {
        return root.write("backup/" + path, contents);
    }
    void expectError(int code, const std::string& text)
    {
        EXPECT_EQ(device.getLatestErrorCode(), code);
        EXPECT_EQ(device.getLatestErrorMessage(), text);
    }
    std::string workFile(const std::string& relative) const { return root.file("work/" + relative); }

    testsupport::TempDir root;
    testsupport::FakeDeviceDataAccess device;
    iOSDBParser parser;
};
