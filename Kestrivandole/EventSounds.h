#pragma once
// The game program's event sounds and spoken messages: each game event plays the
// design's sound for it and speaks the design's text for it, as far as the
// options switch them on. Where no sound server is reachable everything stays
// quiet; nothing here shows an error or waits on the user-interface thread.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/gameplay/GameplayInterfaces.h"
#include "game/sound/Sound.h"
#include "game/sound/Tts.h"

namespace gameplay {
class GameDocument;
}
struct ThemeRecord;

namespace kestrivandole {

class EventSounds {
public:
    // out: the output devices (tests give fake ones); empty: the sound server's.
    explicit EventSounds(gameplay::GameDocument& doc, CSound::OutFactory out = {});
    ~EventSounds();
    EventSounds(const EventSounds&) = delete;
    EventSounds& operator=(const EventSounds&) = delete;

    // The side to move (0 none) and the last move's record byte (the square, bit 7
    // set for black; -1 before the first move) when an event comes.
    std::function<int()> sideToMove;
    std::function<int()> lastMove;
    // The time the running turn has taken so far, in milliseconds.
    std::function<int()> turnElapsedMs;
    // The name of the player chosen for a side (COLOR_BLACK the first player,
    // COLOR_WHITE the second), as the player boxes show it.
    std::function<std::u16string(int side)> playerName;

    // The program's sound and speech switches (unset: on); the game events play
    // and speak only while theirs is on.
    std::function<bool()> soundOn;
    std::function<bool()> speechOn;

    // Plays and speaks what the event asks for. The answer is the design's wait
    // for the event's sound when the sound started and soundEnded is given: then,
    // for a wait until its end, soundEnded is called once on the sound thread when
    // it has ended. Otherwise nothing is waited for.
    gameplay::EventSoundWait Raise(gameplay::GameEvent event, int value, std::function<void()> soundEnded = {});
    // The sound of a game event (0..11) whatever the switches say.
    bool PlayEventSound(int soundEvent) { return soundEvent >= 0 && soundEvent < 12 && PlaySound(soundEvent, {}); }
    // The start-up sound when its switches are on. True when it started: the
    // caller waits for it (StartupPause, SoundPlaying).
    bool PlayStartupSound();
    // The start-up phrase in the chosen voice, when its switches are on; any
    // speech still going is cut off.
    void SpeakStartupPhrase();
    // The design's play mode of the start-up sound: negative, wait for its end;
    // otherwise how long to wait, in milliseconds.
    int StartupPause() const;

    // The program's end: the closing sound and the closing phrase, each when its
    // option is on. Each answers whether it started; the caller waits for them
    // (ClosingPause, SoundPlaying, Speaking) before it ends the program.
    bool PlayClosingSound();
    bool SpeakClosingPhrase();
    // The design's play mode of the closing sound: negative, wait for its end;
    // otherwise the pause in milliseconds before the phrase.
    int ClosingPause() const;
    bool SoundPlaying() const;
    bool Speaking() const { return tts_.IsSpeaking(); }

    // The design whose sounds, waits and texts the events use: the document's, or
    // while the design sheet is open the copy it edits, so a change made there is
    // heard at once. Null goes back to the document's.
    void ReadDesignFrom(const ThemeRecord* design);
    const ThemeRecord& Design() const { return *design_; }

    // Sound event (0..11) and text slot (0..8) an event plays and speaks; -1 none.
    static int SoundOf(gameplay::GameEvent event, int value);
    static int TextOf(gameplay::GameEvent event);
    // The text slot's template with its variables filled in; the greeting and
    // side words come from phrases (the design read from when none is given).
    std::u16string Expand(const std::u16string& text, bool japanese, gameplay::GameEvent event, int value,
                          const ThemeRecord* phrases = nullptr) const;
    // What was started, newest last (sound event numbers, then spoken texts).
    const std::vector<int>& PlayedSounds() const { return played_; }
    const std::vector<std::u16string>& SpokenTexts() const { return spoken_; }
    CTts& Speech() { return tts_; }
    // The names of the speech voices, for the options' voice list.
    std::vector<std::u16string> VoiceNames();

private:
    // ended: called on the sound thread when the sound has ended (only when it
    // started).
    bool PlaySound(int soundEvent, std::function<void()> ended);
    void InitSpeech();
    void Speak(int slot, gameplay::GameEvent event, int value);

    gameplay::GameDocument& doc_;
    const ThemeRecord* design_;
    CSound::OutFactory out_;
    // A few sound threads, so a new sound never waits for the last one to end.
    std::array<std::unique_ptr<CSound>, 3> sounds_;
    std::vector<std::vector<uint8_t>> pcm_{3};
    std::vector<size_t> at_ = std::vector<size_t>(3, 0);
    CTts tts_;
    bool ttsReady_ = false;
    std::vector<int> played_;
    std::vector<std::u16string> spoken_;
};

} // namespace kestrivandole
