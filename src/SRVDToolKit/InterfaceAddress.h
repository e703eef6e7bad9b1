#pragma once

namespace SRVD {

// Writes the dotted IPv4 address of the named interface (the first that is up)
// into `address` (at least 16 bytes) and returns 0; returns 1, with the 16
// bytes zeroed, when there is none.
int interfaceIPv4Address(int family, const char* interfaceName, char* address);

} // namespace SRVD
