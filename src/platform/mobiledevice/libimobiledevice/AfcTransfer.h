#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::mobiledevice {

// One call to the file service: moves at most `want` bytes at `offset` of the
// caller's buffer and reports how many it moved; false when the service refused.
using AfcTransferStep = std::function<bool(std::size_t offset, std::uint32_t want, std::uint32_t& moved)>;

// What a call that moved nothing means: the end of the file for reads; for
// writes the device took nothing, which would otherwise repeat forever.
enum class AfcEmptyStep { EndOfFile, Failure };

// Repeats short calls until `length` bytes have moved, a call fails, or a call
// moves nothing. `done` says how many bytes moved, also on failure.
bool transferFully(std::size_t length, AfcEmptyStep emptyStep, const AfcTransferStep& step, std::size_t& done);

} // namespace platform::mobiledevice
