#include "Kestrivandole/EventSounds.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <utility>

#include "game/commands/SpeechVariables.h"
#include "game/document/Player.h"
#include "game/gameplay/GameDocument.h"
#include "game/sound/Wave.h"
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "shared/datafile/DataFile.h"
#include "shared/engine/BoardTypes.h"

namespace kestrivandole {

using gameplay::GameEvent;

namespace {

// Option switches of the sound events (11; cheers and sighs share the last) and
// of the spoken texts (9).
int SoundSwitch(int soundEvent) { return std::min(soundEvent, 10); }

std::u16string Slot(const char16_t (&text)[128]) {
    return std::u16string(text, std::find(std::begin(text), std::end(text), u'\0'));
}

} // namespace

namespace {
// The timer of an announcement's pause.
constexpr unsigned kPauseTimer = 1;
} // namespace

EventSounds::EventSounds(gameplay::GameDocument& doc, CSound::OutFactory out, platform::IOwnerLoop* loop)
    : doc_(doc), design_(&doc.design), out_(std::move(out)), tts_(out_),
      posts_(loop ? *loop : platform::OwnerLoop()), timers_((loop ? *loop : platform::OwnerLoop()).CreateTimers()) {}

void EventSounds::ReadDesignFrom(const ThemeRecord* design) { design_ = design ? design : &doc_.design; }

EventSounds::~EventSounds() {
    posts_.Close();
    timers_.reset();
    tts_.StopSpeaking();
    if (sound_) sound_->Quit();
}

int EventSounds::SoundOf(GameEvent event, int value) {
    switch (event) {
    case GameEvent::GameStart: return 1;
    case GameEvent::GameStopped: return 2;
    case GameEvent::GameResumed: return 3;
    case GameEvent::GameEnded: return 4;
    case GameEvent::ThinkingSound: return value == PLAYER_HUMAN ? 7 : 6;
    case GameEvent::MovePlayed: return 8;
    case GameEvent::MoveSpeech: return -1;
    case GameEvent::Pass: return 9;
    case GameEvent::GoodMove: return 10;
    case GameEvent::BadMove: return 11;
    case GameEvent::TimeAnnouncement: return -1;
    }
    return -1;
}

int EventSounds::TextOf(GameEvent event) {
    switch (event) {
    case GameEvent::GameStart: return 1;
    case GameEvent::GameStopped: return 2;
    case GameEvent::GameResumed: return 3;
    case GameEvent::GameEnded: return 4;
    case GameEvent::TimeAnnouncement: return 6;
    case GameEvent::MoveSpeech: return 7;
    case GameEvent::Pass: return 8;
    default: return -1;
    }
}

gameplay::EventSoundWait EventSounds::Raise(GameEvent event, int value, std::function<void()> soundEnded) {
    Announcement a;
    a.event = event;
    a.value = value;
    const int sound = SoundOf(event, value);
    if (sound >= 0 && doc_.options.soundEvents[SoundSwitch(sound)] && (!soundOn || soundOn())) a.sound = sound;
    const int text = TextOf(event);
    if (text >= 0 && doc_.options.voiceEvents[text] && (!speechOn || speechOn())) a.text = text;
    gameplay::EventSoundWait wait;
    if (a.sound < 0 && a.text < 0) return wait;
    if (event == GameEvent::ThinkingSound) {
        // The ticks of a turn's time are no announcement: they neither wait for
        // the announcements nor hold them. The game waits for a tick as the
        // design's play mode says: to its end (reported here, through the
        // loop) or for the pause from its start.
        const int mode = design_->playMode[a.sound];
        const bool waited = static_cast<bool>(soundEnded);
        std::function<void()> ended;
        if (waited && mode < 0)
            ended = [posts = posts_.Handle(), report = std::move(soundEnded)] { posts.Post(report); };
        if (PlaySound(a.sound, std::move(ended)) && waited) {
            wait.untilEnd = mode < 0;
            wait.pauseMs = std::max(mode, 0);
        }
        return wait;
    }
    if (Announcing()) {
        // Its sound starts once those before it are over; the caller hears then.
        if (a.sound >= 0 && soundEnded) {
            wait.untilEnd = true;
            a.soundEnded = std::move(soundEnded);
        }
        queue_.push_back(std::move(a));
        return wait;
    }
    // The design's play mode: negative waits for the end, else pauses.
    const int mode = a.sound >= 0 ? design_->playMode[a.sound] : 0;
    const SoundStart start = BeginSound(a);
    if (start != SoundStart::None && soundEnded) {
        wait.untilEnd = mode < 0;
        wait.pauseMs = std::max(mode, 0);
        // The caller times a pause itself.
        if (wait.untilEnd) a.soundEnded = std::move(soundEnded);
    }
    if (start == SoundStart::Held)
        held_ = std::move(a);
    else
        FinishAnnouncement(a);
    return wait;
}

bool EventSounds::PlayEventSound(int soundEvent) {
    if (soundEvent < 0 || soundEvent >= 12) return false;
    Announcement a;
    a.sound = soundEvent;
    if (Announcing()) {
        queue_.push_back(std::move(a));
        return true;
    }
    const SoundStart start = BeginSound(a);
    if (start == SoundStart::Held) held_ = std::move(a);
    return start != SoundStart::None;
}

EventSounds::SoundStart EventSounds::BeginSound(const Announcement& a) {
    if (a.sound < 0) return SoundStart::None;
    const int mode = design_->playMode[a.sound];
    const uint64_t serial = ++heldSerial_;
    std::function<void()> ended;
    if (mode < 0)
        ended = [posts = posts_.Handle(), this, serial] { posts.Post([this, serial] { SoundOver(serial); }); };
    if (!PlaySound(a.sound, std::move(ended))) return SoundStart::None;
    if (mode == 0) return SoundStart::Played;
    if (mode > 0) timers_->Once(kPauseTimer, static_cast<unsigned>(mode), [this, serial] { SoundOver(serial); });
    return SoundStart::Held;
}

void EventSounds::FinishAnnouncement(Announcement& a) {
    if (a.text >= 0) Speak(a.text, a.event, a.value);
    if (a.soundEnded) std::exchange(a.soundEnded, nullptr)();
}

void EventSounds::NextAnnouncement() {
    while (!held_ && !queue_.empty()) {
        Announcement a = std::move(queue_.front());
        queue_.pop_front();
        if (BeginSound(a) == SoundStart::Held)
            held_ = std::move(a);
        else
            FinishAnnouncement(a);
    }
}

void EventSounds::SoundOver(uint64_t serial) {
    if (!held_ || serial != heldSerial_) return;
    Announcement a = std::move(*held_);
    held_.reset();
    FinishAnnouncement(a);
    NextAnnouncement();
}

// The application's sound effects and voice switches come before the options'
// per-event ones, as for every event.
bool EventSounds::PlayStartupSound() {
    return doc_.options.soundEvents[0] && (!soundOn || soundOn()) && PlaySound(0, {});
}

void EventSounds::SpeakStartupPhrase() {
    if (doc_.options.voiceEvents[0] && (!speechOn || speechOn())) Speak(0, GameEvent::GameStart, 0);
}

int EventSounds::StartupPause() const { return design_->playMode[0]; }

namespace {
// The program-end event's sound and text slot.
constexpr int kClosingSound = 5;
constexpr int kClosingText = 5;
} // namespace

bool EventSounds::PlayClosingSound() {
    return doc_.options.soundEvents[SoundSwitch(kClosingSound)] && (!soundOn || soundOn()) &&
           PlaySound(kClosingSound, {});
}

bool EventSounds::SpeakClosingPhrase() {
    if (!doc_.options.voiceEvents[kClosingText] || (speechOn && !speechOn())) return false;
    tts_.StopSpeaking();
    Speak(kClosingText, GameEvent::GameEnded, 0);
    return tts_.IsSpeaking();
}

int EventSounds::ClosingPause() const { return design_->playMode[kClosingSound]; }

bool EventSounds::SoundPlaying() const {
    return sound_ && sound_->IsActive();
}

bool EventSounds::PlaySound(int soundEvent, std::function<void()> ended) {
    const int row = 4 + soundEvent;
    const int choice = design_->sound[soundEvent];
    const std::u16string path = doc_.Path(row, choice);
    // The sound is read here, on this thread: the design's own sounds live in the
    // process's memory files, which only this thread touches. It plays from memory.
    QTemporaryDir dir;
    if (!dir.isValid()) return false;
    const std::u16string plain = platform::ProgramPath(dir.path().toStdString()) + u"/sound.wav";
    CDataFile unpacker;
    if (!unpacker.UnpackFile(path.c_str(), plain.c_str())) return false;
    CWave wave;
    if (wave.Open(plain.c_str(), WAVEOPEN_READ_FILE) != 0) return false;
    int channels, rate, bits;
    int32_t size;
    wave.GetFormat(channels, rate, bits, size);
    std::vector<uint8_t> pcm(size_t(std::max(0, size)));
    pcm.resize(size_t(std::max(0, wave.Read(pcm.data(), int32_t(pcm.size())))));
    wave.Close();
    if (!sound_) sound_ = std::make_unique<CSound>(out_);
    const int64_t bytesPerSecond = int64_t(rate) * channels * (bits / 8);
    lastSoundMs_ = bytesPerSecond > 0 ? uint64_t(int64_t(pcm.size()) * 1000 / bytesPerSecond) : 0;
    played_.push_back(soundEvent);
    // Each playback reads samples of its own, so the sound still playing never
    // reads this one's. That sound is asked to end: the buffer it has queued
    // plays to its end and this one follows it (at most about 0.4 s later).
    auto samples = std::make_shared<const std::vector<uint8_t>>(std::move(pcm));
    return sound_->PlayStreamAfter(
        {channels, rate, bits, false},
        [samples, at = size_t(0)](uint8_t* buffer, int32_t* length) mutable {
            const size_t n = std::min(size_t(*length), samples->size() - at);
            std::memcpy(buffer, samples->data() + at, n);
            at += n;
            const int last = n < size_t(*length) || at == samples->size();
            *length = int32_t(n);
            return last;
        },
        std::move(ended));
}

std::u16string EventSounds::Expand(const std::u16string& text, bool japanese, GameEvent event, int value,
                                   const ThemeRecord* phrases) const {
    // What the phrases may name, gathered once; text set 1 is the Japanese one.
    const auto& design = phrases ? *phrases : *design_;
    commands::SpeechContext c;
    for (int form = 0; form < 2; ++form) {
        const auto& texts = form == 1 ? design.textsJa : design.textsEn;
        for (int period = 0; period < 3; ++period)
            c.greeting[period][form] = Slot(texts[commands::GREETING_MORNING + period]);
        c.blackWord[form] = Slot(texts[9]);
        c.whiteWord[form] = Slot(texts[10]);
    }
    if (playerName) {
        c.firstName = playerName(COLOR_BLACK);
        c.secondName = playerName(COLOR_WHITE);
    }
    c.sideToMove = sideToMove ? sideToMove() : 0;
    c.lastMove = lastMove ? lastMove() : -1;
    // The time announcement hands over the whole seconds already counted; every
    // other phrase speaks the running turn's time. Both come in the steps of the
    // announcements' interval.
    if (event == GameEvent::TimeAnnouncement)
        c.elapsedMs = value * 1000;
    else if (turnElapsedMs)
        c.elapsedMs = turnElapsedMs();
    c.secondUnit = std::max(1, int(doc_.options.turnTimeInterval));
    const QTime now = QTime::currentTime();
    c.hour = now.hour();
    c.minute = now.minute();
    std::copy(std::begin(doc_.options.greetings), std::end(doc_.options.greetings), c.periodStarts);
    const int form = japanese ? 1 : 0;
    // A spoken text is at most what the speech test's buffer holds.
    return commands::ExpandSpeechText(
        text,
        [&](std::u16string& out, std::u16string_view name) { commands::AppendSpeechVariable(out, name, form, c); },
        511);
}

void EventSounds::InitSpeech() {
    if (!ttsReady_) {
        ttsReady_ = true;
        tts_.Init();
    }
}

std::vector<std::u16string> EventSounds::VoiceNames() {
    InitSpeech();
    std::vector<std::u16string> names;
    for (int i = 0; i < tts_.GetVoiceCount(); ++i) names.push_back(tts_.GetVoiceName(i));
    return names;
}

void EventSounds::Speak(int slot, GameEvent event, int value) {
    InitSpeech();
    const int voice = tts_.FindVoice(Slot(doc_.options.voiceName));
    if (!tts_.SelectVoice(voice)) return;
    const bool japanese = tts_.GetVoiceLanguage(voice) == kLanguageJapanese;
    const std::u16string text =
        Expand(Slot(japanese ? design_->textsJa[slot] : design_->textsEn[slot]), japanese, event, value);
    if (text.empty()) return;
    spoken_.push_back(text);
    tts_.Speak(text);
}

} // namespace kestrivandole
