#pragma once
// The game program's event sounds and spoken messages: each game event plays the
// design's sound for it and speaks the design's text for it, as far as the
// options switch them on. Where no sound server is reachable everything stays
// quiet; nothing here shows an error or waits on the user-interface thread.
//
// The events are announced one after the other: an event's sound first, then,
// once that sound has ended (the design's negative play mode) or its pause has
// passed, its speech, and only then the next event. The events wait in a queue
// on the user-interface thread; a sound thread reports its end by a post.
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/gameplay/GameplayInterfaces.h"
#include "game/sound/Sound.h"
#include "game/sound/Tts.h"
#include "platform/base/OwnerLoop.h"

namespace gameplay {
class GameDocument;
}
struct ThemeRecord;

namespace kestrivandole {

class EventSounds {
public:
    // out: the output devices (tests give fake ones); empty: the sound server's.
    // loop: the user-interface thread's, where the events wait their turn; null:
    // the installed one.
    explicit EventSounds(gameplay::GameDocument& doc, CSound::OutFactory out = {},
                         platform::IOwnerLoop* loop = nullptr);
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

    // Plays and speaks what the event asks for, after the events raised before it.
    // With soundEnded given, the answer is what the caller waits for: when the
    // event comes at once, the design's wait for its sound if it started; when it
    // waits for earlier events, untilEnd for a sound switched on. For untilEnd,
    // soundEnded is called once on this thread when the sound and its pause are
    // over (or it did not start). Otherwise nothing is waited for. A thinking-time
    // tick never waits for the events before it: it answers the design's wait
    // for its sound when it started.
    gameplay::EventSoundWait Raise(gameplay::GameEvent event, int value, std::function<void()> soundEnded = {});
    // Whether events raised so far still have a sound, a pause or their speech to
    // come.
    bool Announcing() const { return held_.has_value() || !queue_.empty(); }
    // The sound of a game event (0..11) whatever the switches say, with the design's
    // wait for it: it comes after the events raised before it, and those raised
    // after it wait for its end or its pause. True when it started or waits its turn.
    bool PlayEventSound(int soundEvent);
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
    // How long the sound started last plays, in milliseconds.
    uint64_t LastSoundMs() const { return lastSoundMs_; }
    // How long the phrase being spoken plays, once it is synthesised (0 before).
    uint64_t SpeechMs() const { return uint64_t(std::max<int64_t>(0, tts_.SpeechLengthMs())); }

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
    // What was started or set to follow the sound playing, newest last (sound
    // event numbers, then spoken texts).
    const std::vector<int>& PlayedSounds() const { return played_; }
    const std::vector<std::u16string>& SpokenTexts() const { return spoken_; }
    CTts& Speech() { return tts_; }
    // The names of the speech voices, for the options' voice list.
    std::vector<std::u16string> VoiceNames();

private:
    // One event's announcement: its sound (event number, -1 none) and text slot
    // (-1 none) as far as they are switched on, and the caller's end report.
    struct Announcement {
        gameplay::GameEvent event = gameplay::GameEvent::GameStart;
        int value = 0;
        int sound = -1;
        int text = -1;
        std::function<void()> soundEnded;
    };
    enum class SoundStart { None, Played, Held };
    // Starts the announcement's sound; Held when the queue waits for its end or
    // its pause, which SoundOver(serial) reports.
    SoundStart BeginSound(const Announcement& a);
    // What follows the sound: the speech, then the caller's report.
    void FinishAnnouncement(Announcement& a);
    // Starts the waiting announcements until one holds the queue.
    void NextAnnouncement();
    void SoundOver(uint64_t serial);

    // ended: called on the sound thread when the sound has ended (only when it
    // started).
    bool PlaySound(int soundEvent, std::function<void()> ended);
    void InitSpeech();
    void Speak(int slot, gameplay::GameEvent event, int value);

    gameplay::GameDocument& doc_;
    const ThemeRecord* design_;
    CSound::OutFactory out_;
    // The one sound thread of the events: a new sound follows the buffer the one
    // still playing has queued (whose end is reported as usual), so sounds never
    // overlap and none is left out.
    std::unique_ptr<CSound> sound_;
    CTts tts_;
    bool ttsReady_ = false;
    std::vector<int> played_;
    uint64_t lastSoundMs_ = 0;
    std::vector<std::u16string> spoken_;
    // The announcements waiting their turn, and the one whose sound or pause
    // holds them (its serial names the end report or timer that releases it).
    std::deque<Announcement> queue_;
    std::optional<Announcement> held_;
    uint64_t heldSerial_ = 0;
    // Closed first in the destructor: no end report of a sound thread runs after.
    platform::PostQueue posts_;
    std::unique_ptr<platform::ITimerSet> timers_;
};

} // namespace kestrivandole
