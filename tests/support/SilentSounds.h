#pragma once

#include "platform/SoundPlayer.h"

namespace testsupport {

// Plays nothing and says it played.
class SilentSounds : public platform::SoundPlayer {
public:
    bool play(const std::string&) override { return true; }
};

} // namespace testsupport
