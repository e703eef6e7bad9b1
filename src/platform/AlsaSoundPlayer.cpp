#include "AlsaSoundPlayer.h"

#include "AtomicFile.h"
#include "WavFile.h"
#include "Workers.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace platform {

namespace {
constexpr std::size_t kMaxSoundFile = 16 * 1024 * 1024;

// A machine without a sound card is not an error worth a word on the terminal.
void ignoreAlsaErrors(const char*, int, const char*, int, const char*, ...) {}
std::once_flag g_quietAlsa;

void playOnDevice(const WavFile& wav)
{
    std::call_once(g_quietAlsa, [] { snd_lib_error_set_handler(&ignoreAlsaErrors); });
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return;
    const snd_pcm_format_t format = wav.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, wav.channels, wav.sampleRate, 1, 200000) == 0) {
        const std::size_t frameSize = std::size_t(wav.channels) * wav.bitsPerSample / 8;
        const char* data = wav.samples.data();
        snd_pcm_uframes_t left = wav.samples.size() / frameSize;
        while (left > 0) {
            snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, left);
            if (written < 0)
                written = snd_pcm_recover(pcm, int(written), 1);
            if (written < 0)
                break;
            data += std::size_t(written) * frameSize;
            left -= snd_pcm_uframes_t(written);
        }
        snd_pcm_drain(pcm);
    }
    snd_pcm_close(pcm);
}
} // namespace

bool AlsaSoundPlayer::play(const std::string& wavPath)
{
    std::string bytes;
    if (!readWholeFile(wavPath, bytes, kMaxSoundFile))
        return false;
    std::optional<WavFile> wav = WavFile::parse(bytes);
    if (!wav)
        return false;
    Workers::sharedInstance().start("sound", [sound = std::move(*wav)] { playOnDevice(sound); });
    return true;
}

SoundPlayer& SoundPlayer::sharedInstance()
{
    static AlsaSoundPlayer player;
    return player;
}

} // namespace platform
