// The program's event sounds and spoken messages: which events sound, which
// option switches them off, and the spoken texts with their variables filled in.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "Kestrivandole/EventSounds.h"
#include "game/document/DataPaths.h"
#include "game/document/DesignFile.h"
#include "game/document/Player.h"
#include "game/gameplay/GameDocument.h"
#include "game/sound/Wave.h"
#include "platform/base/OwnerLoop.h"
#include "platform/base/Path.h"
#include "platform/media/AudioDevice.h"
#include "shared/engine/BoardTypes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

using gameplay::GameEvent;
using kestrivandole::EventSounds;

namespace {

struct Rig {
    testsupport::TempFolder root{"ks_events_"};
    DataPaths paths{DataPaths::FoldersUnder(root.File("program/"), root.File("documents/"), root.File("config/"),
                                            root.File("data/"))};
    gameplay::GameDocument doc{paths};
    std::shared_ptr<platform::media::FakeAudioRig> rig = std::make_shared<platform::media::FakeAudioRig>();
    // The user-interface thread's loop: the events wait their turn here.
    platform::ManualLoop loop;

    Rig() {
        // Two built-in sounds, shared by every event.
        for (int k = 1; k <= 2; ++k) {
            // Where built-in sound k lies (the table names only sounds present).
            std::string native = paths.Folders().resource + "Design/Sound" + std::to_string(k) + ".dat";
            std::filesystem::create_directories(std::filesystem::path(native).parent_path());
            CWave wave;
            wave.SetFormat(1, 8000, 16);
            wave.FrameCount() = 800 * k;
            EXPECT_EQ(wave.Open(platform::ProgramPath(native).c_str(), WAVEOPEN_WRITE_DATAFILE), 0);
            std::vector<uint8_t> pcm(size_t(1600 * k), 0x10);
            wave.Write(pcm.data(), int32_t(pcm.size()));
            wave.Close();
        }
        DefaultThemeRecord(doc.design);
        for (int e = 0; e < 12; ++e) doc.design.sound[e] = 1 + e % 2;
        std::fill(std::begin(doc.options.soundEvents), std::end(doc.options.soundEvents), 1);
        std::fill(std::begin(doc.options.voiceEvents), std::end(doc.options.voiceEvents), 0);
    }
};

TEST(EventSounds, EachEventPlaysItsSoundUnlessItsOptionIsOff) {
    struct Row {
        const char* name;
        GameEvent event;
        int value;
        int soundEvent;
        int optionSwitch;
    };
    const Row rows[] = {
        {"game start", GameEvent::GameStart, 0, 1, 1},
        {"stopped", GameEvent::GameStopped, 0, 2, 2},
        {"resumed", GameEvent::GameResumed, 0, 3, 3},
        {"ended", GameEvent::GameEnded, 0, 4, 4},
        {"computer thinking", GameEvent::ThinkingSound, PLAYER_COMPUTER, 6, 6},
        {"human thinking", GameEvent::ThinkingSound, PLAYER_HUMAN, 7, 7},
        {"move", GameEvent::MovePlayed, COLOR_BLACK, 8, 8},
        {"pass", GameEvent::Pass, COLOR_WHITE, 9, 9},
        {"cheers", GameEvent::GoodMove, 90, 10, 10},
        {"sighs", GameEvent::BadMove, 5, 11, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        {
            EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
            sounds.Raise(row.event, row.value);
            EXPECT_EQ(sounds.PlayedSounds(), std::vector<int>{row.soundEvent});
            EXPECT_EQ(r.rig->Opens(), 1);
            EXPECT_EQ(r.rig->LastFormat().rate, 8000);
            r.rig->RunOut();
            // The design's choice for the event: built-in sound 1 or 2.
            EXPECT_EQ(r.rig->Played().size(), size_t(1600 * (1 + row.soundEvent % 2)));
        }
        r.doc.options.soundEvents[row.optionSwitch] = 0;
        EventSounds quiet(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
        quiet.Raise(row.event, row.value);
        EXPECT_TRUE(quiet.PlayedSounds().empty());
        EXPECT_EQ(r.rig->Opens(), 1);
    }
}

// The program's sound switch silences the game events (the desktop link turns it
// off); the link's own pass sound plays all the same.
TEST(EventSounds, TheSoundSwitchSilencesTheEventsButNotTheLinksPassSound) {
    Rig r;
    bool sound = false;
    EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
    sounds.soundOn = [&] { return sound; };
    sounds.Raise(GameEvent::MovePlayed, COLOR_BLACK);
    sounds.Raise(GameEvent::Pass, COLOR_WHITE);
    EXPECT_TRUE(sounds.PlayedSounds().empty());
    EXPECT_EQ(r.rig->Opens(), 0);

    EXPECT_TRUE(sounds.PlayEventSound(9));
    EXPECT_EQ(sounds.PlayedSounds(), std::vector<int>{9});
    // (It holds what follows until its end, reported on the loop.)
    r.rig->RunOut();
    ASSERT_TRUE(netwait::WaitUntil([&] { return !sounds.SoundPlaying(); }));
    r.loop.RunUntilIdle();

    sound = true;
    sounds.Raise(GameEvent::MovePlayed, COLOR_BLACK);
    EXPECT_EQ(sounds.PlayedSounds(), (std::vector<int>{9, 8}));
    r.rig->RunOut();
}

// A sound whose play mode is 0 holds nothing back: the next one starts at once.
TEST(EventSounds, ASecondSoundDoesNotWaitForTheFirst) {
    Rig r;
    r.doc.design.playMode[8] = 0;
    EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
    sounds.Raise(GameEvent::MovePlayed, COLOR_BLACK);
    // The second follows the first without blocking the caller.
    sounds.Raise(GameEvent::MovePlayed, COLOR_WHITE);
    EXPECT_EQ(sounds.PlayedSounds().size(), 2u);
    r.rig->RunOut();
}

// The events have one sound: a new one does not cut the one still playing but
// follows the buffer that one has queued, so two never sound together and none
// is left out however many come (these sounds are shorter than a buffer, so
// each is heard whole). Nobody waits meanwhile. Whoever waits for the end of
// one that a later sound stopped hears of it when it has played out.
TEST(EventSounds, ANewSoundFollowsWhatTheOneStillPlayingHasQueued) {
    Rig r;
    for (int e : {1, 2, 8, 9}) r.doc.design.playMode[e] = 0;
    r.doc.design.playMode[4] = -1;
    EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
    const GameEvent events[] = {GameEvent::GameStart, GameEvent::MovePlayed, GameEvent::Pass, GameEvent::GameStopped};
    for (GameEvent e : events) {
        sounds.Raise(e, COLOR_BLACK);
        EXPECT_TRUE(sounds.SoundPlaying());
    }
    EXPECT_EQ(sounds.PlayedSounds(), (std::vector<int>{1, 8, 9, 2}));
    EXPECT_EQ(r.rig->Opens(), 1) << "the later sounds wait for the first";
    EXPECT_EQ(r.rig->Closes(), 0) << "nothing is cut off";
    r.rig->RunOut();
    ASSERT_TRUE(netwait::WaitUntil([&] {
        r.rig->RunOut();
        return !sounds.SoundPlaying();
    }));
    r.loop.RunUntilIdle();
    EXPECT_EQ(r.rig->Opens(), 4);
    // Built-in sound 2 for sounds 1 and 9, sound 1 for 8 and 2, each whole.
    EXPECT_EQ(r.rig->Played().size(), size_t(3200 + 1600 + 3200 + 1600));

    // The end of the game waits for its sound; a thinking tick that comes while it
    // plays is heard after it, and the game hears of the end once it has played.
    bool heard = false;
    const gameplay::EventSoundWait wait = sounds.Raise(GameEvent::GameEnded, 0, [&] { heard = true; });
    ASSERT_TRUE(wait.untilEnd);
    const int opens = r.rig->Opens();
    sounds.Raise(GameEvent::ThinkingSound, PLAYER_HUMAN);
    EXPECT_EQ(r.rig->Opens(), opens) << "the tick waits";
    r.loop.RunUntilIdle();
    EXPECT_FALSE(heard) << "the end's sound is still playing";
    ASSERT_TRUE(netwait::WaitUntil([&] {
        r.rig->RunOut();
        r.loop.RunUntilIdle();
        return heard && !sounds.SoundPlaying();
    }));
    EXPECT_EQ(r.rig->Opens(), opens + 1) << "then the tick";
}

// A speech voice of the test's own: its name is chosen in the options, the
// synthesiser knows no such voice, so what is spoken is recorded and nothing is
// heard (nothing holds the sound device).
void GiveTheMovesSpeech(Rig& r, EventSounds& sounds) {
    sounds.Speech().InitWith({{u"テスト声", kLanguageJapanese, "ks-test-voice-none"}});
    const std::u16string name = u"テスト声", text = u"%MOVE%";
    std::fill(std::begin(r.doc.options.voiceName), std::end(r.doc.options.voiceName), u'\0');
    std::copy(name.begin(), name.end(), r.doc.options.voiceName);
    std::fill(std::begin(r.doc.design.textsJa[7]), std::end(r.doc.design.textsJa[7]), u'\0');
    std::copy(text.begin(), text.end(), r.doc.design.textsJa[7]);
    r.doc.options.voiceEvents[7] = 1;
    sounds.lastMove = [] { return 37 | 0x80; };
}

// The sound device plays out what it holds and the sound thread's end report is
// delivered on the loop.
void PlayOut(Rig& r, EventSounds& sounds) {
    r.rig->RunOut();
    ASSERT_TRUE(netwait::WaitUntil([&] { return !sounds.SoundPlaying(); }));
    r.loop.RunUntilIdle();
}

// A move is announced in turn: the move's sound, the good or bad move's sound
// once the first has ended or its pause has passed, and the move's speech once
// both are over. The calls return at once; the loop carries the rest.
TEST(EventSounds, AMovesSoundsPlayInTurnAndItsSpeechFollowsThem) {
    struct Row {
        const char* name;
        GameEvent rating;
        int ratingSound;
        int movePlayMode;
    };
    const Row rows[] = {
        {"a good move after the move's end", GameEvent::GoodMove, 10, -1},
        {"a bad move after the move's end", GameEvent::BadMove, 11, -1},
        {"a good move after the move's pause", GameEvent::GoodMove, 10, 250},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.doc.design.playMode[8] = row.movePlayMode;
        r.doc.design.playMode[row.ratingSound] = -1;
        EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
        GiveTheMovesSpeech(r, sounds);
        int moveEnds = 0, ratingEnds = 0;
        const gameplay::EventSoundWait move = sounds.Raise(GameEvent::MovePlayed, COLOR_BLACK, [&] { ++moveEnds; });
        const gameplay::EventSoundWait rating = sounds.Raise(row.rating, 95, [&] { ++ratingEnds; });
        const gameplay::EventSoundWait speech = sounds.Raise(GameEvent::MoveSpeech, COLOR_BLACK, [] {});
        EXPECT_EQ(move.untilEnd, row.movePlayMode < 0);
        EXPECT_EQ(move.pauseMs, std::max(row.movePlayMode, 0));
        EXPECT_TRUE(rating.untilEnd) << "it waits for the move's sound; its caller waits for its end";
        EXPECT_FALSE(speech.untilEnd);
        EXPECT_EQ(speech.pauseMs, 0);
        EXPECT_TRUE(sounds.Announcing());
        EXPECT_EQ(sounds.PlayedSounds(), std::vector<int>{8});
        EXPECT_TRUE(sounds.SpokenTexts().empty());

        PlayOut(r, sounds);
        if (row.movePlayMode > 0) {
            EXPECT_EQ(sounds.PlayedSounds(), std::vector<int>{8}) << "the pause runs from the sound's start";
            r.loop.Advance(uint64_t(row.movePlayMode) - 1);
            r.loop.RunUntilIdle();
            EXPECT_EQ(sounds.PlayedSounds(), std::vector<int>{8});
            r.loop.Advance(1);
            r.loop.RunUntilIdle();
        }
        EXPECT_EQ(moveEnds, row.movePlayMode < 0 ? 1 : 0);
        EXPECT_EQ(sounds.PlayedSounds(), (std::vector<int>{8, row.ratingSound}));
        EXPECT_TRUE(sounds.SpokenTexts().empty()) << "the rating's sound is still playing";
        EXPECT_EQ(ratingEnds, 0);

        PlayOut(r, sounds);
        EXPECT_EQ(ratingEnds, 1);
        EXPECT_EQ(sounds.SpokenTexts(), std::vector<std::u16string>{u" F 5"});
        EXPECT_FALSE(sounds.Announcing());
        EXPECT_EQ(moveEnds, row.movePlayMode < 0 ? 1 : 0);
    }
}

// A sound that is switched off, missing or cannot be played holds nothing: what
// follows it comes at once, and whoever waits for it hears at once.
TEST(EventSounds, ASoundThatDoesNotPlayHoldsNothingBack) {
    struct Row {
        const char* name;
        std::function<void(Rig&)> setUp;
        bool soundOn;
        std::vector<int> played;  // the sounds started, in order
        bool spokenAfterOneSound; // else spoken at once
    };
    const Row rows[] = {
        {"the move's sound switched off", [](Rig& r) { r.doc.options.soundEvents[8] = 0; }, true, {10}, true},
        // Choice 0: the design's own sound, which this design does not hold.
        {"the move's sound missing", [](Rig& r) { r.doc.design.sound[8] = 0; }, true, {10}, true},
        {"the good move's sound missing", [](Rig& r) { r.doc.design.sound[10] = 0; }, true, {8}, true},
        {"no sound device", [](Rig& r) { r.rig->SetFailOpen(true); }, true, {8, 10}, false},
        {"the program's sound effects off", [](Rig&) {}, false, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.doc.design.playMode[8] = -1;
        r.doc.design.playMode[10] = -1;
        row.setUp(r);
        EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
        sounds.soundOn = [&row] { return row.soundOn; };
        GiveTheMovesSpeech(r, sounds);
        int waits = 0, ends = 0;
        for (GameEvent event : {GameEvent::MovePlayed, GameEvent::GoodMove, GameEvent::MoveSpeech})
            waits += sounds.Raise(event, COLOR_BLACK, [&] { ++ends; }).untilEnd;
        if (row.spokenAfterOneSound) {
            EXPECT_TRUE(sounds.SpokenTexts().empty());
            PlayOut(r, sounds);
        }
        EXPECT_EQ(sounds.SpokenTexts().size(), 1u);
        EXPECT_EQ(sounds.PlayedSounds(), row.played);
        EXPECT_FALSE(sounds.Announcing()) << "nothing is left to wait for";
        EXPECT_EQ(ends, waits) << "every wait that was answered has ended";
    }
}

// The link's pass sound is played with the design's wait for it, as the pass event's
// own: the events after it wait for its end, or for its pause from its start, or
// not at all.
TEST(EventSounds, TheLinksPassSoundHoldsTheEventsAfterItAsItsPlayModeSays) {
    const struct {
        const char* name;
        int playMode;
    } rows[] = {{"until the end", -1}, {"a pause", 250}, {"no pause", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.doc.design.playMode[9] = row.playMode;
        r.doc.design.playMode[8] = 0;
        EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
        ASSERT_TRUE(sounds.PlayEventSound(9));
        sounds.Raise(GameEvent::MovePlayed, COLOR_BLACK);
        if (row.playMode == 0) {
            EXPECT_EQ(sounds.PlayedSounds(), (std::vector<int>{9, 8}));
        } else {
            EXPECT_EQ(sounds.PlayedSounds(), std::vector<int>{9}) << "the move's sound waits";
        }
        if (row.playMode > 0) {
            r.loop.Advance(uint64_t(row.playMode) - 1);
            r.loop.RunUntilIdle();
            EXPECT_EQ(sounds.PlayedSounds(), std::vector<int>{9});
            r.loop.Advance(1);
            r.loop.RunUntilIdle();
        } else if (row.playMode < 0) {
            PlayOut(r, sounds);
        }
        EXPECT_EQ(sounds.PlayedSounds(), (std::vector<int>{9, 8}));
        r.rig->RunOut();
    }
}

// What the game waits for after an event is the design's play mode of its sound,
// and only for a sound that started.
TEST(EventSounds, TheGameWaitsAsTheDesignsPlayModeSays) {
    struct Row {
        const char* name;
        int playMode;
        bool soundOn;
        bool waited; // the game hands in an end report
        gameplay::EventSoundWait wait;
    };
    const Row rows[] = {
        {"until the end", -1, true, true, {true, 0}},
        {"a pause", 250, true, true, {false, 250}},
        {"no pause", 0, true, true, {false, 0}},
        {"the sound is switched off", -1, false, true, {false, 0}},
        {"nobody waits for it", -1, true, false, {false, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.doc.design.playMode[9] = row.playMode;
        r.doc.options.soundEvents[9] = row.soundOn ? 1 : 0;
        EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
        std::atomic<int> ends{0};
        std::function<void()> ended;
        if (row.waited) ended = [&ends] { ++ends; };
        const gameplay::EventSoundWait wait = sounds.Raise(GameEvent::Pass, COLOR_WHITE, ended);
        EXPECT_EQ(wait.untilEnd, row.wait.untilEnd);
        EXPECT_EQ(wait.pauseMs, row.wait.pauseMs);
        EXPECT_EQ(ends.load(), 0) << "the sound is still playing";
        r.rig->RunOut();
        EXPECT_TRUE(netwait::WaitUntil([&] { return !sounds.SoundPlaying(); }));
        EXPECT_EQ(ends.load(), 0) << "the end is reported on this thread, through its loop";
        r.loop.RunUntilIdle();
        EXPECT_EQ(ends.load(), row.wait.untilEnd ? 1 : 0);
    }
}

// The thinking-time tick is no announcement: the events raised after it neither
// wait for it nor for its pause. The game waits for it as the design's play mode
// for the tick says: to its end, reported through the loop once it has played,
// or for the pause from its start.
TEST(EventSounds, TheGameWaitsForTheThinkingTickAsItsPlayModeSays) {
    struct Row {
        const char* name;
        int playMode;
        bool soundOn;
        gameplay::EventSoundWait wait;
    };
    const Row rows[] = {
        {"until the end", -1, true, {true, 0}},
        {"a pause", 400, true, {false, 400}},
        {"no pause", 0, true, {false, 0}},
        {"the tick is switched off", -1, false, {false, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.doc.design.playMode[7] = row.playMode;
        r.doc.options.soundEvents[7] = row.soundOn ? 1 : 0;
        EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
        std::atomic<int> ends{0};
        const gameplay::EventSoundWait wait = sounds.Raise(GameEvent::ThinkingSound, PLAYER_HUMAN, [&ends] { ++ends; });
        EXPECT_EQ(wait.untilEnd, row.wait.untilEnd);
        EXPECT_EQ(wait.pauseMs, row.wait.pauseMs);
        EXPECT_EQ(sounds.PlayedSounds(), row.soundOn ? std::vector<int>{7} : std::vector<int>{});
        EXPECT_FALSE(sounds.Announcing()) << "the events after the tick do not wait for it";
        r.rig->RunOut();
        EXPECT_TRUE(netwait::WaitUntil([&] { return !sounds.SoundPlaying(); }));
        EXPECT_EQ(ends.load(), 0) << "the end is reported on this thread, through its loop";
        r.loop.RunUntilIdle();
        EXPECT_EQ(ends.load(), row.wait.untilEnd ? 1 : 0);
    }
}

TEST(EventSounds, SpokenTextsFillInTheirVariables) {
    Rig r;
    EventSounds sounds(r.doc, {}, &r.loop);
    int toMove = COLOR_WHITE;
    int lastMove = 37 | 0x80; // black played F5
    sounds.sideToMove = [&toMove] { return toMove; };
    sounds.lastMove = [&lastMove] { return lastMove; };
    sounds.playerName = [](int side) { return side == COLOR_BLACK ? u"花子" : u"Shirotae"; };
    struct Row {
        const char* name;
        std::u16string text;
        bool japanese;
        GameEvent event;
        int value;
        int toMove;
        int lastMove;
        std::u16string spoken;
    };
    const Row rows[] = {
        {"move, Japanese", u"%MOVE%%LASTTURN%", true, GameEvent::MovePlayed, COLOR_BLACK, COLOR_WHITE, 37 | 0x80,
         u" F 5先手"},
        {"move, English", u"%LASTTURN% played %MOVE%", false, GameEvent::MovePlayed, COLOR_WHITE, COLOR_BLACK, 0,
         u"the Second Player played  A 1"},
        {"no move yet", u"%MOVE%", true, GameEvent::GameStart, 0, COLOR_BLACK, -1, u"E 5"},
        // White passed: black is to move, and the side not to move is named.
        {"pass", u"%NOTTURN%はパスです", true, GameEvent::Pass, COLOR_WHITE, COLOR_BLACK, 37 | 0x80, u"後手はパスです"},
        {"turn", u"対局を開始しました。%TURN%番です。", true, GameEvent::GameStart, 0, COLOR_WHITE, -1,
         u"対局を開始しました。後手番です。"},
        {"no side to move after the game", u"[%TURN%]", true, GameEvent::GameEnded, 0, 0, 37 | 0x80, u"[]"},
        {"seconds", u"%SEC%Second", false, GameEvent::TimeAnnouncement, 30, COLOR_WHITE, -1, u"30Second"},
        {"unknown variables are not read out", u"a%WHO%b", false, GameEvent::GameEnded, 0, 0, -1, u"ab"},
        {"an unclosed percent sign is dropped", u"100%", false, GameEvent::GameEnded, 0, 0, -1, u"100"},
        {"a value naming a variable is filled too", u"%GREETING%", true, GameEvent::GameStart, 0, COLOR_WHITE, -1,
         u"後手さん"},
        {"the players' names", u"%FIRST%対%SECOND%", true, GameEvent::GameStart, 0, COLOR_BLACK, -1, u"花子対Shirotae"},
        {"the players' names, English", u"%SECOND% against %FIRST%", false, GameEvent::GameEnded, 0, 0, -1,
         u"Shirotae against 花子"},
    };
    // Every greeting of the day names the side to move.
    for (int slot : {11, 12, 13}) {
        const std::u16string g = u"%TURN%さん";
        std::fill(std::begin(r.doc.design.textsJa[slot]), std::end(r.doc.design.textsJa[slot]), u'\0');
        std::copy(g.begin(), g.end(), r.doc.design.textsJa[slot]);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        toMove = row.toMove;
        lastMove = row.lastMove;
        EXPECT_EQ(sounds.Expand(row.text, row.japanese, row.event, row.value), row.spoken);
    }
    // A greeting that names the first player speaks the name.
    for (int slot : {11, 12, 13}) {
        const std::u16string g = u"%FIRST%さん";
        std::fill(std::begin(r.doc.design.textsJa[slot]), std::end(r.doc.design.textsJa[slot]), u'\0');
        std::copy(g.begin(), g.end(), r.doc.design.textsJa[slot]);
    }
    toMove = COLOR_BLACK;
    EXPECT_EQ(sounds.Expand(u"%GREETING%", true, GameEvent::GameStart, 0), u"花子さん");

    // Phrases being edited, not yet stored, name the sides and greet in their
    // own words; the stored design is left as it is.
    ThemeRecord editing = r.doc.design;
    const std::u16string black = u"黒", hello = u"やあ";
    std::fill(std::begin(editing.textsJa[9]), std::end(editing.textsJa[9]), u'\0');
    std::copy(black.begin(), black.end(), editing.textsJa[9]);
    for (int slot : {11, 12, 13}) {
        std::fill(std::begin(editing.textsJa[slot]), std::end(editing.textsJa[slot]), u'\0');
        std::copy(hello.begin(), hello.end(), editing.textsJa[slot]);
    }
    EXPECT_EQ(sounds.Expand(u"%GREETING%%TURN%番です", true, GameEvent::GameStart, 0, &editing), u"やあ黒番です");
    EXPECT_EQ(sounds.Expand(u"%TURN%番です", true, GameEvent::GameStart, 0), u"先手番です");
}

TEST(EventSounds, TheSecondsOfTheRunningTurnAreSpokenInStepsOfTheInterval) {
    Rig r;
    EventSounds sounds(r.doc, {}, &r.loop);
    int elapsed = 0;
    sounds.turnElapsedMs = [&elapsed] { return elapsed; };
    const struct {
        const char* name;
        int unit;
        int elapsedMs;
        std::u16string spoken;
    } rows[] = {{"rounded down", 5, 7400, u"5"}, {"rounded up", 5, 7600, u"10"}, {"whole seconds", 1, 12499, u"12"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        r.doc.options.turnTimeInterval = row.unit;
        elapsed = row.elapsedMs;
        EXPECT_EQ(sounds.Expand(u"%SEC%", true, GameEvent::MovePlayed, COLOR_BLACK), row.spoken);
    }
}

TEST(EventSounds, WithoutASoundServerEverythingStaysQuiet) {
    Rig r;
    platform::media::SetAudioServer("unix:" + r.root.File("no-such-socket"));
    std::fill(std::begin(r.doc.options.voiceEvents), std::end(r.doc.options.voiceEvents), 1);
    {
        EventSounds sounds(r.doc, {}, &r.loop);
        sounds.PlayStartupSound();
        sounds.SpeakStartupPhrase();
        sounds.Raise(GameEvent::GameStart, 0);
        sounds.Raise(GameEvent::MovePlayed, COLOR_BLACK);
        EXPECT_EQ(sounds.PlayedSounds(), (std::vector<int>{0, 1, 8}));
    }
    platform::media::SetAudioServer("");
}

// The start-up and closing sounds and phrases follow the application's sound
// effects and voice switches (効果音, 音声) as well as the options' own.
TEST(EventSounds, StartAndCloseFollowTheApplicationsSoundAndVoiceSwitches) {
    struct Row {
        const char* name;
        bool sound, voice;
    };
    const Row rows[] = {{"both on", true, true}, {"sound effects off", false, true}, {"voice off", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        std::fill(std::begin(r.doc.options.voiceEvents), std::end(r.doc.options.voiceEvents), 1);
        EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
        const std::vector<std::u16string> voices = sounds.VoiceNames();
        if (!voices.empty()) std::copy(voices[0].begin(), voices[0].end(), r.doc.options.voiceName);
        sounds.soundOn = [&row] { return row.sound; };
        sounds.speechOn = [&row] { return row.voice; };
        sounds.PlayStartupSound();
        EXPECT_EQ(sounds.PlayedSounds(), row.sound ? std::vector<int>{0} : std::vector<int>{});
        sounds.SpeakStartupPhrase();
        // The phrase is synthesised on its own thread and plays on the rig's one
        // device once it is ready: the closing sound comes after both have ended.
        EXPECT_TRUE(netwait::WaitUntil([&] {
            r.rig->RunOut();
            return !sounds.SoundPlaying() && !sounds.Speaking();
        }));
        EXPECT_EQ(sounds.PlayClosingSound(), row.sound);
        sounds.SpeakClosingPhrase();
        EXPECT_EQ(sounds.PlayedSounds(), row.sound ? (std::vector<int>{0, 5}) : std::vector<int>{});
        if (!row.voice || !voices.empty()) {
            EXPECT_EQ(sounds.SpokenTexts().size(), row.voice ? 2u : 0u) << "the start and the closing phrase";
        }
        r.rig->RunOut();
    }
}

// The start and the close wait for the end of a sound by its length: a sound of
// twelve seconds is waited for to its end.
TEST(EventSounds, TheLengthOfTheSoundStartedLastIsKnown) {
    Rig r;
    const std::string native = r.paths.Folders().resource + "Design/Sound3.dat";
    CWave wave;
    wave.SetFormat(2, 8000, 16);
    wave.FrameCount() = 8000 * 12;
    ASSERT_EQ(wave.Open(platform::ProgramPath(native).c_str(), WAVEOPEN_WRITE_DATAFILE), 0);
    std::vector<uint8_t> pcm(size_t(8000 * 12 * 4), 0x10);
    wave.Write(pcm.data(), int32_t(pcm.size()));
    wave.Close();
    r.doc.design.sound[5] = 3;
    r.doc.design.playMode[5] = -1;
    EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
    ASSERT_TRUE(sounds.PlayStartupSound());
    EXPECT_EQ(sounds.LastSoundMs(), 100u) << "built-in sound 1: 800 frames at 8000 Hz";
    r.rig->RunOut();
    ASSERT_TRUE(netwait::WaitUntil([&] { return !sounds.SoundPlaying(); }));
    ASSERT_TRUE(sounds.PlayClosingSound());
    EXPECT_EQ(sounds.LastSoundMs(), 12000u);
    // Played to its end by the device's clock (the sound thread refills it meanwhile).
    EXPECT_TRUE(netwait::WaitUntil([&] {
        if (!sounds.SoundPlaying()) return true;
        r.rig->Advance(10);
        return false;
    }));
}

TEST(EventSounds, ClosingSoundAndPhraseFollowTheirSwitchesAndTheDesignsPause) {
    Rig r;
    r.doc.design.playMode[5] = 700;
    {
        EventSounds sounds(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
        EXPECT_EQ(sounds.ClosingPause(), 700);
        ASSERT_TRUE(sounds.PlayClosingSound());
        EXPECT_EQ(sounds.PlayedSounds(), std::vector<int>{5});
        EXPECT_TRUE(sounds.SoundPlaying());
        r.rig->RunOut();
        // The end is reported by the sound thread; the close sequence waits for it.
        EXPECT_TRUE(netwait::WaitUntil([&] { return !sounds.SoundPlaying(); }));
        // Speech is off in the rig: nothing is spoken and nothing waits for it.
        EXPECT_FALSE(sounds.SpeakClosingPhrase());
        EXPECT_FALSE(sounds.Speaking());
        EXPECT_TRUE(sounds.SpokenTexts().empty());
    }
    r.doc.options.soundEvents[5] = 0;
    EventSounds quiet(r.doc, [rig = r.rig] { return rig->Make(); }, &r.loop);
    EXPECT_FALSE(quiet.PlayClosingSound());
    EXPECT_TRUE(quiet.PlayedSounds().empty());
    EXPECT_FALSE(quiet.SoundPlaying());
}

} // namespace
