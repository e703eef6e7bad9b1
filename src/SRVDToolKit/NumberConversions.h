#pragma once

#include <cstdint>

namespace SRVD {

// Same-width conversions between signed and unsigned integers that refuse any
// value the target cannot hold by throwing SRVD::Exception instead of wrapping.
std::int8_t convertUnsignedToSigned(std::uint8_t value);
std::int16_t convertUnsignedToSigned(std::uint16_t value);
std::int32_t convertUnsignedToSigned(std::uint32_t value);
std::int64_t convertUnsignedToSigned(std::uint64_t value);

std::uint8_t convertSignedToUnsigned(std::int8_t value);
std::uint16_t convertSignedToUnsigned(std::int16_t value);
std::uint32_t convertSignedToUnsigned(std::int32_t value);
std::uint64_t convertSignedToUnsigned(std::int64_t value);

} // namespace SRVD
