#include "NumberConversions.h"

#include "Exception.h"

#include <limits>
#include <type_traits>

namespace SRVD {

namespace {
template <class Signed, class Unsigned>
Signed toSigned(Unsigned value)
{
    if (value > static_cast<Unsigned>(std::numeric_limits<Signed>::max()))
        throwException("Error converting an unsigned value to a signed value - 'type' (out of range).");
    return static_cast<Signed>(value);
}

template <class Unsigned, class Signed>
Unsigned toUnsigned(Signed value)
{
    if (value < 0)
        throwException("Error converting a signed value to an unsigned value - 'type' (out of range).");
    return static_cast<Unsigned>(value);
}
} // namespace

std::int8_t convertUnsignedToSigned(std::uint8_t value)
{
    return toSigned<std::int8_t>(value);
}
std::int16_t convertUnsignedToSigned(std::uint16_t value)
{
    return toSigned<std::int16_t>(value);
}
std::int32_t convertUnsignedToSigned(std::uint32_t value)
{
    return toSigned<std::int32_t>(value);
}
std::int64_t convertUnsignedToSigned(std::uint64_t value)
{
    return toSigned<std::int64_t>(value);
}

std::uint8_t convertSignedToUnsigned(std::int8_t value)
{
    return toUnsigned<std::uint8_t>(value);
}
std::uint16_t convertSignedToUnsigned(std::int16_t value)
{
    return toUnsigned<std::uint16_t>(value);
}
std::uint32_t convertSignedToUnsigned(std::int32_t value)
{
    return toUnsigned<std::uint32_t>(value);
}
std::uint64_t convertSignedToUnsigned(std::int64_t value)
{
    return toUnsigned<std::uint64_t>(value);
}

} // namespace SRVD
