#pragma once

#include "SoundPlayer.h"

namespace platform {

// Plays through the ALSA default device on a thread of its own.
class AlsaSoundPlayer : public SoundPlayer {
public:
    bool play(const std::string& wavPath) override;
};

} // namespace platform
