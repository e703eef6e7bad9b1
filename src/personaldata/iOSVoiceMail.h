#pragma once

#include <cstdint>
#include <string>

// One voicemail. Texts are empty when absent.
struct iOSVoiceMail {
    std::int64_t id = 0; // also the number of its audio file
    std::int64_t remoteUid = 0;
    std::int32_t duration = 0; // seconds
    std::string sender;
    std::string contactName; // address-book name, else the sender, "Blocked" without sender
    std::string durationText;
    std::string durationClock;
    std::int64_t date = 0; // seconds since 1970
};
