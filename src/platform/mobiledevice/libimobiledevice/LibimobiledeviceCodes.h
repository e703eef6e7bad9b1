#pragma once

#include "platform/mobiledevice/DeviceTypes.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <plist/plist.h>

namespace platform::mobiledevice {

// Translations between the library's codes and ours.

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
