#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceCodes.h"

#include "platform/Plist.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace platform;
using namespace platform::mobiledevice;

TEST(LibimobiledeviceCodes, DeviceIsLookedUpWhereItIsAttached)
{
    EXPECT_EQ(lookupOptionsFor(InterfaceType::USB), IDEVICE_LOOKUP_USBMUX);
    EXPECT_EQ(lookupOptionsFor(InterfaceType::Network), IDEVICE_LOOKUP_NETWORK);
    EXPECT_EQ(lookupOptionsFor(InterfaceType::Unknown), IDEVICE_LOOKUP_USBMUX | IDEVICE_LOOKUP_NETWORK);
}

TEST(LibimobiledeviceCodes, OpenModesAndLocks)
{
    const std::vector<std::pair<AfcOpenMode, afc_file_mode_t>> modes = {
        {AfcOpenMode::ReadOnly, AFC_FOPEN_RDONLY},  {AfcOpenMode::ReadWrite, AFC_FOPEN_RW},
        {AfcOpenMode::WriteOnly, AFC_FOPEN_WRONLY}, {AfcOpenMode::ReadWriteCreate, AFC_FOPEN_WR},
        {AfcOpenMode::Append, AFC_FOPEN_APPEND},    {AfcOpenMode::ReadAppend, AFC_FOPEN_RDAPPEND},
    };
    for (const auto& [mode, expected] : modes)
        EXPECT_EQ(afcFileMode(mode), expected) << static_cast<int>(mode);

    // flock(2) values: the sync lock must be exclusive (2) and must not wait (4).
    EXPECT_EQ(static_cast<int>(afcLockOperation(AfcLockOp::ExclusiveNonBlocking)), 2 | 4);
    EXPECT_EQ(static_cast<int>(afcLockOperation(AfcLockOp::Unlock)), 8 | 4);
}

TEST(LibimobiledeviceCodes, OnlyTransportFailuresLoseTheFileConnection)
{
    const std::vector<std::pair<afc_error_t, bool>> codes = {
        {AFC_E_MUX_ERROR, true},      {AFC_E_NOT_ENOUGH_DATA, true},   {AFC_E_OP_HEADER_INVALID, true},
        {AFC_E_SUCCESS, false},       {AFC_E_OBJECT_NOT_FOUND, false}, {AFC_E_PERM_DENIED, false},
        {AFC_E_OBJECT_EXISTS, false}, {AFC_E_DIR_NOT_EMPTY, false},    {AFC_E_NO_SPACE_LEFT, false},
        {AFC_E_OBJECT_IS_DIR, false}, {AFC_E_IO_ERROR, false},         {AFC_E_UNKNOWN_ERROR, false},
    };
    for (const auto& [code, lost] : codes)
        EXPECT_EQ(afcConnectionLost(code), lost) << static_cast<int>(code);
}

TEST(LibimobiledeviceCodes, ContainerIsGrantedOnlyOnACompleteReplyWithoutError)
{
    const std::vector<std::pair<std::string, bool>> replies = {
        {"<dict><key>Status</key><string>Complete</string></dict>", true},
        {"<dict><key>Error</key><string>ApplicationLookupFailed</string></dict>", false},
        {"<dict><key>Status</key><string>Complete</string><key>Error</key><string>InstallationLookupFailed</string></dict>",
         false},
        {"<dict><key>Status</key><string>InProgress</string></dict>", false},
        {"<dict/>", false},
        {"<array><string>Complete</string></array>", false},
    };
    for (const auto& [body, granted] : replies) {
        const PlistPtr reply = parsePlist("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body +
                                          "</plist>");
        ASSERT_TRUE(reply) << body;
        EXPECT_EQ(vendContainerSucceeded(reply.get()), granted) << body;
    }
    EXPECT_FALSE(vendContainerSucceeded(nullptr));
}
