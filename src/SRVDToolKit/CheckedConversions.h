#pragma once

#include <cstdint>

namespace SRVD {

// Same-width conversions that throw platform::Exception ("UnsignedConversionError"
// or "SignedConversionError") for a value the other type cannot hold.
std::int64_t checkedNSIntegerFromUnsigned(std::uint64_t value);
std::uint64_t checkedUnsignedFromNSInteger(std::int64_t value);

} // namespace SRVD
