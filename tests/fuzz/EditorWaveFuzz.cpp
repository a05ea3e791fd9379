// The clip editor opens WAV files from anywhere and pastes WAV images that other
// programs put on the clipboard. The first byte picks the reader: odd = the
// clipboard image, even = a file on disk. Whatever is accepted is a clip the
// editor can work on: a supported format, whole frames, no more bytes than came.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "FuzzEntry.h"
#include "Sondravelin/core/Clip.h"

namespace {

void CheckClip(const sondra::Clip& clip, size_t size) {
    const sondra::ClipFormat& f = clip.format;
    if (f.channels < 1 || f.channels > 2) __builtin_trap();
    if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) __builtin_trap();
    if (clip.samples.size() > size) __builtin_trap();
    if (clip.samples.size() % size_t(f.Block()) != 0) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    sondra::Clip clip;
    if (data[0] & 1) {
        if (sondra::ReadWavImage(data + 1, size - 1, clip)) CheckClip(clip, size);
        return 0;
    }
    static const std::string path = "/tmp/ks_editorwave_fuzz_" + std::to_string(::getpid()) + ".wav";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    const sondra::LoadResult r = sondra::LoadWave(path, clip);
    if (r == sondra::LoadResult::Ok || r == sondra::LoadResult::Short) CheckClip(clip, size);
    std::remove(path.c_str());
    return 0;
}
