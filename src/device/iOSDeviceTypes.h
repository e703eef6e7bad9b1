#pragma once

#include <functional>
#include <string>

// What the device session reports to its owner.
enum iOSDeviceEvent : int {
    iOSDeviceEventConnected = 1,    // text "Connected"
    iOSDeviceEventDisconnected = 2, // text "Disconnected"
    iOSDeviceEventError = 3,        // text: the latest error message
    iOSDeviceEventProgress = 4,     // text: the percentage done; the line is getProgressText()
};

// The latest-error codes of the device session; the database readers use the
// same enumeration.
enum iOSDeviceError : int {
    iOSDeviceErrorNone = 0,
    iOSDeviceErrorNotificationRegistration = 1,
    iOSDeviceErrorConnection = 2,
    iOSDeviceErrorPasscodeLocked = 3,
    iOSDeviceErrorPairing = 4,
    iOSDeviceErrorUnsupportedVersion = 5,
    iOSDeviceErrorAppList = 6,
    iOSDeviceErrorAppIcon = 7,
    iOSDeviceErrorBackup = 8,
    iOSDeviceErrorEncryptedBackup = 9,
    iOSDeviceErrorExtraction = 10,
    iOSDeviceErrorFileCopy = 11,
    iOSDeviceErrorLocalFolder = 12,
    iOSDeviceErrorLocalPathInfo = 13,
    iOSDeviceErrorRename = 14,
    iOSDeviceErrorCreateOrRemove = 15,
    iOSDeviceErrorCreateWithoutDevice = 628,
    iOSDeviceErrorRemoveWithoutDevice = 630,
    iOSDeviceErrorRenameWithoutDevice = 632,
    iOSDeviceErrorDatabase = 1000,
    iOSDeviceErrorMediaLibrary = 1001,
    iOSDeviceErrorNotConnected = 1002,
};

// The owner's event function. Events 1-3 can be raised on a worker thread (a
// reconnect inside an operation) and 4 always is: the owner hands interface
// work to the main thread itself.
using iOSDeviceCallback = std::function<void(iOSDeviceEvent event, const std::string& text)>;
