/*
 * Checks WAV parsing, sound playback and the lookup of running programs. The WAV inputs are
 * assembled in memory by small helpers, so each test can alter one header field or cut the bytes.
 * The playback test writes such bytes to a temporary folder and passes the player the resulting
 * path.
 */
#include "platform/AlsaSoundPlayer.h"
#include "platform/DesktopWorkspace.h"
#include "platform/WavFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

std::string le16(std::uint16_t v)
{
    return {char(v & 0xff), char(v >> 8)};
}

// Low half first: 22050 is 0x5622 and becomes the bytes 22 56 00 00.
std::string le32(std::uint32_t v)
{
    return le16(std::uint16_t(v & 0xffff)) + le16(std::uint16_t(v >> 16));
}

std::string wav(std::uint16_t format, std::uint16_t channels, std::uint16_t bits, const std::string& data,
                const std::string& extraChunk = {})
{
    // For stereo 16-bit the derived fields are 88200 bytes per second and 4 bytes per frame; the
    // chunk is 16 bytes long.
    std::string fmt = le16(format) + le16(channels) + le32(22050) + le32(22050u * channels * bits / 8) +
                      le16(std::uint16_t(channels * bits / 8)) + le16(bits);
    std::string body = "WAVE" + std::string("fmt ") + le32(std::uint32_t(fmt.size())) + fmt + extraChunk + "data" +
                       le32(std::uint32_t(data.size())) + data;
    // The RIFF size counts from "WAVE" on, leaving out the 8 bytes before it: 10 data bytes
    // without an extra chunk give 46.
    return "RIFF" + le32(std::uint32_t(body.size())) + body;
}

TEST(WavFileTest, ReadsPcmAndRefusesTheRest)
{
    // Ten bytes hold two 4-byte stereo frames and half of a third, hence the 8 expected below.
    const std::string samples(10, '\x10');
    // An odd-sized chunk before the data is skipped with its padding byte.
    const auto parsed = platform::WavFile::parse(wav(1, 2, 16, samples, "LIST" + le32(3) + "abc" + '\0'));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->channels, 2);
    EXPECT_EQ(parsed->sampleRate, 22050u);
    EXPECT_EQ(parsed->bitsPerSample, 16);
    EXPECT_EQ(parsed->samples.size(), 8u); // whole frames only

    struct Case {
        const char* what;
        std::string bytes;
    };
    // The "cut short" case drops 4 data bytes while the header still announces 10.
    const std::string good = wav(1, 1, 16, samples);
    const Case refused[] = {
        {"compressed", wav(2, 1, 16, samples)},         {"24-bit", wav(1, 1, 24, samples)},
        {"no channels", wav(1, 0, 16, samples)},        {"not RIFF", "RIFX" + good.substr(4)},
        {"cut short", good.substr(0, good.size() - 4)}, {"empty", ""},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(platform::WavFile::parse(c.bytes)) << c.what;
}

// Refusal covers both a file with other contents and a path where no file exists.
TEST(SoundPlayerTest, OnlySoundsArePlayed)
{
    testsupport::TempDir temp;
    platform::AlsaSoundPlayer player;
    EXPECT_FALSE(player.play(temp.write("text.wav", "not a sound")));
    EXPECT_FALSE(player.play(temp.file("missing.wav")));
    // A machine without a sound device still accepts the sound.
    EXPECT_TRUE(player.play(temp.write("click.wav", wav(1, 1, 16, std::string(64, '\0')))));
}

// The expected name has 14 characters, within the 15 Linux keeps for a process; renaming the test
// binary means changing it here.
TEST(WorkspaceTest, FindsRunningPrograms)
{
    platform::DesktopWorkspace workspace;
    // This test program is running, under the name the kernel keeps for it.
    EXPECT_TRUE(workspace.isApplicationRunning(QStringLiteral("platform_tests")));
    EXPECT_FALSE(workspace.isApplicationRunning(QStringLiteral("no-such-program-x")));
}

} // namespace
