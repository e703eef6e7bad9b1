#pragma once

#include "platform/SoundPlayer.h"

namespace testsupport {

// Plays nothing, says it played and counts the sounds.
class SilentSounds : public platform::SoundPlayer {
public:
    bool play(const std::string&) override
    {
        ++played;
        return true;
    }

    int played = 0;
};

} // namespace testsupport
