#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A PCM sound read from a RIFF/WAVE file.
struct WavFile {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    // Interleaved samples, little-endian as stored.
    std::string samples;

    // Nothing for data that is not uncompressed 8- or 16-bit PCM.
    static std::optional<WavFile> parse(const std::string& bytes);
};

} // namespace platform
