#pragma once

// The right-hand views of the main window.
enum class QBView {
    Browser,        // the device file browser
    Help,           // the help page
    DetectionAlert, // the view that asks for a device
    Sms,
    CallHistory,
    AddressBook,
    Notes,
    VoiceMail,
    VoiceMemo,
    IPod,   // the media library
    Camera, // photo import
    ICloudBrowser,
};
