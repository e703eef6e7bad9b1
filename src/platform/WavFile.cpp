#include "WavFile.h"

#include <cstring>

namespace platform {

namespace {
std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint16_t le16(const std::string& bytes, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return std::uint16_t(p[0] | (p[1] << 8));
}
} // namespace

std::optional<WavFile> WavFile::parse(const std::string& bytes)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    WavFile wav;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = le32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (size > bytes.size() - body)
            return std::nullopt;
        if (id == "fmt ") {
            if (size < 16 || le16(bytes, body) != 1) // 1: uncompressed PCM
                return std::nullopt;
            wav.channels = le16(bytes, body + 2);
            wav.sampleRate = le32(bytes, body + 4);
            wav.bitsPerSample = le16(bytes, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat || wav.channels == 0 || wav.sampleRate == 0 ||
                (wav.bitsPerSample != 8 && wav.bitsPerSample != 16))
                return std::nullopt;
            const std::size_t frame = std::size_t(wav.channels) * wav.bitsPerSample / 8;
            wav.samples = bytes.substr(body, size - size % frame);
            return wav;
        }
        at = body + size + (size & 1); // chunks are padded to even sizes
    }
    return std::nullopt;
}

} // namespace platform
