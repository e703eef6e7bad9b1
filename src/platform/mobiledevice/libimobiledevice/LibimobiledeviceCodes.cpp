#include "LibimobiledeviceCodes.h"

#include "platform/Plist.h"

namespace platform::mobiledevice {

idevice_options lookupOptionsFor(InterfaceType type)
{
    switch (type) {
    case InterfaceType::USB: return IDEVICE_LOOKUP_USBMUX;
    case InterfaceType::Network: return IDEVICE_LOOKUP_NETWORK;
    case InterfaceType::Unknown: break;
    }
    return static_cast<idevice_options>(IDEVICE_LOOKUP_USBMUX | IDEVICE_LOOKUP_NETWORK);
}

afc_file_mode_t afcFileMode(AfcOpenMode mode)
{
    switch (mode) {
    case AfcOpenMode::ReadOnly: return AFC_FOPEN_RDONLY;
    case AfcOpenMode::ReadWrite: return AFC_FOPEN_RW;
    case AfcOpenMode::WriteOnly: return AFC_FOPEN_WRONLY;
    case AfcOpenMode::ReadWriteCreate: return AFC_FOPEN_WR;
    case AfcOpenMode::Append: return AFC_FOPEN_APPEND;
    case AfcOpenMode::ReadAppend: return AFC_FOPEN_RDAPPEND;
    }
    return AFC_FOPEN_RDONLY;
}

afc_lock_op_t afcLockOperation(AfcLockOp op)
{
    // The library's exclusive lock already carries the non-blocking flag.
    return op == AfcLockOp::ExclusiveNonBlocking ? AFC_LOCK_EX : AFC_LOCK_UN;
}

bool afcConnectionLost(afc_error_t error)
{
    switch (error) {
    case AFC_E_MUX_ERROR:
    case AFC_E_NOT_ENOUGH_DATA:
    case AFC_E_OP_HEADER_INVALID: return true;
    default: return false;
    }
}

bool vendContainerSucceeded(plist_t reply)
{
    if (!reply || plist_get_node_type(reply) != PLIST_DICT)
        return false;
    if (plist_dict_get_item(reply, "Error"))
        return false;
    return plistString(reply, "Status") == "Complete";
}

} // namespace platform::mobiledevice
