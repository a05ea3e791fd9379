// The game's sound files come from designs and voice sets that users exchange: a
// plain WAV file or a WAV inside a data file. The first byte picks the form: odd =
// a plain .wav file, even = a data file. The rest is written to disk, opened as
// the game opens it and read to its end in the sound thread's buffer size.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "FuzzEntry.h"
#include "game/sound/Wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::string path = "/tmp/ks_gamewave_fuzz_" + std::to_string(::getpid()) + ".wav";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    const std::u16string wide(path.begin(), path.end());
    {
        CWave wave;
        if (wave.Open(wide.c_str(), (data[0] & 1) ? WAVEOPEN_READ_FILE : WAVEOPEN_READ_DATAFILE) == 0) {
            int channels = 0, rate = 0, bits = 0;
            int32_t dataSize = 0;
            wave.GetFormat(channels, rate, bits, dataSize);
            wave.GetDuration();
            std::vector<uint8_t> buffer(4096);
            int64_t total = 0;
            for (;;) {
                const int32_t got = wave.Read(buffer.data(), int32_t(buffer.size()));
                // A read never reports more than it was asked for.
                if (got > int32_t(buffer.size())) __builtin_trap();
                if (got <= 0) break;
                total += got;
                // No file yields more sample bytes than it holds.
                if (total > int64_t(size)) __builtin_trap();
            }
            wave.Close();
        }
    }
    std::remove(path.c_str());
    return 0;
}
