/*
 * Drives the one espeak-ng engine of the process, with g_mutex held for the whole of each public
 * call. The engine is started on first use through Ready, which keeps the outcome in g_rate.
 * Synthesize then blocks while the engine passes blocks of samples to OnSynth, which appends them
 * to the caller's vector.
 */
#include "platform/media/SpeechSynth.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <mutex>

namespace platform::media {

namespace {

std::mutex g_mutex;
// Guarded by g_mutex. A failed start leaves 0 here, so it is not tried again.
int g_rate = -1; // -1 not tried, 0 no engine

struct SynthTarget {
    std::vector<int16_t>* pcm;
    const std::atomic<bool>* cancel;
};

int OnSynth(short* wav, int count, espeak_EVENT* events) {
    auto* target = static_cast<SynthTarget*>(events ? events->user_data : nullptr);
    if (!target) return 0;
    if (wav && count > 0) target->pcm->insert(target->pcm->end(), wav, wav + count);
    // A non-zero result tells the engine to stop; the samples appended so far stay in the vector.
    return (target->cancel && target->cancel->load()) ? 1 : 0;
}

// Called with g_mutex held.
bool Ready() {
    if (g_rate < 0) {
        int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        g_rate = rate > 0 ? rate : 0;
        if (g_rate > 0) espeak_SetSynthCallback(OnSynth);
    }
    return g_rate > 0;
}

} // namespace

std::vector<SynthVoice> SynthVoices() {
    std::lock_guard lock(g_mutex);
    std::vector<SynthVoice> voices;
    if (!Ready()) return voices;
    const espeak_VOICE** list = espeak_ListVoices(nullptr);
    for (int i = 0; list && list[i]; ++i) {
        const espeak_VOICE* v = list[i];
        if (!v->name) continue;
        // languages: a priority byte, then a zero-terminated tag, repeated.
        std::string language = v->languages && v->languages[0] ? std::string(v->languages + 1) : std::string();
        voices.push_back({v->name, language});
    }
    return voices;
}

int SynthRate() {
    std::lock_guard lock(g_mutex);
    return Ready() ? g_rate : 0;
}

bool Synthesize(const std::string& voice, const std::string& utf8, std::vector<int16_t>& pcm,
                const std::atomic<bool>* cancel) {
    std::lock_guard lock(g_mutex);
    pcm.clear();
    if (!Ready()) return false;
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) return false;
    // May live on the stack because synchronous mode finishes the last callback before
    // espeak_Synth returns.
    SynthTarget target{&pcm, cancel};
    espeak_ERROR result =
        espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &target);
    return result == EE_OK;
}

} // namespace platform::media
