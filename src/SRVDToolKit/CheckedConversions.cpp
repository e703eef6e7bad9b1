#include "CheckedConversions.h"

#include "platform/Exception.h"

#include <limits>

namespace SRVD {

std::int64_t checkedNSIntegerFromUnsigned(std::uint64_t value)
{
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw platform::Exception("UnsignedConversionError",
                                  "Error converting an unsigned value to a signed value - 'NSInteger' (out of range).");
    return static_cast<std::int64_t>(value);
}

std::uint64_t checkedUnsignedFromNSInteger(std::int64_t value)
{
    if (value < 0)
        throw platform::Exception("SignedConversionError",
                                  "Error converting a signed value to an unsigned value - 'NSInteger' (out of range).");
    return static_cast<std::uint64_t>(value);
}

} // namespace SRVD
