#pragma once
// Speech: the installed voices (at most 128) with their language identifiers,
// selection by name and asynchronous speaking. Speech is synthesised into
// samples on a thread of its own and played through a sound thread, so
// "speaking" means "that text is being synthesised or its stream is playing".
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/sound/Sound.h"
#include "platform/base/Thread.h"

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

    // Turns utf8 into 16-bit mono samples at *rate with the voice of that engine
    // name; may stop early once cancel is set. Called on the speech thread.
    using Synthesiser = std::function<bool(const std::string& voice, const std::string& utf8,
                                           std::vector<int16_t>& pcm, int* rate, const std::atomic<bool>& cancel)>;

    // Without a synthesiser the platform's speech engine is used.
    explicit CTts(CSound::OutFactory out = {}, Synthesiser synth = {});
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
    // Starts speaking and returns at once: false only without a current voice.
    // The text is synthesised and played meanwhile; a text that cannot be
    // synthesised or played ends the speech without a sound.
    bool Speak(const std::u16string& text);
    bool IsSpeaking() const;
    // How long the current speech plays, in milliseconds, once it is synthesised;
    // 0 while its text is being synthesised or when nothing is spoken.
    int64_t SpeechLengthMs() const { return lengthMs_; }
    // Ends the speech at once, its synthesis included.
    void StopSpeaking();

private:
    // The speech thread's work for speech number serial.
    void SynthesiseAndPlay(uint64_t serial, const std::string& voice, const std::string& utf8);
    // Speech number serial has ended (a later one is left alone).
    void EndSpeech(uint64_t serial);

    bool initialised_ = false;
    int current_ = -1;
    std::vector<Voice> voices_;
    // Written by the speech thread before its stream starts; read by the filler.
    std::vector<int16_t> pcm_;
    size_t played_ = 0;
    uint64_t lastSerial_ = 0;
    // The number of the speech in progress; 0 when none.
    std::atomic<uint64_t> speaking_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<int64_t> lengthMs_{0};
    std::unique_ptr<CSound> sound_;
    CSound::OutFactory outFactory_;
    Synthesiser synth_;
    platform::Thread speechThread_;
};
