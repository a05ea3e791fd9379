// Playback through the processing chain on a fake output with a driven clock, the
// m4a export read back by ffprobe, and, against the test run's private sound
// server, playback captured through the output's monitor and a recording made
// from that monitor.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "ClipFixtures.h"
#include "Sondravelin/audio/Loopback.h"
#include "Sondravelin/audio/M4aWriter.h"
#include "Sondravelin/audio/Player.h"
#include "Sondravelin/audio/Recorder.h"
#include "tests/support/TempFolder.h"

using namespace sondra;
using platform::media::FakeAudioRig;

namespace {

struct Ends {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<int> count{0};
    void Signal() {
        std::lock_guard lock(mutex);
        ++count;
        cv.notify_all();
    }
    bool Wait(int n = 1) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return count >= n; });
    }
};

std::string RunCommand(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 256> buffer;
    while (fgets(buffer.data(), int(buffer.size()), pipe.get())) out += buffer.data();
    return out;
}

// Plays on the driven clock until the player ended (at most `limitMs`).
void PlayOut(FakeAudioRig& rig, Player& player, Ends& ends, int limitMs = 600000) {
    for (int t = 0; t < limitMs && ends.count == 0; t += 10) {
        rig.Advance(10);
        player.Settle();
    }
}

void PlayFor(FakeAudioRig& rig, Player& player, int ms) {
    for (int t = 0; t < ms; t += 10) {
        rig.Advance(10);
        player.Settle();
    }
}

} // namespace

TEST(Player, PlaysTheSelectionAtTheSpeedAndEnds) {
    struct Row {
        double speed;
        bool resample;
        int64_t expectedFrames;
    };
    // 8,000 frames at 8,000 Hz; buffers of 2 x 512 frames.
    const Row rows[] = {{1.0, false, 8000}, {2.0, true, 4000}, {0.5, true, 16000}, {2.0, false, 4000}};
    for (const Row& row : rows) {
        auto rig = std::make_shared<FakeAudioRig>();
        Clip clip = sondratest::MakeClip16(1, 8000, 8000, [](int i, int) { return 1000 + i % 7; });
        PlaybackSettings s;
        s.speed = row.speed;
        s.resample = row.resample;
        Player player([rig] { return rig->Make(); });
        Ends ends;
        int taps = 0;
        ASSERT_TRUE(player.Start(
            clip.format, clip.samples.data(), clip.Length(), 0, s, [&](const uint8_t*, int32_t, int32_t) { ++taps; },
            [&] { ends.Signal(); }));
        EXPECT_EQ(Player::BufferBytes(clip.format), 2 * 512 * 2);
        PlayOut(*rig, player, ends);
        ASSERT_TRUE(ends.Wait()) << row.speed;
        const int64_t frames = int64_t(rig->Played().size()) / 2;
        // The grains of the pitch-keeping method end on whole buffers.
        EXPECT_NEAR(double(frames), double(row.expectedFrames), 1024) << row.speed << " " << row.resample;
        EXPECT_GT(taps, 0);
        player.Close();
        EXPECT_EQ(rig->Closes(), 1);
    }
}

TEST(Player, EmptySelectionEndsAtOnceAndStopAndPause) {
    auto rig = std::make_shared<FakeAudioRig>();
    Clip clip = sondratest::MakeClip16(2, 8000, 20000, [](int, int) { return 5000; });
    Player player([rig] { return rig->Make(); });
    Ends ends;
    ASSERT_TRUE(player.Start(clip.format, clip.samples.data(), 0, 0, {}, {}, [&] { ends.Signal(); }));
    PlayOut(*rig, player, ends);
    EXPECT_TRUE(ends.Wait());
    player.Close();
    // Paused: the devices run on silence.
    Ends more;
    ASSERT_TRUE(player.Start(clip.format, clip.samples.data(), clip.Length(), 0, {}, {}, [&] { more.Signal(); }));
    player.SetPaused(true);
    PlayFor(*rig, player, 300);
    const size_t before = rig->Played().size();
    PlayFor(*rig, player, 300);
    auto played = rig->Played();
    ASSERT_GT(played.size(), before);
    EXPECT_EQ(sondratest::At16(played, played.size() / 2 - 1), 0);
    EXPECT_EQ(more.count, 0);
    player.SetPaused(false);
    player.Stop();
    PlayOut(*rig, player, more);
    EXPECT_TRUE(more.Wait());
    EXPECT_LT(player.Offset(), clip.Length());
    player.Close();
    // A device that does not open.
    rig->SetFailOpen(true);
    EXPECT_FALSE(player.Start(clip.format, clip.samples.data(), clip.Length(), 0, {}, {}, {}));
}

TEST(Player, SettingsChangedWhilePlayingReachTheNextBuffer) {
    auto rig = std::make_shared<FakeAudioRig>();
    Clip clip = sondratest::MakeClip16(1, 8000, 80000, [](int, int) { return 1000; });
    Player player([rig] { return rig->Make(); });
    ASSERT_TRUE(player.Start(clip.format, clip.samples.data(), clip.Length(), 0, {}, {}, {}));
    PlayFor(*rig, player, 300);
    PlaybackSettings louder;
    SetVolumePreset(louder, 3); // 125 %
    player.UpdateSettings(louder);
    PlayFor(*rig, player, 1000);
    auto played = rig->Played();
    EXPECT_EQ(sondratest::At16(played, 0), 1000);
    EXPECT_EQ(sondratest::At16(played, played.size() / 2 - 1), 1250);
    player.Close();
}

// A custom setting confirmed during playback rebuilds its own processor at the
// next buffer and leaves the others as they are: an echo of a sound played before
// is still heard after the filters or the equaliser were set anew.
TEST(Player, ACustomSettingRebuildsOnlyItsOwnProcessor) {
    struct Row {
        const char* name;
        unsigned rebuild;
        bool echoHeard;
    };
    const Row rows[] = {
        {"nothing", Player::REBUILD_NONE, true},
        {"filters", Player::REBUILD_FILTERS, true},
        {"equaliser", Player::REBUILD_EQUALIZER, true},
        {"effector", Player::REBUILD_EFFECTOR, false},
    };
    // 8,000 Hz: a click at frames 1,000 to 1,049, silence around it; the echo's
    // delay is 200 ms (1,600 frames), the two buffers hold 2,048 frames.
    const Clip clip =
        sondratest::MakeClip16(1, 8000, 16000, [](int i, int) { return i >= 1000 && i < 1050 ? 10000 : 0; });
    PlaybackSettings s;
    SetEffectorPreset(s, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto rig = std::make_shared<FakeAudioRig>();
        Player player([rig] { return rig->Make(); });
        ASSERT_TRUE(player.Start(clip.format, clip.samples.data(), clip.Length(), 0, s, {}, {}));
        // The first two buffers, click and all, went through the effector when
        // the playback started; the echo is still to come.
        player.UpdateSettings(s, row.rebuild);
        PlayFor(*rig, player, 500);
        const auto played = rig->Played();
        ASSERT_GE(played.size() / 2, 2700u);
        int loudest = 0;
        for (size_t i = 2600; i < 2650; ++i) loudest = std::max(loudest, std::abs(int(sondratest::At16(played, i))));
        if (row.echoHeard)
            EXPECT_GT(loudest, 1000);
        else
            EXPECT_LT(loudest, 100);
        player.Close();
    }
}

TEST(M4a, ExportReadBackByFfprobe) {
    if (RunCommand("command -v ffprobe").empty()) GTEST_SKIP() << "ffprobe is not installed";
    if (!M4aWriter::Available()) GTEST_SKIP() << "no AAC encoder";
    testsupport::TempFolder dir("sondra_m4a_");
    struct Row {
        int channels, rate, bits, frames;
        int outRate, outChannels;
    };
    const Row rows[] = {{2, 44100, 16, 44100 + 1234, 48000, 2}, {1, 22050, 8, 2000, 44100, 1}};
    for (const Row& row : rows) {
        Clip clip;
        clip.format = {row.channels, row.rate, row.bits};
        clip.samples.resize(size_t(row.frames) * size_t(clip.format.Block()));
        for (int i = 0; i < row.frames; ++i)
            for (int c = 0; c < row.channels; ++c)
                StoreSample(clip.samples.data(), row.bits, size_t(i * row.channels + c),
                            0.5 * double(SampleLimit(row.bits)) * std::sin(sondratest::kTwoPi * 440 * i / row.rate));
        const std::string path = dir.File("out" + std::to_string(row.rate) + ".m4a");
        CWave wave;
        ASSERT_TRUE(ExportM4a(wave, clip, path, row.outRate, row.outChannels, 128000));
        const std::string info =
            RunCommand("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels:format=duration "
                       "-of default=noprint_wrappers=1 '" +
                       path + "'");
        EXPECT_NE(info.find("codec_name=aac"), std::string::npos) << info;
        EXPECT_NE(info.find("sample_rate=" + std::to_string(row.outRate)), std::string::npos) << info;
        EXPECT_NE(info.find("channels=" + std::to_string(row.outChannels)), std::string::npos) << info;
        const size_t at = info.find("duration=");
        ASSERT_NE(at, std::string::npos) << info;
        // The last partial tenth of a second is in the file too.
        EXPECT_NEAR(std::atof(info.c_str() + at + 9), double(row.frames) / row.rate, 0.03) << info;
    }
    // A file that cannot be created fails and leaves nothing.
    CWave wave;
    Clip one = sondratest::MakeClip16(2, 44100, 100, [](int, int) { return 0; });
    // Files beside the target, whatever their names, are left as they were.
    const std::string target = dir.File("kept.m4a");
    for (const std::string& neighbour : {target + ".part~.m4a", target + ".tmp", target + ".part"}) {
        std::ofstream(neighbour) << "mine";
    }
    ASSERT_TRUE(ExportM4a(wave, one, target, 44100, 2, 128000));
    for (const std::string& neighbour : {target + ".part~.m4a", target + ".tmp", target + ".part"}) {
        std::ifstream in(neighbour);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "mine") << neighbour;
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 2u + 4u) << "the two exports, the target and its three neighbours: no temporary file left";
    EXPECT_FALSE(ExportM4a(wave, one, dir.File("none/x.m4a"), 44100, 2, 128000));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none")));
}

// An exported file is the user's like a saved wave file: a new one gets the mode
// the umask leaves, one written over keeps its mode.
TEST(M4a, ExportGetsTheModeOfTheUsersFiles) {
    if (!M4aWriter::Available()) GTEST_SKIP() << "no AAC encoder";
    testsupport::TempFolder dir("sondra_m4a_mode_");
    Clip clip = sondratest::MakeClip16(2, 44100, 4410, [](int i, int) { return (i % 100) * 100; });
    struct Row {
        const char* name;
        mode_t umask, existing; // existing 0: no file there before
        mode_t expected;
    };
    const Row rows[] = {
        {"new022.m4a", 022, 0, 0644},
        {"new027.m4a", 027, 0, 0640},
        {"over.m4a", 077, 0664, 0664},
    };
    for (const Row& row : rows) {
        const std::string path = dir.File(row.name);
        if (row.existing) {
            std::ofstream(path) << "old";
            ASSERT_EQ(::chmod(path.c_str(), row.existing), 0);
        }
        const mode_t before = ::umask(row.umask);
        CWave wave;
        const bool exported = ExportM4a(wave, clip, path, 44100, 2, 128000);
        ::umask(before);
        ASSERT_TRUE(exported) << row.name;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << row.name;
        EXPECT_EQ(st.st_mode & 07777, row.expected) << row.name;
        EXPECT_GT(st.st_size, 3) << row.name;
    }
}

TEST(LoopbackProcessing, DownmixFilterAndConverterAsNeeded) {
    LoopbackCapture capture([] { return nullptr; });
    platform::media::AudioFormat mix;
    mix.channels = 2;
    mix.rate = 44100;
    mix.bits = 16;
    capture.Configure(mix, 3, {2, 44100, 16});
    EXPECT_FALSE(capture.HasFilter());
    EXPECT_FALSE(capture.HasConverter());
    std::vector<int32_t> blocks;
    capture.SetTap([&](const uint8_t*, int32_t bytes, bool) { blocks.push_back(bytes); });
    std::vector<uint8_t> packet(10000, 0);
    for (int i = 0; i < 5; ++i) capture.ProcessPacket(packet.data(), int32_t(packet.size()));
    EXPECT_EQ(blocks, std::vector<int32_t>(2, 17640)); // whole tenths of a second only
    mix.rate = 48000;
    mix.isFloat = true;
    mix.bits = 32;
    capture.Configure(mix, 3, {2, 44100, 16});
    EXPECT_TRUE(capture.HasFilter());
    EXPECT_TRUE(capture.HasConverter());
    mix.rate = 22050;
    capture.Configure(mix, 3, {1, 44100, 16});
    EXPECT_FALSE(capture.HasFilter());
}

// A start, even one that finds no device, leaves no tap of the last capture.
TEST(LoopbackProcessing, StartClearsTheTap) {
    LoopbackCapture capture([] { return nullptr; });
    int blocks = 0;
    capture.SetTap([&](const uint8_t*, int32_t, bool) { ++blocks; });
    EXPECT_FALSE(capture.Start("no such device", {2, 44100, 16}));
    platform::media::AudioFormat mix;
    mix.channels = 2;
    mix.rate = 44100;
    mix.bits = 16;
    capture.Configure(mix, 3, {2, 44100, 16});
    std::vector<uint8_t> packet(size_t(capture.BlockBytes()) * 2, 0);
    capture.ProcessPacket(packet.data(), int32_t(packet.size()));
    EXPECT_EQ(blocks, 0);
}

// A start that finds no device still takes the format it was given: a file the
// dialog then writes carries that format, not a default one.
TEST(LoopbackProcessing, AStartThatFindsNoDeviceKeepsTheFormatForTheFile) {
    testsupport::TempFolder dir("ks_loopback_");
    LoopbackCapture capture([] { return nullptr; });
    EXPECT_FALSE(capture.Start("no such device", {1, 11025, 8}));
    const std::string path = dir.File("none.wav");
    ASSERT_TRUE(capture.SetFileWriting(true, path));
    capture.Stop();
    CWave wave;
    ASSERT_EQ(wave.Open(path, WAVEMODE_READ_FILE), 0);
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.sampleRate, 11025u);
    EXPECT_EQ(wave.bitsPerSample, 8);
}

// The blocks are a tenth of a second in whole frames, so every block starts with
// the first channel's sample: at 11025 Hz a tenth is 1102.5 frames.
TEST(LoopbackProcessing, BlocksAreATenthOfASecondInWholeFrames) {
    const struct {
        int channels, rate, bits;
        int32_t block;
    } rows[] = {
        {2, 44100, 16, 17640}, {2, 11025, 16, 4408}, {1, 11025, 16, 2204},
        {2, 11025, 8, 2204},   {1, 11025, 8, 1102},  {2, 48000, 16, 19200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.channels << " channels, " << row.rate << " Hz, " << row.bits << " bits");
        LoopbackCapture capture([] { return nullptr; });
        platform::media::AudioFormat mix;
        mix.channels = row.channels;
        mix.rate = row.rate;
        mix.bits = row.bits;
        capture.Configure(mix, row.channels == 2 ? 3 : 4, {row.channels, row.rate, row.bits});
        ASSERT_FALSE(capture.HasConverter());
        EXPECT_EQ(capture.BlockBytes(), row.block);
        // Each channel holds one value throughout.
        const int bytesPerSample = row.bits / 8;
        const int frameBytes = bytesPerSample * row.channels;
        const auto value = [&](int channel) { return row.bits == 8 ? (channel ? 60 : 200) : (channel ? -7000 : 20000); };
        std::vector<uint8_t> packet(size_t(frameBytes) * 1000);
        for (size_t at = 0; at < packet.size(); at += size_t(bytesPerSample)) {
            const int channel = int(at / size_t(bytesPerSample)) % row.channels;
            if (row.bits == 8) {
                packet[at] = uint8_t(value(channel));
            } else {
                packet[at] = uint8_t(value(channel) & 0xFF);
                packet[at + 1] = uint8_t((value(channel) >> 8) & 0xFF);
            }
        }
        int blocks = 0, wrong = 0;
        capture.SetTap([&](const uint8_t* data, int32_t bytes, bool) {
            ++blocks;
            if (bytes % frameBytes != 0) ++wrong;
            for (int32_t at = 0; at + bytesPerSample <= bytes; at += bytesPerSample) {
                const int channel = (at / bytesPerSample) % row.channels;
                const int sample = row.bits == 8 ? data[at] : int(int16_t(uint16_t(data[at] | data[at + 1] << 8)));
                if (sample != value(channel)) {
                    ++wrong;
                    break;
                }
            }
        });
        for (int i = 0; i < 60; ++i) capture.ProcessPacket(packet.data(), int32_t(packet.size()));
        EXPECT_GE(blocks, 4);
        EXPECT_EQ(wrong, 0);
    }
}

// What a stalling device shares with the test: its lock, and a wait for what the
// device's threads do (bounded, so that a failure ends the test).
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;

    template <class Predicate>
    bool WaitUntil(Predicate done) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(30), done);
    }
    bool Is(const bool& flag) {
        std::lock_guard lock(mutex);
        return flag;
    }
};

// The monitor of a sound server that can stall: a read waits until the test hands
// it a packet (or lets every read through), as a read waits while the server is
// stopped. The device keeps what happened to its source, which the capture
// thread may free.
struct GatedDevice : Gate {
    int packets = 0;      // reads that may return
    bool flowing = false; // every read returns at once
    int waiting = 0;      // reads waiting now
    bool closed = false, freed = false;

    void Give(int n) {
        std::lock_guard lock(mutex);
        packets += n;
        cv.notify_all();
    }
    void Flow() {
        std::lock_guard lock(mutex);
        flowing = true;
        cv.notify_all();
    }
    int Waiting() {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

// Packets of 16-bit stereo: 1000 on the left, -1000 on the right.
class GatedLoopback : public platform::media::LoopbackSource {
public:
    explicit GatedLoopback(std::shared_ptr<GatedDevice> device) : device_(std::move(device)) {}
    ~GatedLoopback() override {
        std::lock_guard lock(device_->mutex);
        device_->freed = true;
        device_->cv.notify_all();
    }
    bool Open(const std::string&) override { return true; }
    platform::media::AudioFormat Format() const override { return {2, 44100, 16}; }
    uint32_t ChannelMask() const override { return 3; }
    long Read(void* data, size_t bytes) override {
        std::unique_lock lock(device_->mutex);
        ++device_->waiting;
        device_->cv.notify_all();
        device_->cv.wait(lock, [&] { return device_->flowing || device_->packets > 0; });
        --device_->waiting;
        if (!device_->flowing) --device_->packets;
        device_->cv.notify_all();
        auto* samples = static_cast<int16_t*>(data);
        for (size_t i = 0; i < bytes / 2; ++i) samples[i] = i % 2 ? -1000 : 1000;
        return long(bytes / 4 * 4);
    }
    void Close() override {
        std::lock_guard lock(device_->mutex);
        device_->closed = true;
        device_->cv.notify_all();
    }

private:
    std::shared_ptr<GatedDevice> device_;
};

// Lets every read of the devices through when the test ends, so that no failure
// leaves a capture waiting for a read.
struct FlowAtEnd {
    std::vector<std::shared_ptr<GatedDevice>> devices;
    ~FlowAtEnd() {
        for (auto& d : devices) d->Flow();
    }
};

// A read that does not come back (a stalled sound server) holds Stop up no longer
// than its wait: the file recorded so far is closed whole, a new capture starts
// and ends as usual, and the thread left behind ends by itself once its read
// returns, reaching neither the tap nor the file of the capture, which is gone by then.
TEST(LoopbackStop, GoesOnWithoutAThreadCaughtInARead) {
    testsupport::TempFolder dir("sondra_loopback_");
    const std::string path = dir.File("rec.wav");
    auto stalled = std::make_shared<GatedDevice>();
    auto next = std::make_shared<GatedDevice>();
    next->Flow();
    std::vector<std::shared_ptr<GatedDevice>> devices{stalled, next};
    size_t made = 0;
    auto capture = std::make_unique<LoopbackCapture>([&]() -> std::unique_ptr<platform::media::LoopbackSource> {
        if (made >= devices.size()) return nullptr;
        return std::make_unique<GatedLoopback>(devices[made++]);
    });
    FlowAtEnd flowAtEnd{devices};
    capture->SetStopWait(std::chrono::milliseconds(0));
    ASSERT_TRUE(capture->Start("stalled", {2, 44100, 16}));
    const int32_t block = capture->BlockBytes();
    auto taps = std::make_shared<Ends>();
    capture->SetTap([taps](const uint8_t*, int32_t, bool) { taps->Signal(); });
    ASSERT_TRUE(capture->SetFileWriting(true, path));
    // Three packets of a twentieth of a second: one block, half the next; the
    // fourth read stalls.
    stalled->Give(3);
    ASSERT_TRUE(taps->Wait(1));
    ASSERT_TRUE(stalled->WaitUntil([&] { return stalled->packets == 0 && stalled->waiting == 1; }));

    Ends stopped;
    std::thread stopper([&] {
        capture->Stop();
        stopped.Signal();
    });
    const bool returned = stopped.Wait();
    if (!returned) stalled->Flow(); // lets the waiting Stop end
    stopper.join();
    ASSERT_TRUE(returned) << "Stop waited for the stalled read";
    EXPECT_EQ(stalled->Waiting(), 1);
    EXPECT_FALSE(stalled->Is(stalled->closed));
    const auto fileHoldsOneBlock = [&](const char* when) {
        Clip clip;
        ASSERT_EQ(LoadWave(path, clip), LoadResult::Ok) << when;
        EXPECT_EQ(clip.format, (ClipFormat{2, 44100, 16})) << when;
        ASSERT_EQ(clip.samples.size(), size_t(block)) << when;
        EXPECT_EQ(sondratest::At16(clip.samples, 0), 1000) << when;
        EXPECT_EQ(sondratest::At16(clip.samples, clip.samples.size() / 2 - 1), -1000) << when;
    };
    fileHoldsOneBlock("after the stop");

    // The next capture runs and ends in time: Stop closes its source.
    capture->SetStopWait(std::chrono::minutes(10));
    ASSERT_TRUE(capture->Start("next", {2, 44100, 16}));
    auto nextTaps = std::make_shared<Ends>();
    capture->SetTap([nextTaps](const uint8_t*, int32_t, bool) { nextTaps->Signal(); });
    EXPECT_TRUE(nextTaps->Wait(2));
    capture->Stop();
    EXPECT_TRUE(next->Is(next->closed));

    // The stalled read returns after the capture is gone, with the half block
    // that would complete a second one.
    capture.reset();
    stalled->Flow();
    ASSERT_TRUE(stalled->WaitUntil([&] { return stalled->freed; }));
    EXPECT_TRUE(stalled->Is(stalled->closed));
    EXPECT_EQ(taps->count, 1);
    fileHoldsOneBlock("after the stalled read returned");
}

// The input of a sound server that can stall: while the server is stopped its
// stream is caught in a read, and closing it waits for that read, as closing a real
// stream waits for its thread. The read, once the server goes on, ends in the
// buffers the device still holds. The test hands over recorded blocks itself.
struct InputGate : Gate {
    bool stalled = true;
    bool closing = false, closed = false, freed = false;
    platform::media::AudioIn::Data data;
    struct Buffer {
        void* data;
        size_t bytes;
        int tag;
    };
    std::deque<Buffer> buffers;

    void GoOn() {
        std::lock_guard lock(mutex);
        stalled = false;
        cv.notify_all();
    }
    // The next buffer comes back full: `left` and `right` in every 16-bit frame.
    bool Deliver(int16_t left, int16_t right) {
        Buffer b;
        platform::media::AudioIn::Data back;
        {
            std::lock_guard lock(mutex);
            if (buffers.empty() || closing) return false;
            b = buffers.front();
            buffers.pop_front();
            back = data;
        }
        auto* samples = static_cast<int16_t*>(b.data);
        for (size_t i = 0; i < b.bytes / 2; ++i) samples[i] = i % 2 ? right : left;
        back(b.tag, b.bytes);
        return true;
    }
};

class GatedIn : public platform::media::AudioIn {
public:
    explicit GatedIn(std::shared_ptr<InputGate> gate) : gate_(std::move(gate)) {}
    ~GatedIn() override {
        std::lock_guard lock(gate_->mutex);
        gate_->freed = true;
        gate_->cv.notify_all();
    }
    bool Open(const platform::media::AudioFormat&, Data data) override {
        std::lock_guard lock(gate_->mutex);
        gate_->data = std::move(data);
        return true;
    }
    bool AddBuffer(void* data, size_t bytes, int tag) override {
        std::lock_guard lock(gate_->mutex);
        if (gate_->closing) return false;
        gate_->buffers.push_back({data, bytes, tag});
        return true;
    }
    void Close() override {
        std::unique_lock lock(gate_->mutex);
        gate_->closing = true;
        gate_->cv.notify_all();
        gate_->cv.wait(lock, [&] { return !gate_->stalled; });
        // The read that was waiting ends in the buffer it was filling.
        for (const InputGate::Buffer& b : gate_->buffers) std::memset(b.data, 0x5A, b.bytes);
        gate_->buffers.clear();
        gate_->closed = true;
        gate_->cv.notify_all();
    }

private:
    std::shared_ptr<InputGate> gate_;
};

// The monitor output of the same server: it hands its buffers back when the test
// says the server has played them, never once it is closing, as a real stream's
// thread does.
struct OutputGate {
    std::mutex mutex;
    platform::media::AudioOut::Done done;
    int submitted = 0;
    bool closing = false, freed = false;

    bool HandBack(int tag) {
        platform::media::AudioOut::Done back;
        {
            std::lock_guard lock(mutex);
            if (closing) return false;
            back = done;
        }
        back(tag);
        return true;
    }
    int Submitted() {
        std::lock_guard lock(mutex);
        return submitted;
    }
};

class GatedOut : public platform::media::AudioOut {
public:
    explicit GatedOut(std::shared_ptr<OutputGate> gate) : gate_(std::move(gate)) {}
    ~GatedOut() override {
        std::lock_guard lock(gate_->mutex);
        gate_->freed = true;
    }
    bool Open(const platform::media::AudioFormat&, Done done) override {
        std::lock_guard lock(gate_->mutex);
        gate_->done = std::move(done);
        return true;
    }
    bool Submit(const void*, size_t, int) override {
        std::lock_guard lock(gate_->mutex);
        ++gate_->submitted;
        return !gate_->closing;
    }
    void Close() override {
        std::lock_guard lock(gate_->mutex);
        gate_->closing = true;
    }

private:
    std::shared_ptr<OutputGate> gate_;
};

// A sound server that stalls while a recording ends holds the close up no longer
// than the stop wait: the file recorded so far is closed whole, the recorder opens
// and closes new devices as usual, and the devices left behind end by themselves
// once the server goes on: the monitor's late buffer reaches neither the recorder
// nor its new monitor, and the input's read ends in buffers that are still there
// although the recorder is gone.
TEST(RecorderClose, GoesOnWithoutAnInputCaughtInARead) {
    testsupport::TempFolder dir("sondra_recorder_");
    const std::string path = dir.File("rec.wav");
    auto stalled = std::make_shared<InputGate>();
    auto next = std::make_shared<InputGate>();
    next->GoOn();
    std::vector<std::shared_ptr<InputGate>> gates{stalled, next};
    // Lets every input go on when the test ends, so that no failure leaves a close waiting.
    struct GoOnAtEnd {
        std::vector<std::shared_ptr<InputGate>>& gates;
        ~GoOnAtEnd() {
            for (auto& g : gates) g->GoOn();
        }
    } goOnAtEnd{gates};
    std::vector<std::shared_ptr<OutputGate>> monitors{std::make_shared<OutputGate>(), std::make_shared<OutputGate>()};
    size_t made = 0, madeOut = 0;
    auto recorder = std::make_unique<Recorder>(
        [&]() -> std::unique_ptr<platform::media::AudioIn> {
            if (made >= gates.size()) return nullptr;
            return std::make_unique<GatedIn>(gates[made++]);
        },
        [&]() -> std::unique_ptr<platform::media::AudioOut> {
            if (madeOut >= monitors.size()) return nullptr;
            return std::make_unique<GatedOut>(monitors[madeOut++]);
        });
    recorder->SetStopWait(std::chrono::milliseconds(0));
    const ClipFormat format{2, 44100, 16};
    ASSERT_TRUE(recorder->Open(format));
    EXPECT_FALSE(recorder->MonitorUnavailable());
    EXPECT_EQ(monitors[0]->Submitted(), 2);
    auto taps = std::make_shared<std::atomic<int>>(0);
    recorder->SetTap([taps](const uint8_t*, int32_t, bool) { ++*taps; });
    ASSERT_TRUE(recorder->StartFile(path));
    ASSERT_TRUE(stalled->Deliver(1000, -1000));
    EXPECT_EQ(*taps, 1);
    const int32_t block = recorder->BlockBytes();
    const auto fileHoldsOneBlock = [&](const char* when) {
        Clip clip;
        ASSERT_EQ(LoadWave(path, clip), LoadResult::Ok) << when;
        EXPECT_EQ(clip.format, format) << when;
        ASSERT_EQ(clip.samples.size(), size_t(block)) << when;
        EXPECT_EQ(sondratest::At16(clip.samples, 0), 1000) << when;
        EXPECT_EQ(sondratest::At16(clip.samples, clip.samples.size() / 2 - 1), -1000) << when;
    };

    Ends closed;
    std::thread closer([&] {
        recorder->Close();
        closed.Signal();
    });
    const bool returned = closed.Wait();
    if (!returned) stalled->GoOn(); // lets the waiting Close end
    closer.join();
    ASSERT_TRUE(returned) << "Close waited for the stalled input";
    // The input's close has begun (on a thread of its own) and waits for the read.
    ASSERT_TRUE(stalled->WaitUntil([&] { return stalled->closing; }));
    EXPECT_FALSE(stalled->Is(stalled->closed));
    EXPECT_FALSE(recorder->Writing());
    fileHoldsOneBlock("after the close");

    // The next devices open. The first monitor, still waiting for its close behind
    // the stalled input, hands a buffer back as the server goes on for it: nothing
    // of it reaches the recorder, which would refill it into the new monitor.
    recorder->SetStopWait(std::chrono::minutes(10));
    ASSERT_TRUE(recorder->Open(format));
    EXPECT_EQ(monitors[1]->Submitted(), 2);
    ASSERT_TRUE(monitors[0]->HandBack(0));
    EXPECT_EQ(monitors[1]->Submitted(), 2);
    EXPECT_EQ(monitors[0]->Submitted(), 2);
    // The new input records into the tap, and its monitor refills what it hands back.
    ASSERT_TRUE(next->Deliver(500, -500));
    EXPECT_EQ(*taps, 2);
    ASSERT_TRUE(monitors[1]->HandBack(1));
    EXPECT_EQ(monitors[1]->Submitted(), 3);
    recorder->Close();
    EXPECT_TRUE(next->Is(next->closed));
    EXPECT_TRUE(next->Is(next->freed));

    // The server goes on after the recorder is gone: the stalled input's read ends
    // in its buffers, and it closes and is freed by itself.
    recorder.reset();
    stalled->GoOn();
    ASSERT_TRUE(stalled->WaitUntil([&] { return stalled->freed; }));
    EXPECT_TRUE(stalled->Is(stalled->closed));
    EXPECT_FALSE(monitors[0]->HandBack(1)) << "the first monitor was not closed";
    EXPECT_EQ(*taps, 2);
    fileHoldsOneBlock("after the stalled read ended");
}

class SoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* server = std::getenv("KS_TEST_PULSE_SERVER");
        if (!server || !*server)
            GTEST_SKIP() << "no private sound server: scripts/test starts one (KS_TEST_PULSE_SERVER)";
        platform::media::SetAudioServer(server);
        if (!platform::media::AudioServerReachable()) GTEST_SKIP() << "the private sound server does not answer";
    }
    void TearDown() override { platform::media::SetAudioServer(""); }
};

TEST_F(SoundServer, PlaybackAtDoubleSpeedComesBackThroughTheMonitor) {
    const int rate = 44100;
    Clip clip = sondratest::MakeClip16(
        2, rate, rate * 2, [](int i, int) { return 12000 * std::sin(sondratest::kTwoPi * 500 * i / 44100); });
    LoopbackCapture capture;
    std::mutex mutex;
    std::vector<double> left;
    capture.SetTap([](const uint8_t*, int32_t, bool) {});
    ASSERT_TRUE(capture.Start("", {2, rate, 16}));
    capture.SetTap([&](const uint8_t* data, int32_t bytes, bool) {
        std::lock_guard lock(mutex);
        for (int32_t i = 0; i + 3 < bytes; i += 4) left.push_back(int16_t(uint16_t(data[i] | data[i + 1] << 8)));
    });
    PlaybackSettings s;
    s.speed = 2.0;
    s.resample = true; // the pitch follows: 1,000 Hz comes back
    Player player;
    Ends ends;
    ASSERT_TRUE(player.Start(clip.format, clip.samples.data(), clip.Length(), 0, s, {}, [&] { ends.Signal(); }));
    ASSERT_TRUE(ends.Wait());
    player.Close();
    capture.Stop();
    std::lock_guard lock(mutex);
    // Find the loud part and look at its tone.
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 2000) ++first;
    ASSERT_LT(first + 22050, left.size()) << "the monitor gave " << left.size() << " frames";
    EXPECT_GT(sondratest::ToneAmplitude(left, rate, 1000, first + 2000, first + 20000), 8000);
    EXPECT_LT(sondratest::ToneAmplitude(left, rate, 500, first + 2000, first + 20000), 1000);
}

TEST_F(SoundServer, RecordingFromTheMonitorMakesANewClip) {
    testsupport::TempFolder dir("sondra_rec_");
    const int rate = 44100;
    Clip clip = sondratest::MakeClip16(
        2, rate, rate * 2, [](int i, int) { return 10000 * std::sin(sondratest::kTwoPi * 700 * i / 44100); });
    // The default input of the test server is the monitor of its default output.
    Recorder recorder;
    ASSERT_TRUE(recorder.Open({2, rate, 16}));
    Ends blocks;
    recorder.SetTap([&](const uint8_t*, int32_t, bool) { blocks.Signal(); });
    ASSERT_TRUE(recorder.StartFile(dir.File("rec.wav")));
    Player player;
    Ends ends;
    ASSERT_TRUE(player.Start(clip.format, clip.samples.data(), clip.Length(), 0, {}, {}, [&] { ends.Signal(); }));
    ASSERT_TRUE(ends.Wait());
    player.Close();
    recorder.StopFile();
    recorder.Close();
    Clip back;
    ASSERT_EQ(LoadWave(dir.File("rec.wav"), back), LoadResult::Ok);
    EXPECT_EQ(back.format, (ClipFormat{2, rate, 16}));
    auto left = sondratest::Channel16(back.samples, 2, 0);
    ASSERT_GT(left.size(), size_t(rate));
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 2000) ++first;
    ASSERT_LT(first + 22050, left.size());
    EXPECT_GT(sondratest::ToneAmplitude(left, rate, 700, first + 2000, first + 20000), 7000);
}
