#pragma once
// Encodes 16-bit PCM as AAC in an .m4a file (FFmpeg's libavformat and its native
// AAC encoder). The file is written beside its name and takes the name only when
// everything was written, so a failed export leaves no partial file behind.
#include <cstdint>
#include <memory>
#include <string>

#include "Sondravelin/core/Clip.h"

namespace sondra {

class M4aWriter {
public:
    M4aWriter();
    ~M4aWriter();
    M4aWriter(const M4aWriter&) = delete;
    M4aWriter& operator=(const M4aWriter&) = delete;

    // True when this system's FFmpeg has an AAC encoder.
    static bool Available();
    // rate 44100 or 48000 (else 48000), channels 1 or 2 (else 2), bit rate 96000,
    // 128000, 160000 or 192000 (else 192000).
    bool Create(const std::string& path, int rate, int channels, int bitRate);
    // Interleaved 16-bit samples of the writer's rate and channels.
    bool WritePcm(const uint8_t* data, size_t bytes);
    // Encodes what is left (a last short frame included), flushes the encoder and
    // finishes the file. False, with the file removed, when anything failed.
    bool Finalize();
    // Drops the file (after a failure or a stop).
    void Abandon();
    int Rate() const;
    int Channels() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Exports the whole clip: converted to 16 bits at the chosen rate and channels,
// in pieces of a tenth of a second, the last shorter piece included. Progress
// and stop through `wave`. False when the file could not be written or the job stopped.
bool ExportM4a(CWave& wave, const Clip& clip, const std::string& path, int rate, int channels, int bitRate);

} // namespace sondra
