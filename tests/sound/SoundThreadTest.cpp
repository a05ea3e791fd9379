// The sound thread's buffer rules, against output and input devices that keep
// time by a clock the test drives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "game/sound/Sound.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

using platform::media::FakeAudioRig;

namespace {

// Writes `frames` frames of a counting pattern as a data file.
std::u16string MakeSound(const testsupport::TempFolder& dir, const std::string& name, int channels, int rate, int bits,
                         int frames) {
    CWave wave;
    wave.SetFormat(channels, rate, bits);
    wave.FrameCount() = frames;
    std::u16string path = dir.Wide(name);
    EXPECT_EQ(wave.Open(path.c_str(), WAVEOPEN_WRITE_DATAFILE), 0);
    std::vector<uint8_t> data(size_t(frames) * channels * (bits / 8));
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + 1);
    if (!data.empty()) {
        EXPECT_EQ(wave.Write(data.data(), int32_t(data.size())), int32_t(data.size()));
    }
    wave.Close();
    return path;
}

struct Rig {
    std::shared_ptr<FakeAudioRig> rig = std::make_shared<FakeAudioRig>();
    std::atomic<int> ends{0};
    CSound sound{[r = rig] { return r->Make(); }};

    CSound::Notify Counter() {
        return [this] { ++ends; };
    }
    // Plays the fake clock until cond holds (each round 10 ms of sound).
    template <class Cond>
    bool PlayUntil(Cond cond) {
        return netwait::WaitUntil([&] {
            if (cond()) return true;
            rig->Advance(10);
            return false;
        });
    }
};

TEST(SoundThread, BufferSizesHoldWholeFramesOfAFifthOfASecond) {
    struct Row {
        const char* name;
        int channels, rate, bits;
        size_t buffer;
    };
    const Row rows[] = {{"CD stereo", 2, 44100, 16, 35280},
                        {"8-bit mono 11 kHz", 1, 11025, 8, 2205},
                        {"16-bit mono 22 kHz", 1, 22050, 16, 8820},
                        {"24-bit stereo 48 kHz", 2, 48000, 24, 57600}};
    testsupport::TempFolder dir("ks_sound_");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        auto path = MakeSound(dir, "s.dat", row.channels, row.rate, row.bits, row.rate); // one second
        ASSERT_TRUE(r.sound.Play(path.c_str(), r.Counter(), false));
        EXPECT_EQ(r.sound.PlayBufferSize(), int32_t(row.buffer));
        auto submitted = r.rig->Submitted();
        ASSERT_EQ(submitted.size(), 2u);
        EXPECT_EQ(submitted[0], row.buffer);
        EXPECT_EQ(submitted[1], row.buffer);
        EXPECT_EQ(r.rig->LastFormat().rate, row.rate);
        ASSERT_TRUE(r.PlayUntil([&] { return r.ends == 1; }));
        // Every byte of the sound was played, in order.
        size_t bytes = size_t(row.rate) * row.channels * (row.bits / 8);
        EXPECT_EQ(r.rig->Played().size(), bytes);
    }
}

// How a sound of a given length is cut into buffers, and that it ends once.
TEST(SoundThread, LastBufferAndOneEndNotification) {
    struct Row {
        const char* name;
        int frames; // 44,100 Hz 16-bit stereo: 8,820 frames per buffer
        std::vector<size_t> submitted;
    };
    const Row rows[] = {
        {"shorter than a buffer", 1000, {4000}},
        {"empty", 0, {0}},
        {"a buffer and a half", 13230, {35280, 17640}},
        {"exactly two buffers ends with an empty last", 17640, {35280, 35280, 0}},
        {"five and a bit", 44200, {35280, 35280, 35280, 35280, 35280, 400}},
    };
    testsupport::TempFolder dir("ks_sound_");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        auto path = MakeSound(dir, "s.dat", 2, 44100, 16, row.frames);
        ASSERT_TRUE(r.sound.Play(path.c_str(), r.Counter(), false));
        EXPECT_TRUE(r.sound.IsActive());
        ASSERT_TRUE(r.PlayUntil([&] { return !r.sound.IsActive(); }));
        EXPECT_EQ(r.ends, 1);
        EXPECT_EQ(r.rig->Submitted(), row.submitted);
        EXPECT_EQ(r.rig->Closes(), 1);
        // Nothing more arrives however long the clock runs.
        r.rig->Advance(2000);
        EXPECT_EQ(r.ends, 1);
    }
}

TEST(SoundThread, StopEndsAfterTheQueuedBuffersAndStillNotifiesOnce) {
    testsupport::TempFolder dir("ks_sound_");
    Rig r;
    auto path = MakeSound(dir, "long.dat", 2, 44100, 16, 44100 * 10);
    ASSERT_TRUE(r.sound.Play(path.c_str(), r.Counter(), false));
    r.rig->Advance(450); // two buffers played; wait for their refills
    ASSERT_TRUE(netwait::WaitUntil([&] { return r.rig->Submitted().size() == 4; }));
    // The request is made here, so the stop thread only waits for the end.
    r.sound.RequestStop();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        r.sound.Stop();
        stopped = true;
    });
    ASSERT_TRUE(r.PlayUntil([&] { return stopped.load(); }));
    stopper.join();
    EXPECT_EQ(r.ends, 1);
    EXPECT_FALSE(r.sound.IsActive());
    // The two queued buffers played to their end, then one empty last buffer.
    EXPECT_EQ(r.rig->Played().size(), size_t(35280) * 4);
    auto submitted = r.rig->Submitted();
    EXPECT_EQ(submitted, (std::vector<size_t>{35280, 35280, 35280, 35280, 0}));
    // A second stop returns at once.
    r.sound.Stop();
    EXPECT_EQ(r.ends, 1);
}

TEST(SoundThread, RequestStopReturnsAtOnceAndTheEndFollows) {
    testsupport::TempFolder dir("ks_sound_");
    Rig r;
    auto path = MakeSound(dir, "long.dat", 2, 44100, 16, 44100 * 10);
    ASSERT_TRUE(r.sound.Play(path.c_str(), r.Counter(), false));
    r.sound.RequestStop();
    EXPECT_EQ(r.ends, 0);
    ASSERT_TRUE(r.PlayUntil([&] { return r.ends == 1; }));
    EXPECT_EQ(r.rig->Played().size(), size_t(35280) * 2);
}

TEST(SoundThread, UnplayableSoundsFailWithoutNotifying) {
    testsupport::TempFolder dir("ks_sound_");
    testsupport::WriteBytes(dir.File("junk.wav"), std::vector<uint8_t>(100, 'x'));
    struct Row {
        const char* name;
        std::u16string path;
        bool failOpen;
    };
    const Row rows[] = {
        {"missing file", dir.Wide("missing.dat"), false},
        {"not a data file", dir.Wide("junk.wav"), false},
        {"device refuses", MakeSound(dir, "ok.dat", 1, 8000, 16, 800), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.rig->SetFailOpen(row.failOpen);
        EXPECT_FALSE(r.sound.Play(row.path.c_str(), r.Counter(), false));
        EXPECT_FALSE(r.sound.IsActive());
        r.rig->Advance(1000);
        EXPECT_EQ(r.ends, 0);
        // The object is usable again afterwards.
        r.rig->SetFailOpen(false);
        auto good = MakeSound(dir, "good.dat", 1, 8000, 16, 800);
        EXPECT_TRUE(r.sound.Play(good.c_str(), r.Counter(), false));
        ASSERT_TRUE(r.PlayUntil([&] { return r.ends == 1; }));
    }
}

// The end of the sound that a new one replaces goes to its own owner, never to
// the new sound's owner.
TEST(SoundThread, ReplacedSoundsEndGoesToItsOwnOwner) {
    testsupport::TempFolder dir("ks_sound_");
    Rig r;
    std::atomic<int> first{0}, second{0};
    auto path = MakeSound(dir, "long.dat", 2, 44100, 16, 44100 * 5);
    ASSERT_TRUE(r.sound.Play(
        path.c_str(), [&] { ++first; }, false));
    r.rig->Advance(100);
    std::atomic<bool> started{false};
    std::thread player([&] {
        EXPECT_TRUE(r.sound.Play(
            path.c_str(), [&] { ++second; }, false));
        started = true;
    });
    ASSERT_TRUE(r.PlayUntil([&] { return started.load(); }));
    player.join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    ASSERT_TRUE(r.PlayUntil([&] { return second == 1; }));
    EXPECT_EQ(first, 1);
}

// A sound begun from another thread while the last one's end notice runs plays
// on after that notice, and its own end still comes once.
TEST(SoundThread, ASoundBegunDuringTheLastOnesEndNoticeIsNotTakenAsEnded) {
    testsupport::TempFolder dir("ks_sound_");
    Rig r;
    auto shortPath = MakeSound(dir, "short.dat", 2, 44100, 16, 1000);
    auto longPath = MakeSound(dir, "long.dat", 2, 44100, 16, 44100 * 5);
    std::atomic<bool> inNotice{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> firstEnds{0};
    ASSERT_TRUE(r.sound.Play(
        shortPath.c_str(),
        [&, released] {
            inNotice = true;
            released.wait();
            ++firstEnds;
        },
        false));
    ASSERT_TRUE(r.PlayUntil([&] { return inNotice.load(); }));

    // Meanwhile the interface thread ends what it still sees playing and begins
    // the next sound.
    r.sound.Abort();
    ASSERT_TRUE(r.sound.Play(longPath.c_str(), r.Counter(), false));
    const size_t submitted = r.rig->Submitted().size();
    release.set_value();
    // The sound thread refills the new sound only after the notice has ended.
    ASSERT_TRUE(r.PlayUntil([&] { return r.rig->Submitted().size() > submitted; }));
    EXPECT_EQ(firstEnds, 1);
    EXPECT_TRUE(r.sound.IsActive()) << "the new sound plays on";
    EXPECT_EQ(r.ends, 0);

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        r.sound.Stop();
        stopped = true;
    });
    ASSERT_TRUE(r.PlayUntil([&] { return stopped.load(); }));
    stopper.join();
    EXPECT_FALSE(r.sound.IsActive());
    EXPECT_EQ(r.ends, 1);
    EXPECT_EQ(firstEnds, 1);
}

// A device that never hands its buffers back cannot hold a waiting caller or a
// stop for ever: the playback is ended by force and still notified.
TEST(SoundThread, StuckDeviceIsClosedByForce) {
    testsupport::TempFolder dir("ks_sound_");
    auto path = MakeSound(dir, "short.dat", 1, 8000, 16, 400);
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "waiting play" : "stop");
        Rig r;
        r.sound.SetOverrunMargin(0);
        r.rig->SetStuck(true);
        ASSERT_TRUE(r.sound.Play(path.c_str(), r.Counter(), wait));
        if (!wait) r.sound.Stop();
        EXPECT_FALSE(r.sound.IsActive());
        EXPECT_EQ(r.ends, 1);
        EXPECT_EQ(r.rig->Closes(), 1);
    }
}

TEST(SoundThread, SilenceRunsUntilStoppedAndNotifiesNobody) {
    Rig r;
    ASSERT_TRUE(r.sound.PlaySilence());
    // Five seconds of 50 ms buffers, each refilled as it comes back.
    ASSERT_TRUE(r.PlayUntil([&] { return r.rig->Submitted().size() > 100; }));
    auto submitted = r.rig->Submitted();
    for (size_t i = 0; i + 1 < submitted.size(); ++i) ASSERT_EQ(submitted[i], 8820u);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        r.sound.Stop();
        stopped = true;
    });
    ASSERT_TRUE(r.PlayUntil([&] { return stopped.load(); }));
    stopper.join();
    EXPECT_EQ(r.rig->Submitted().back(), 0u);
    for (uint8_t b : r.rig->Played()) ASSERT_EQ(b, 0);
    EXPECT_EQ(r.ends, 0);
}

TEST(SoundThread, StreamFromAFillerPlaysEverythingItGives) {
    Rig r;
    int calls = 0;
    ASSERT_TRUE(r.sound.PlayStream(
        {1, 8000, 16, false},
        [&](uint8_t* buffer, int32_t* length) {
            ++calls;
            std::fill(buffer, buffer + *length, uint8_t(calls));
            if (calls == 3) {
                *length = 100;
                return 1;
            }
            return 0;
        },
        r.Counter()));
    ASSERT_TRUE(r.PlayUntil([&] { return r.ends == 1; }));
    EXPECT_EQ(r.rig->Played().size(), 3200u * 2 + 100);
    EXPECT_EQ(calls, 3);
}

// A stream asked for while another plays does not cut it: the one playing is
// stopped, so the buffers it has queued play to their end, and the new one
// follows; one asked for behind that ends the new one the same way. Every
// stream's end is reported once, in turn, and nobody waits meanwhile.
TEST(SoundThread, AStreamAskedForWhileAnotherPlaysFollowsTheBuffersQueuedBeforeIt) {
    Rig r;
    std::mutex orderMutex;
    std::string order; // the streams' ends, in turn
    auto endOf = [&](char name) {
        return [&, name] {
            std::lock_guard lock(orderMutex);
            order += name;
        };
    };
    // 8000 Hz 16-bit mono: buffers of 3200 bytes. A and B would go on for ever,
    // C gives a buffer and a half.
    auto endless = [](uint8_t value) {
        return [value](uint8_t* buffer, int32_t* length) {
            std::fill(buffer, buffer + *length, value);
            return 0;
        };
    };
    const platform::media::AudioFormat format{1, 8000, 16, false};
    ASSERT_TRUE(r.sound.PlayStreamAfter(format, endless('A'), endOf('A')));
    ASSERT_EQ(r.rig->Opens(), 1) << "nothing played: it begins at once";
    ASSERT_TRUE(r.sound.PlayStreamAfter(format, endless('B'), endOf('B')));
    int given = 0;
    ASSERT_TRUE(r.sound.PlayStreamAfter(
        format,
        [&given](uint8_t* buffer, int32_t* length) {
            *length = given == 0 ? *length : *length / 2;
            std::fill(buffer, buffer + *length, uint8_t('C'));
            return ++given == 2 ? 1 : 0;
        },
        endOf('C')));
    EXPECT_EQ(r.rig->Opens(), 1) << "the later ones wait for the one playing";
    EXPECT_EQ(r.rig->Closes(), 0);
    ASSERT_TRUE(r.PlayUntil([&] {
        std::lock_guard lock(orderMutex);
        return order.size() == 3;
    }));
    EXPECT_EQ(order, "ABC");
    EXPECT_EQ(r.rig->Opens(), 3);
    const std::vector<uint8_t> played = r.rig->Played();
    std::string heard;
    for (uint8_t b : played) heard += char(b);
    EXPECT_EQ(heard, std::string(6400, 'A') + std::string(6400, 'B') + std::string(4800, 'C'));
    EXPECT_FALSE(r.sound.IsActive());
}

// A stop ends the stream playing and every one waiting behind it: those never
// start, and each reports its end.
TEST(SoundThread, AStopDropsTheStreamsWaitingAndReportsTheirEnds) {
    Rig r;
    const platform::media::AudioFormat format{1, 8000, 16, false};
    auto silence = [](uint8_t* buffer, int32_t* length) {
        std::fill(buffer, buffer + *length, uint8_t(0));
        return 0;
    };
    std::atomic<int> waitingEnds{0};
    ASSERT_TRUE(r.sound.PlayStreamAfter(format, silence, r.Counter()));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(r.sound.PlayStreamAfter(format, silence, [&] { ++waitingEnds; }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        r.sound.Stop();
        stopped = true;
    });
    // The clock runs only once the stop has dropped the waiting streams: were
    // it to run before, the first would end and the next begin, as it should.
    ASSERT_TRUE(netwait::WaitUntil([&] { return waitingEnds.load() == 2; }));
    ASSERT_TRUE(r.PlayUntil([&] { return stopped.load(); }));
    stopper.join();
    EXPECT_EQ(waitingEnds, 2);
    EXPECT_EQ(r.ends, 1);
    EXPECT_EQ(r.rig->Opens(), 1) << "the waiting streams never started";
    EXPECT_FALSE(r.sound.IsActive());
}

// An input device whose buffers the test fills by hand.
class FakeIn : public platform::media::AudioIn {
public:
    struct Shared {
        std::mutex mutex;
        std::deque<std::pair<void*, int>> buffers;
        Data data;
        int opens = 0;
        int closes = 0;
        bool canCut = false;
        int cuts = 0;
    };
    explicit FakeIn(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    bool Open(const platform::media::AudioFormat&, Data data) override {
        std::lock_guard lock(s_->mutex);
        s_->data = std::move(data);
        ++s_->opens;
        return true;
    }
    bool Cut() override {
        std::lock_guard lock(s_->mutex);
        ++s_->cuts;
        return s_->canCut;
    }
    bool AddBuffer(void* data, size_t, int tag) override {
        std::lock_guard lock(s_->mutex);
        s_->buffers.push_back({data, tag});
        return true;
    }
    void Close() override {
        std::lock_guard lock(s_->mutex);
        s_->buffers.clear();
        ++s_->closes;
    }
    std::shared_ptr<Shared> s_;
};

struct Recorder {
    std::mutex mutex;
    std::vector<int32_t> blocks; // bytes of each callback; -1 for the end
    std::vector<int> marks;      // the first byte of each block with data
    int stopAfter = 3;
    static int Callback(void* context, const uint8_t* data, int32_t bytes) {
        auto* self = static_cast<Recorder*>(context);
        std::lock_guard lock(self->mutex);
        self->blocks.push_back(data ? bytes : -1);
        if (data && bytes > 0) self->marks.push_back(data[0]);
        return int(self->blocks.size()) >= self->stopAfter ? 1 : 0;
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return blocks.size();
    }
};

// Hands back the oldest buffer queued with the fake device, `bytes` of it filled
// with `mark`; false when none is queued.
bool HandBack(FakeIn::Shared& shared, size_t bytes, uint8_t mark) {
    std::pair<void*, int> next;
    platform::media::AudioIn::Data data;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.buffers.empty()) return false;
        next = shared.buffers.front();
        shared.buffers.pop_front();
        data = shared.data;
    }
    std::memset(next.first, mark, bytes);
    data(next.second, bytes);
    return true;
}

size_t QueuedWith(FakeIn::Shared& shared) {
    std::lock_guard lock(shared.mutex);
    return shared.buffers.size();
}

// A device opened to listen runs before the start, and nothing it records then
// reaches the callback: a device that can cut hands back its buffer in hand short
// at the start (recorded before it, dropped with every buffer before it); one that
// cannot has its next buffer counted whole. No second device is opened.
TEST(SoundThread, AListeningDeviceHandsOverOnlyWhatFollowsTheStart) {
    struct Row {
        const char* name;
        bool canCut;
        std::vector<size_t> beforeStart; // bytes of the buffers handed back between the start and its cut
    };
    const size_t kSize = 8000;
    for (const Row& r : {Row{"device that cuts", true, {kSize, 1200}}, Row{"device that cuts at once", true, {0}},
                         Row{"device without a cut", false, {}}}) {
        SCOPED_TRACE(r.name);
        auto shared = std::make_shared<FakeIn::Shared>();
        shared->canCut = r.canCut;
        auto rig = std::make_shared<FakeAudioRig>();
        CSound sound([rig] { return rig->Make(); }, [shared] { return std::make_unique<FakeIn>(shared); });
        Recorder recorder;
        recorder.stopAfter = 100;
        std::vector<uint8_t> b1(kSize), b2(kSize);
        sound.SetRecordFormat(1, 8000, 8);
        sound.SetRecordCallback(&recorder, &Recorder::Callback, b1.data(), b2.data(), int32_t(kSize));
        ASSERT_EQ(sound.ListenRecord(), 0);
        EXPECT_TRUE(sound.IsListening());
        EXPECT_FALSE(sound.IsRecording());
        EXPECT_EQ(shared->opens, 1);
        // Recorded while waiting for the start: each buffer goes back to the device.
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(HandBack(*shared, kSize, 1));
            ASSERT_TRUE(netwait::WaitUntil([&] { return QueuedWith(*shared) == 2; }));
        }
        ASSERT_EQ(sound.StartRecord(), 0);
        EXPECT_TRUE(sound.IsRecording());
        EXPECT_FALSE(sound.IsListening());
        EXPECT_EQ(shared->opens, 1);
        EXPECT_EQ(shared->cuts, 1);
        for (size_t bytes : r.beforeStart) {
            ASSERT_TRUE(HandBack(*shared, bytes, 2));
            ASSERT_TRUE(netwait::WaitUntil([&] { return QueuedWith(*shared) == 2; }));
        }
        for (uint8_t mark : {3, 4}) {
            ASSERT_TRUE(HandBack(*shared, kSize, mark));
            ASSERT_TRUE(netwait::WaitUntil([&] { return QueuedWith(*shared) == 2; }));
        }
        EXPECT_EQ(recorder.marks, (std::vector<int>{3, 4}));
        // The stop ends it as any recording: what the device holds, then the end.
        sound.StopRecord();
        ASSERT_TRUE(HandBack(*shared, 100, 5));
        ASSERT_TRUE(HandBack(*shared, 0, 0));
        ASSERT_TRUE(netwait::WaitUntil([&] { return recorder.Count() == 4; }));
        EXPECT_EQ(recorder.blocks, (std::vector<int32_t>{int32_t(kSize), int32_t(kSize), 100, -1}));
        EXPECT_FALSE(sound.IsRecording());
    }
}

// A device that hands back nothing unasked has failed. While it listens it is
// closed quietly, and the start opens the device again; during a recording the
// recording ends and says so, instead of its buffers going round empty.
TEST(SoundThread, ADeviceThatHandsBackNothingIsClosed) {
    for (bool listening : {true, false}) {
        SCOPED_TRACE(listening ? "listening" : "recording");
        auto shared = std::make_shared<FakeIn::Shared>();
        auto rig = std::make_shared<FakeAudioRig>();
        CSound sound([rig] { return rig->Make(); }, [shared] { return std::make_unique<FakeIn>(shared); });
        Recorder recorder;
        recorder.stopAfter = 100;
        std::vector<uint8_t> b1(800), b2(800);
        sound.SetRecordFormat(1, 8000, 8);
        sound.SetRecordCallback(&recorder, &Recorder::Callback, b1.data(), b2.data(), 800);
        if (listening) {
            ASSERT_EQ(sound.ListenRecord(), 0);
            ASSERT_TRUE(HandBack(*shared, 0, 0));
            ASSERT_TRUE(netwait::WaitUntil([&] {
                std::lock_guard lock(shared->mutex);
                return shared->closes == 1;
            }));
            EXPECT_FALSE(sound.IsListening());
            EXPECT_EQ(recorder.Count(), 0u);
            ASSERT_EQ(sound.StartRecord(), 0);
            EXPECT_EQ(shared->opens, 2);
            EXPECT_TRUE(sound.IsRecording());
        } else {
            ASSERT_EQ(sound.StartRecord(), 0);
            ASSERT_TRUE(HandBack(*shared, 800, 7));
            ASSERT_TRUE(netwait::WaitUntil([&] { return QueuedWith(*shared) == 2; }));
            ASSERT_TRUE(HandBack(*shared, 0, 0));
            ASSERT_TRUE(HandBack(*shared, 0, 0));
            ASSERT_TRUE(netwait::WaitUntil([&] { return recorder.Count() == 2; }));
            EXPECT_EQ(recorder.blocks, (std::vector<int32_t>{800, -1}));
            EXPECT_FALSE(sound.IsRecording());
            std::lock_guard lock(shared->mutex);
            EXPECT_EQ(shared->closes, 1);
        }
    }
}

TEST(SoundThread, RecordingEndsOneBufferAfterTheCallbackAsksAndSaysSoWithNull) {
    auto shared = std::make_shared<FakeIn::Shared>();
    auto rig = std::make_shared<FakeAudioRig>();
    CSound sound([rig] { return rig->Make(); }, [shared] { return std::make_unique<FakeIn>(shared); });
    Recorder recorder;
    std::vector<uint8_t> b1(35280), b2(35280);
    sound.SetRecordFormat(2, 44100, 16);
    sound.SetRecordCallback(&recorder, &Recorder::Callback, b1.data(), b2.data(), 35280);
    ASSERT_EQ(sound.StartRecord(), 0);
    EXPECT_TRUE(sound.IsRecording());
    // Hands back the oldest buffer as filled; false when none is queued.
    auto fill = [&] {
        std::pair<void*, int> next;
        platform::media::AudioIn::Data data;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->buffers.empty()) return false;
            next = shared->buffers.front();
            shared->buffers.pop_front();
            data = shared->data;
        }
        data(next.second, 35280);
        return true;
    };
    for (size_t expected = 1; expected <= 3; ++expected) {
        ASSERT_TRUE(fill());
        ASSERT_TRUE(netwait::WaitUntil([&] { return recorder.Count() == expected; }));
    }
    // The third answered stop: that buffer is not queued again, the other one
    // comes back and ends the recording.
    ASSERT_TRUE(fill());
    ASSERT_TRUE(netwait::WaitUntil([&] { return recorder.Count() == 4; }));
    EXPECT_EQ(recorder.blocks, (std::vector<int32_t>{35280, 35280, 35280, -1}));
    EXPECT_FALSE(sound.IsRecording());
    EXPECT_EQ(shared->closes, 1);
}

} // namespace
