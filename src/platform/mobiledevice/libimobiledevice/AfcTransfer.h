#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::mobiledevice {

// One call to the file service: moves at most `want` bytes at `offset` of the
// caller's buffer and reports how many it moved; false when the service refused.
using AfcTransferStep = std::function<bool(std::size_t offset, std::uint32_t want, std::uint32_t& moved)>;

// A read answered short has all the device gives now (the end of the file):
// asking again would cost a round trip per file to learn nothing, so the
// caller asks again only when it expects more. A write answered short is
// repeated for the rest; one that moves nothing fails, as it would repeat forever.
enum class AfcDirection { Read, Write };

// Calls until `length` bytes have moved (one call unless the length passes
// what one call can carry), a call fails, or a call answers short as above.
// `done` says how many bytes moved, also on failure.
bool transferFully(std::size_t length, AfcDirection direction, const AfcTransferStep& step, std::size_t& done);

} // namespace platform::mobiledevice
