#pragma once

#include <string>

namespace platform {

// Plays short sounds (WAV files) without waiting for them to end.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // False when the file is not a sound we can play; a missing sound device
    // is not an error: the sound is simply not heard.
    virtual bool play(const std::string& wavPath) = 0;

    // The program's player, on the default sound device.
    static SoundPlayer& sharedInstance();
};

} // namespace platform
