#pragma once
// Speech synthesis (espeak-ng): the installed voices and text turned into 16-bit
// mono samples that the program plays through its own sound path.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::media {

struct SynthVoice {
    std::string name;     // shown to the user and stored in settings
    std::string language; // first language tag of the voice ("ja", "en-us", ...)
};

// The engine is one per process; every call is serialised inside.
// The installed voices in the engine's order; empty when the engine is missing.
std::vector<SynthVoice> SynthVoices();
// Sample rate of the synthesised samples (0 without an engine).
int SynthRate();
// Speaks `utf8` with the voice of that name into `pcm` (16-bit mono at
// SynthRate()). Stops early, still true, when `cancel` becomes set.
bool Synthesize(const std::string& voice, const std::string& utf8, std::vector<int16_t>& pcm,
                const std::atomic<bool>* cancel = nullptr);

} // namespace platform::media
