// Speech starts and returns: the text is synthesised on a thread of its own and
// played through a fake output device; a stop ends a synthesis still running.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "game/sound/Tts.h"
#include "tests/support/WaitUntil.h"

using platform::media::FakeAudioRig;

namespace {

constexpr int kRate = 16000;

// A synthesiser that makes `samples` counting samples once the test lets it go;
// it notes the thread it ran on and stops early when cancelled.
struct ScriptedSynth {
    std::atomic<bool> release{true};
    std::atomic<bool> ok{true};
    std::atomic<int> samples{800};
    std::atomic<int> calls{0};
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::thread::id thread;

    CTts::Synthesiser Function() {
        return [this](const std::string&, const std::string&, std::vector<int16_t>& pcm, int* rate,
                      const std::atomic<bool>& cancel) {
            {
                std::lock_guard lock(mutex);
                thread = std::this_thread::get_id();
            }
            ++calls;
            netwait::WaitUntil([&] { return release.load() || cancel.load(); });
            if (cancel) cancelled = true;
            *rate = kRate;
            for (int i = 0; i < samples; ++i) pcm.push_back(int16_t(i * 7));
            return ok.load();
        };
    }
    std::thread::id Thread() {
        std::lock_guard lock(mutex);
        return thread;
    }
};

struct SpeechRig {
    std::shared_ptr<FakeAudioRig> rig = std::make_shared<FakeAudioRig>();
    ScriptedSynth synth;
    CTts tts{[r = rig] { return r->Make(); }, synth.Function()};

    SpeechRig() {
        tts.InitWith({{u"Test voice", 0x409, "test"}});
        EXPECT_TRUE(tts.SelectVoice(0));
    }
    // Plays the fake device's clock until the speech has ended.
    bool PlayToTheEnd() {
        return netwait::WaitUntil([&] {
            if (!tts.IsSpeaking()) return true;
            rig->Advance(10);
            return false;
        });
    }
};

// What waits for the end of a speech learns how long it plays once its text is
// synthesised, however long that is.
TEST(Speech, TheLengthOfASpeechIsKnownOnceItIsSynthesised) {
    SpeechRig r;
    r.synth.release = false;
    r.synth.samples = kRate * 12;
    ASSERT_TRUE(r.tts.Speak(u"A long closing phrase"));
    EXPECT_EQ(r.tts.SpeechLengthMs(), 0) << "no length while the text is synthesised";
    r.synth.release = true;
    EXPECT_TRUE(netwait::WaitUntil([&] { return r.tts.SpeechLengthMs() != 0; }));
    EXPECT_EQ(r.tts.SpeechLengthMs(), 12000);
    EXPECT_TRUE(r.tts.IsSpeaking());
    r.tts.StopSpeaking();
    // The next speech has no length until it is synthesised in turn.
    r.synth.release = false;
    ASSERT_TRUE(r.tts.Speak(u"Again"));
    EXPECT_EQ(r.tts.SpeechLengthMs(), 0);
    r.tts.StopSpeaking();
}

TEST(Speech, SpeakReturnsBeforeTheTextIsSynthesisedAndThenPlaysIt) {
    SpeechRig r;
    r.synth.release = false;
    ASSERT_TRUE(r.tts.Speak(u"Black played F5"));
    EXPECT_TRUE(r.tts.IsSpeaking()) << "speaking from the start, while the text is synthesised";
    r.synth.release = true;
    ASSERT_TRUE(netwait::WaitUntil([&] { return r.synth.calls == 1; }));
    EXPECT_NE(r.synth.Thread(), std::this_thread::get_id()) << "synthesised off the calling thread";
    ASSERT_TRUE(r.PlayToTheEnd());
    const std::vector<uint8_t> played = r.rig->Played();
    ASSERT_EQ(played.size(), 800u * 2);
    for (size_t i = 0; i < 800; ++i)
        ASSERT_EQ(int16_t(played[2 * i] | played[2 * i + 1] << 8), int16_t(i * 7)) << "sample " << i;
    EXPECT_EQ(r.rig->LastFormat().rate, kRate);
}

TEST(Speech, AStopDuringTheSynthesisCancelsItAndPlaysNothing) {
    SpeechRig r;
    r.synth.release = false;
    ASSERT_TRUE(r.tts.Speak(u"one two three four five six seven eight nine ten"));
    ASSERT_TRUE(netwait::WaitUntil([&] { return r.synth.calls == 1; }));
    r.tts.StopSpeaking();
    EXPECT_FALSE(r.tts.IsSpeaking());
    EXPECT_TRUE(r.synth.cancelled);
    EXPECT_EQ(r.rig->Opens(), 0) << "no stream started after the stop";
    // The next text is spoken as usual.
    r.synth.release = true;
    ASSERT_TRUE(r.tts.Speak(u"again"));
    ASSERT_TRUE(r.PlayToTheEnd());
    EXPECT_EQ(r.rig->Played().size(), 800u * 2);
}

// Whatever goes wrong after the start ends the speech without a sound; the start
// itself fails only without a voice.
TEST(Speech, ASpeechThatCannotBeMadeOrPlayedEndsQuietly) {
    const struct {
        const char* name;
        bool synthesised;
        int samples;
        bool deviceFails;
    } rows[] = {
        {"synthesis fails", false, 800, false},
        {"nothing synthesised", true, 0, false},
        {"no device", true, 800, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SpeechRig r;
        r.synth.ok = row.synthesised;
        r.synth.samples = row.samples;
        r.rig->SetFailOpen(row.deviceFails);
        EXPECT_TRUE(r.tts.Speak(u"hello"));
        EXPECT_TRUE(netwait::WaitUntil([&] { return !r.tts.IsSpeaking(); }));
        EXPECT_TRUE(r.rig->Played().empty());
    }
    SpeechRig none;
    EXPECT_FALSE(none.tts.SelectVoice(-1));
    EXPECT_FALSE(none.tts.Speak(u"hello"));
    EXPECT_FALSE(none.tts.IsSpeaking());
    EXPECT_EQ(none.synth.calls, 0);
}

} // namespace
