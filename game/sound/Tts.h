#pragma once
// Speech: the installed voices (at most 128) with their language identifiers,
// selection by name and asynchronous speaking. Speech is synthesised into
// samples and played through a sound thread of its own, so "speaking" means
// "that stream is playing".
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/sound/Sound.h"

constexpr int kTtsMaxVoices = 128;
constexpr int kLanguageJapanese = 0x411;

// Language identifier of a voice's language tag ("ja" -> 0x411, "en-us" -> 0x409);
// 0 for tags the table does not know.
int LanguageIdOfTag(const std::string& tag);

class CTts {
public:
    struct Voice {
        std::u16string name;
        int language = 0;
        std::string engineName; // the synthesiser's own name of the voice
    };

    explicit CTts(CSound::OutFactory out = {});
    virtual ~CTts();
    CTts(const CTts&) = delete;
    CTts& operator=(const CTts&) = delete;

    // Fills the voice list once; later calls change nothing.
    void Init();
    // The same for a given list (tests, and engines found by other means). The
    // Japanese voices come first, so that the first voice, the default, is one.
    void InitWith(std::vector<Voice> voices);
    int GetVoiceCount() const { return int(voices_.size()); }
    std::u16string GetVoiceName(int index) const;
    int GetVoiceLanguage(int index) const;
    // First voice whose name equals the text exactly, or -1.
    int FindVoice(const std::u16string& name) const;
    bool SelectVoice(int index);
    int CurrentVoice() const { return current_; }
    // Starts speaking and returns: false without a current voice, when nothing
    // could be synthesised or the sound could not be started.
    bool Speak(const std::u16string& text);
    bool IsSpeaking() const;
    // Ends the speech at once.
    void StopSpeaking();

private:
    bool initialised_ = false;
    int current_ = -1;
    std::vector<Voice> voices_;
    std::vector<int16_t> pcm_;
    size_t played_ = 0;
    std::atomic<bool> speaking_{false};
    std::unique_ptr<CSound> sound_;
    CSound::OutFactory outFactory_;
};
