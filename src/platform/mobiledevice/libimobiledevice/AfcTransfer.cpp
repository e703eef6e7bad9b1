#include "AfcTransfer.h"

#include <algorithm>
#include <limits>

namespace platform::mobiledevice {

bool transferFully(std::size_t length, AfcDirection direction, const AfcTransferStep& step, std::size_t& done)
{
    constexpr std::size_t largestCall = std::numeric_limits<std::uint32_t>::max();
    done = 0;
    while (done < length) {
        const auto want = static_cast<std::uint32_t>(std::min(length - done, largestCall));
        std::uint32_t moved = 0;
        if (!step(done, want, moved))
            return false;
        if (moved == 0)
            return direction == AfcDirection::Read;
        // Never count more than was asked: the next call would start past the buffer.
        done += std::min(moved, want);
        if (direction == AfcDirection::Read && moved < want)
            return true;
    }
    return true;
}

} // namespace platform::mobiledevice
