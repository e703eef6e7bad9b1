#pragma once

#include <cstdint>
#include <string>

// One row of the call history. Texts are empty when absent.
struct iOSCall {
    std::int64_t id = 0;
    std::int32_t duration = 0; // seconds
    // 1 incoming answered, 2 incoming missed, 3 outgoing answered, 4 outgoing cancelled
    std::int32_t status = 0;
    bool isIncoming = false;
    std::string address;
    std::string contactName; // address-book name, else the address, "Blocked" without address
    std::string durationText;
    std::string durationClock;
    std::int64_t date = 0; // seconds since 1970

    // "Incoming|Outgoing", date, clock, address and name joined by `separator`,
    // ended by a line feed. The date part is empty when the date has no text.
    std::string getTextLine(const std::string& separator) const;
};
