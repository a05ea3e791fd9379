#include "game/sound/Tts.h"

#include <algorithm>
#include <cstring>

#include "platform/base/CodePage.h"
#include "platform/media/SpeechSynth.h"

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

CTts::CTts(CSound::OutFactory out) : outFactory_(std::move(out)) {}

CTts::~CTts() {
    // The sound thread goes first: its filler reads this object's samples.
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
    std::vector<int16_t> pcm;
    if (!platform::media::Synthesize(voices_[size_t(current_)].engineName, platform::Utf16ToUtf8(text), pcm) ||
        pcm.empty())
        return false;
    if (!sound_) sound_ = std::make_unique<CSound>(outFactory_);
    pcm_ = std::move(pcm);
    played_ = 0;
    platform::media::AudioFormat format{1, platform::media::SynthRate(), 16, false};
    speaking_ = true;
    bool started = sound_->PlayStream(
        format,
        [this](uint8_t* buffer, int32_t* length) {
            size_t want = size_t(*length) / 2;
            size_t n = std::min(want, pcm_.size() - played_);
            std::memcpy(buffer, pcm_.data() + played_, n * 2);
            played_ += n;
            *length = int32_t(n * 2);
            return n == want && played_ < pcm_.size() ? 0 : 1;
        },
        [this] { speaking_ = false; });
    if (!started) speaking_ = false;
    return started;
}

bool CTts::IsSpeaking() const { return speaking_; }

void CTts::StopSpeaking() {
    if (sound_) sound_->Abort();
    speaking_ = false;
}
