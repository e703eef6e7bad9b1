#pragma once

#include "platform/mobiledevice/DeviceTypes.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <plist/plist.h>

#include <cstring>

namespace platform::mobiledevice {

// Translations between the library's codes and ours.

// A code field of the library's as the integer it wrote: a value this build's
// header does not name (a newer library's) is no value of the enum here, and
// reading the field as the enum would be undefined.
template <class Enum>
int rawCode(const Enum& field)
{
    static_assert(sizeof(Enum) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

InterfaceType interfaceTypeFromConnection(int type);
DeviceMessage deviceMessageFromEvent(int type);
// Where to look for a device of that interface type.
idevice_options lookupOptionsFor(InterfaceType type);

afc_file_mode_t afcFileMode(AfcOpenMode mode);
afc_lock_op_t afcLockOperation(AfcLockOp op);
// Whether a failed file request means the connection itself is gone (nothing
// came back, a short send, a reply out of step) rather than the device's
// refusal of that one request.
bool afcConnectionLost(afc_error_t error);

// The container of an app is granted only when the reply says "Complete" and
// carries no "Error" (an unknown or unshared app answers with an Error).
bool vendContainerSucceeded(plist_t reply);

} // namespace platform::mobiledevice
