/*
 * Turns text into 16-bit mono samples with a speech synthesiser and plays them through its own
 * CSound. The voice list is set up once and a voice selected; Speak then leaves the slow synthesis
 * to a job thread, which stores the samples and starts a stream that copies them out buffer by
 * buffer. speaking_ holds the serial of the speech under way, or 0, and is cleared from whichever
 * thread sees the end.
 */
#include "game/sound/Tts.h"

#include <algorithm>
#include <cstring>

#include "platform/base/CodePage.h"
#include "platform/base/JobFailure.h"
#include "platform/media/SpeechSynth.h"

// An exact match wins, so "en-us" gives 0x409, while "en-au" is cut at its first dash and takes
// 0x809 from "en". The cut part has no dash left, so the recursion ends after one step; an unknown
// tag gives 0.
int LanguageIdOfTag(const std::string& tag) {
    struct Entry {
        const char* tag;
        int id;
    };
    static const Entry kTable[] = {
        {"ja", 0x411}, {"en-us", 0x409}, {"en", 0x809},    {"en-gb", 0x809}, {"en-gb-x-rp", 0x809}, {"de", 0x407},
        {"fr", 0x40C}, {"fr-fr", 0x40C}, {"fr-be", 0x80C}, {"es", 0xC0A},    {"es-419", 0x580A},    {"it", 0x410},
        {"pt", 0x816}, {"pt-br", 0x416}, {"nl", 0x413},    {"ru", 0x419},    {"pl", 0x415},         {"sv", 0x41D},
        {"fi", 0x40B}, {"da", 0x406},    {"nb", 0x414},    {"cs", 0x405},    {"hu", 0x40E},         {"tr", 0x41F},
        {"el", 0x408}, {"ko", 0x412},    {"cmn", 0x804},   {"zh", 0x804},    {"yue", 0xC04},        {"vi", 0x42A},
        {"ar", 0x401}, {"he", 0x40D},    {"hi", 0x439},    {"th", 0x41E},    {"id", 0x421},
    };
    std::string lower = tag;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const Entry& e : kTable)
        if (lower == e.tag) return e.id;
    // "xx-yy" of a known "xx".
    size_t dash = lower.find('-');
    if (dash != std::string::npos) return LanguageIdOfTag(lower.substr(0, dash));
    return 0;
}

CTts::CTts(CSound::OutFactory out, Synthesiser synth) : outFactory_(std::move(out)), synth_(std::move(synth)) {
    if (!synth_)
        synth_ = [](const std::string& voice, const std::string& utf8, std::vector<int16_t>& pcm, int* rate,
                    const std::atomic<bool>& cancel) {
            *rate = platform::media::SynthRate();
            return platform::media::Synthesize(voice, utf8, pcm, &cancel);
        };
}

CTts::~CTts() {
    // The speech thread and then the sound thread go first: both use this
    // object's samples.
    cancel_ = true;
    speechThread_.Join();
    // CSound's destructor ends the playback and joins its thread, so the filler and the end notice
    // still find this object alive.
    sound_.reset();
}

void CTts::Init() {
    if (initialised_) return;
    std::vector<Voice> voices;
    for (const platform::media::SynthVoice& v : platform::media::SynthVoices())
        voices.push_back({platform::Utf8ToUtf16(v.name), LanguageIdOfTag(v.language), v.name});
    InitWith(std::move(voices));
}

void CTts::InitWith(std::vector<Voice> voices) {
    if (initialised_) return;
    initialised_ = true;
    // The first voice is the default one wherever a voice is not chosen by name. The
    // program's texts are Japanese, so the Japanese voices come first, each group in
    // the synthesiser's order.
    std::stable_partition(voices.begin(), voices.end(), [](const Voice& v) { return v.language == kLanguageJapanese; });
    // Cut only after the partition, so a long list loses its Japanese voices last.
    if (voices.size() > size_t(kTtsMaxVoices)) voices.resize(size_t(kTtsMaxVoices));
    voices_ = std::move(voices);
}

std::u16string CTts::GetVoiceName(int index) const {
    return index >= 0 && index < GetVoiceCount() ? voices_[size_t(index)].name : std::u16string();
}

int CTts::GetVoiceLanguage(int index) const {
    return index >= 0 && index < GetVoiceCount() ? voices_[size_t(index)].language : 0;
}

int CTts::FindVoice(const std::u16string& name) const {
    for (int i = 0; i < GetVoiceCount(); ++i)
        if (voices_[size_t(i)].name == name) return i;
    return -1;
}

// A bad index, such as the -1 of FindVoice, also drops the earlier choice: Speak then refuses.
bool CTts::SelectVoice(int index) {
    if (index < 0 || index >= GetVoiceCount()) {
        current_ = -1;
        return false;
    }
    current_ = index;
    return true;
}

bool CTts::Speak(const std::u16string& text) {
    if (current_ < 0) return false;
    StopSpeaking();
    if (!sound_) sound_ = std::make_unique<CSound>(outFactory_);
    // Cleared only once StopSpeaking has joined the old job, which might otherwise miss its
    // cancel.
    cancel_ = false;
    const uint64_t serial = ++lastSerial_;
    lengthMs_ = 0;
    // Set before the thread starts, so even a speech that fails at once finds its own serial to
    // clear.
    speaking_ = serial;
    // The caller's thread only starts the speech; synthesis takes as long as the
    // text is long.
    platform::StartJobThread(
        speechThread_, "Speech",
        [this, serial, voice = voices_[size_t(current_)].engineName, utf8 = platform::Utf16ToUtf8(text)] {
            SynthesiseAndPlay(serial, voice, utf8);
        },
        [this, serial] { EndSpeech(serial); });
    return true;
}

void CTts::SynthesiseAndPlay(uint64_t serial, const std::string& voice, const std::string& utf8) {
    std::vector<int16_t> pcm;
    int rate = 0;
    const bool made = synth_(voice, utf8, pcm, &rate, cancel_);
    // A stop meanwhile waits for this thread before it ends the sound, so no
    // stream starts after it.
    if (!made || pcm.empty() || rate <= 0 || cancel_) {
        EndSpeech(serial);
        return;
    }
    // 66,150 samples at 22,050 Hz give 3000 ms; the product is taken in 64 bits because long texts
    // exceed 32.
    lengthMs_ = int64_t(pcm.size()) * 1000 / rate;
    pcm_ = std::move(pcm);
    played_ = 0;
    platform::media::AudioFormat format{1, rate, 16, false};
    const bool started = sound_->PlayStream(
        format,
        [this](uint8_t* buffer, int32_t* length) {
            size_t want = size_t(*length) / 2;
            size_t n = std::min(want, pcm_.size() - played_);
            std::memcpy(buffer, pcm_.data() + played_, n * 2);
            played_ += n;
            *length = int32_t(n * 2);
            // With buffers of 4410 samples, 10,000 go out as 4410, 4410 and a last 1180. Exactly
            // 8820 end with the second, full buffer.
            return n == want && played_ < pcm_.size() ? 0 : 1;
        },
        [this, serial] { EndSpeech(serial); });
    // A stream that fails to start never calls its notify, so the end is reported here.
    if (!started) EndSpeech(serial);
}

void CTts::EndSpeech(uint64_t serial) {
    uint64_t expected = serial;
    // If speech 4 has begun when the end of 3 arrives, the exchange fails and 4 stays marked.
    speaking_.compare_exchange_strong(expected, 0);
}

bool CTts::IsSpeaking() const { return speaking_ != 0; }

void CTts::StopSpeaking() {
    cancel_ = true;
    // Joined before the abort: a job still running could otherwise start its stream afterwards.
    speechThread_.Join();
    if (sound_) sound_->Abort();
    speaking_ = 0;
}
