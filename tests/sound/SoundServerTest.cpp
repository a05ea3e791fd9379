// Sound, speech and loopback capture against the private sound server of the
// test run (a PulseAudio daemon with null sinks, started by scripts/test): what
// is played into the default sink comes back through its monitor.
#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/sound/LoopbackCapture.h"
#include "game/sound/Sound.h"
#include "game/sound/Tts.h"
#include "platform/media/AudioDevice.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

constexpr double kPi = 3.14159265358979;

// Blocks of a loopback capture, with a wait on their arrival.
struct Captured {
    // Guards the three fields below. The capture delivers blocks while a test waits, so the tests
    // take it to read the block count during a capture.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int16_t> samples; // interleaved stereo
    int blocks = 0;
    int ends = 0;

    // Static, so that it fits a plain function pointer; the object comes back through context.
    // Each call, data or end, wakes the waiters.
    static int Callback(void* context, const uint8_t* data, int32_t bytes) {
        auto* self = static_cast<Captured*>(context);
        std::lock_guard lock(self->mutex);
        // A null pointer is the end notice, counted apart from the blocks so that a test can tell
        // one end from none or two.
        if (!data) {
            ++self->ends;
        } else {
            const auto* s = reinterpret_cast<const int16_t*>(data);
            // The size comes in bytes and a sample takes two: a block of 17640 bytes adds 8820
            // samples, which is 4410 stereo frames or a tenth of a second at 44,100 Hz.
            self->samples.insert(self->samples.end(), s, s + bytes / 2);
            ++self->blocks;
        }
        self->cv.notify_all();
        return 0;
    }
    // Waits (a generous bound, never asserted as a time) for cond.
    template <class Cond>
    bool WaitFor(Cond cond, int seconds = 20) {
        // The condition runs with the mutex held, so it may read the fields but must not lock the
        // mutex again. It is looked at again when a callback notifies, so a condition on something
        // else, such as the device name or the end of speech, is noticed with the next block. On a
        // timeout the result is the condition's last value.
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return cond(); });
    }
};

// Points the audio layer at the private server for the length of one test, and skips the test
// where that server is not named or does not answer.
class SoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* server = std::getenv("KS_TEST_PULSE_SERVER");
        if (!server || !*server)
            GTEST_SKIP() << "no private sound server: scripts/test starts one (KS_TEST_PULSE_SERVER)";
        // Set before the question below, which is then asked about this server.
        platform::media::SetAudioServer(server);
        if (!platform::media::AudioServerReachable()) GTEST_SKIP() << "the private sound server does not answer";
    }
    // googletest calls this after a skip in SetUp as well, so the server's name does not outlast
    // the test either way.
    void TearDown() override { platform::media::SetAudioServer(""); }
};

// Writes a 16-bit stereo data file at 44,100 Hz with the same sine in both channels, and returns
// its path. The file name is fixed, so a folder holds one such sound at a time. One second makes
// 44100 frames, 88200 samples and 176400 bytes. A failed write is reported, but the path is
// returned all the same.
std::u16string MakeSine(const testsupport::TempFolder& dir, double hz, double amplitude, double seconds) {
    const int rate = 44100;
    const int frames = int(rate * seconds);
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        pcm[2 * size_t(i)] = pcm[2 * size_t(i) + 1] = int16_t(amplitude * std::sin(2 * kPi * hz * i / rate));
    CWave wave;
    wave.SetFormat(2, rate, 16);
    wave.FrameCount() = frames;
    std::u16string path = dir.Wide("sine.dat");
    EXPECT_EQ(wave.Open(path.c_str(), WAVEOPEN_WRITE_DATAFILE), 0);
    EXPECT_EQ(wave.Write(pcm.data(), int32_t(pcm.size() * 2)), int32_t(pcm.size() * 2));
    wave.Close();
    return path;
}

// The loud middle of the captured left channel: frequency by zero crossings and
// RMS level.
struct Measure {
    double hz = 0;
    double rms = 0;
    // Frames from the first loud one to the last; quiet ones in between count too.
    size_t loudFrames = 0;
};

// Expects interleaved stereo and reads the left channel only. With no more than one loud frame the
// result stays all zero, which also keeps the divisions below away from an empty range.
Measure Analyse(const std::vector<int16_t>& stereo, int rate) {
    Measure m;
    size_t frames = stereo.size() / 2;
    // Starting values that cross over: if nothing is loud, first stays at or above last.
    size_t first = frames, last = 0;
    for (size_t i = 0; i < frames; ++i) {
        // A sine of amplitude 16384 passes 2000 within a fiftieth of a cycle, so at 1000 Hz the
        // threshold costs about one frame at either end, while silence stays out.
        if (std::abs(stereo[2 * i]) > 2000) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first >= last) return m;
    m.loudFrames = last - first;
    // Leave a tenth at each end.
    size_t a = first + (last - first) / 10, b = last - (last - first) / 10;
    int crossings = 0;
    double sum = 0;
    for (size_t i = a; i < b; ++i) {
        double v = stereo[2 * i];
        sum += v * v;
        // Zero counts as positive, so a wave that touches zero on its way through is counted once.
        // The first frame has no predecessor inside the range.
        if (i > a && (stereo[2 * (i - 1)] < 0) != (stereo[2 * i] < 0)) ++crossings;
    }
    m.rms = std::sqrt(sum / double(b - a));
    // A cycle crosses zero twice: 1600 crossings in 0.8 s are 800 cycles, so 1000 Hz. The 5 Hz the
    // tests allow are then about 8 crossings.
    m.hz = crossings / 2.0 / (double(b - a) / rate);
    return m;
}

TEST_F(SoundServer, SinePlayedThroughTheSoundThreadComesBackThroughLoopback) {
    testsupport::TempFolder dir("ks_sound_");
    auto path = MakeSine(dir, 1000, 16384, 1.0);
    Captured captured;
    CLoopbackCapture capture;
    // Bytes per second, 4 to a stereo frame, times the block's duration in seconds; the 17640
    // expected below means a tenth of a second.
    capture.SetBlockSize(int32_t(44100 * 4 * capture.BlockDuration()));
    EXPECT_EQ(capture.BlockSize(), 17640);
    // Capturing begins before the sound is played, so that its beginning is in the samples.
    ASSERT_TRUE(capture.Start(2, 44100, 16, &captured, &Captured::Callback));
    EXPECT_EQ(capture.DeviceName(), "ks_test");
    std::string friendly;
    EXPECT_TRUE(capture.GetDefaultDeviceName(friendly));
    EXPECT_FALSE(friendly.empty());

    CSound sound;
    // Atomic because the notice may run on another thread than the test's.
    std::atomic<int> ends{0};
    ASSERT_TRUE(sound.Play(
        path.c_str(), [&] { ++ends; }, true));
    // The last argument of Play asks it to wait, so the notice must have run by the time it
    // returns.
    EXPECT_EQ(ends, 1);
    // A few more blocks, so the tail of the sound has been captured.
    int after = 0;
    {
        std::lock_guard lock(captured.mutex);
        after = captured.blocks + 3;
    }
    ASSERT_TRUE(captured.WaitFor([&] { return captured.blocks >= after; }));
    // The samples are read without the lock further down, which is why the capture is stopped
    // first. The end notice is expected to have arrived when Stop returns.
    capture.Stop();
    EXPECT_EQ(captured.ends, 1);
    // Stopping again must not send a second end.
    capture.Stop();
    EXPECT_EQ(captured.ends, 1);

    Measure m = Analyse(captured.samples, 44100);
    EXPECT_NEAR(m.hz, 1000.0, 5.0);
    // The RMS of a sine is its amplitude over the square root of two, here about 11585, give or
    // take 819.
    EXPECT_NEAR(m.rms, 16384 / std::sqrt(2.0), 16384 * 0.05);
    // About the second that was played.
    EXPECT_NEAR(double(m.loudFrames) / 44100, 1.0, 0.1);
    std::printf("loopback: %.1f Hz, RMS %.0f (full scale 32767), %.3f s of tone\n", m.hz, m.rms,
                double(m.loudFrames) / 44100);
}

TEST_F(SoundServer, LoopbackConvertsToTheWantedFormat) {
    testsupport::TempFolder dir("ks_sound_");
    auto path = MakeSine(dir, 500, 16384, 0.5);
    Captured captured;
    CLoopbackCapture capture;
    // 22,050 Hz mono 16-bit: filter and converter in the chain.
    capture.SetBlockSize(int32_t(22050 * 2 * capture.BlockDuration()));
    ASSERT_TRUE(capture.Start(1, 22050, 16, &captured, &Captured::Callback));
    EXPECT_TRUE(capture.HasFilter());
    EXPECT_TRUE(capture.HasConverter());
    CSound sound;
    // An empty notify is allowed: the wait alone tells when the sound is over.
    ASSERT_TRUE(sound.Play(path.c_str(), {}, true));
    int after = 0;
    {
        std::lock_guard lock(captured.mutex);
        after = captured.blocks + 3;
    }
    ASSERT_TRUE(captured.WaitFor([&] { return captured.blocks >= after; }));
    capture.Stop();
    // Mono samples, measured as if they were the left of stereo pairs.
    std::vector<int16_t> asStereo;
    // Analyse reads every second value, so each mono sample is written twice and none is passed
    // over.
    for (int16_t s : captured.samples) {
        asStereo.push_back(s);
        asStereo.push_back(s);
    }
    // The rate must be that of the capture: with 44100 here the same samples would measure 1000
    // Hz.
    Measure m = Analyse(asStereo, 22050);
    EXPECT_NEAR(m.hz, 500.0, 5.0);
    EXPECT_NEAR(m.rms, 16384 / std::sqrt(2.0), 16384 * 0.06);
}

// A change of the default output device moves the capture to the new device;
// the recording goes on without an end in between.
TEST_F(SoundServer, CaptureFollowsTheDefaultDeviceWithoutEnding) {
    std::mutex nameMutex;
    std::string defaultDevice = "ks_test";
    Captured captured;
    // The second argument is asked for the name of the default device. Changing the string thus
    // plays the part of a changed default, with the server left as it is; the mutex is there
    // because the capture may ask from its own thread.
    CLoopbackCapture capture({}, [&] {
        std::lock_guard lock(nameMutex);
        return defaultDevice;
    });
    capture.SetBlockSize(17640);
    ASSERT_TRUE(capture.Start(2, 44100, 16, &captured, &Captured::Callback));
    // Two blocks show that the first device is really delivering before the default changes.
    ASSERT_TRUE(captured.WaitFor([&] { return captured.blocks >= 2; }));
    {
        std::lock_guard lock(nameMutex);
        defaultDevice = "ks_test_b";
    }
    ASSERT_TRUE(captured.WaitFor([&] { return capture.DeviceName() == "ks_test_b"; }));
    int after = 0;
    {
        std::lock_guard lock(captured.mutex);
        // Counted from after the move, so the blocks waited for cannot be those of the first
        // device's early run.
        after = captured.blocks + 2;
    }
    ASSERT_TRUE(captured.WaitFor([&] { return captured.blocks >= after; }));
    EXPECT_EQ(captured.ends, 0);
    capture.Stop();
    EXPECT_EQ(captured.ends, 1);
}

TEST_F(SoundServer, SpokenTextIsHeardThroughLoopback) {
    CTts tts;
    tts.Init();
    if (tts.GetVoiceCount() == 0) GTEST_SKIP() << "no speech voices installed";
    int voice = -1;
    // Takes the first voice with language id 0x409 and leaves voice at -1 if there is none.
    for (int i = 0; i < tts.GetVoiceCount() && voice < 0; ++i)
        if (tts.GetVoiceLanguage(i) == 0x409) voice = i;
    ASSERT_GE(voice, 0) << "an American English voice";
    ASSERT_TRUE(tts.SelectVoice(voice));
    Captured captured;
    CLoopbackCapture capture;
    capture.SetBlockSize(17640);
    ASSERT_TRUE(capture.Start(2, 44100, 16, &captured, &Captured::Callback));
    ASSERT_TRUE(tts.Speak(u"Black played F5"));
    EXPECT_TRUE(tts.IsSpeaking());
    // Speech does not notify Captured; the blocks that keep arriving make the wait look again.
    ASSERT_TRUE(captured.WaitFor([&] { return !tts.IsSpeaking(); }));
    int after = 0;
    {
        std::lock_guard lock(captured.mutex);
        after = captured.blocks + 2;
    }
    ASSERT_TRUE(captured.WaitFor([&] { return captured.blocks >= after; }));
    capture.Stop();
    double sum = 0;
    int peak = 0;
    for (int16_t s : captured.samples) {
        sum += double(s) * s;
        peak = std::max(peak, std::abs(int(s)));
    }
    // The divisor is at least 1, so an empty capture gives 0 and fails the checks below. The mean
    // covers both channels and the silence around the words, hence a limit far below that of the
    // peak.
    double rms = std::sqrt(sum / double(std::max<size_t>(1, captured.samples.size())));
    EXPECT_GT(peak, 3000);
    EXPECT_GT(rms, 100);
    std::printf("speech: peak %d, RMS %.0f over %.2f s\n", peak, rms, captured.samples.size() / 2 / 44100.0);
}

TEST_F(SoundServer, StoppingSpeechEndsItAtOnce) {
    CTts tts;
    tts.Init();
    if (tts.GetVoiceCount() == 0) GTEST_SKIP() << "no speech voices installed";
    ASSERT_TRUE(tts.SelectVoice(0));
    ASSERT_TRUE(tts.Speak(u"one two three four five six seven eight nine ten"));
    EXPECT_TRUE(tts.IsSpeaking());
    tts.StopSpeaking();
    // Asked straight after the stop, with no wait in between: the state must have changed by the
    // time StopSpeaking returns.
    EXPECT_FALSE(tts.IsSpeaking());
}

// A null sink of the test's own (its module arguments after the name), loaded for
// one test and unloaded after it.
class NullSink {
public:
    // Loads the sink through pactl and keeps the module's index for the destructor. The arguments
    // stand unquoted in the command, so the shell splits them into separate module arguments. A
    // failure throws nothing; Loaded tells.
    NullSink(const std::string& server, const std::string& tag, const std::string& arguments) : server_(server) {
        // The process id keeps test processes that share a server from asking for the same sink
        // name.
        name_ = "ks_test_" + tag + "_" + std::to_string(::getpid());
        const std::string command = "PULSE_SERVER='" + server_ +
                                    "' pactl load-module module-null-sink sink_name=" + name_ + " " + arguments +
                                    " 2>/dev/null";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, pipe)) module_ = std::atoi(line);
            // A failed command counts as not loaded whatever was read, since atoi turns text
            // without a number into 0, which would pass for an index.
            if (::pclose(pipe) != 0) module_ = -1;
        }
    }
    ~NullSink() {
        if (module_ < 0) return;
        const std::string command =
            "PULSE_SERVER='" + server_ + "' pactl unload-module " + std::to_string(module_) + " 2>/dev/null";
        (void)std::system(command.c_str());
    }
    // A copy would unload the same module a second time.
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;
    bool Loaded() const { return module_ >= 0; }
    const std::string& Name() const { return name_; }

private:
    std::string server_, name_;
    int module_ = -1;
};

TEST_F(SoundServer, ASurroundMonitorComesInTheOrderOfItsSpeakerBits) {
    // The server's own 5.1 order: front left, front right, rear left, rear right,
    // centre, LFE.
    NullSink sink(std::getenv("KS_TEST_PULSE_SERVER"), "51",
                  "channels=6 channel_map=front-left,front-right,rear-left,rear-right,front-center,lfe");
    if (!sink.Loaded()) GTEST_SKIP() << "pactl could not load a 5.1 null sink";
    // Declared after the sink, so it is destroyed before the sink's module is unloaded.
    auto loopback = platform::media::MakeServerLoopback();
    ASSERT_TRUE(loopback->Open(sink.Name()));
    const platform::media::AudioFormat format = loopback->Format();
    ASSERT_EQ(format.channels, 6);
    // The six lowest speaker bits. The centre is the third of them but the fifth channel of the
    // sink, so the monitor's channels have to be put in another order.
    ASSERT_EQ(loopback->ChannelMask(), 0x3Fu);

    // A tone on the centre speaker alone.
    const int rate = format.rate;
    pa_sample_spec mono{PA_SAMPLE_S16LE, uint32_t(rate), 1};
    pa_channel_map centre{};
    centre.channels = 1;
    // Without this map PulseAudio would take the single channel as plain mono and spread it over
    // the speakers.
    centre.map[0] = PA_CHANNEL_POSITION_FRONT_CENTER;
    int error = 0;
    pa_simple* player = pa_simple_new(std::getenv("KS_TEST_PULSE_SERVER"), "ks-test", PA_STREAM_PLAYBACK,
                                      sink.Name().c_str(), "centre", &mono, &centre, nullptr, &error);
    ASSERT_NE(player, nullptr) << pa_strerror(error);
    // Two seconds of mono, longer than the second and a half captured below.
    std::vector<int16_t> tone(size_t(rate) * 2);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(12000 * std::sin(2 * kPi * 600 * double(i) / rate));
    // Writing blocks once the server's buffer is full, so it gets its own thread while this one
    // reads the monitor.
    std::thread play([&] {
        int playError = 0;
        pa_simple_write(player, tone.data(), tone.size() * 2, &playError);
        pa_simple_drain(player, &playError);
    });

    // Each channel's loudest sample over the capture, in the stream's channel order.
    std::vector<double> peak(6, 0.0);
    std::vector<uint8_t> block(65536);
    const size_t frameBytes = size_t(format.FrameBytes());
    size_t frames = 0;
    while (frames < size_t(rate) * 3 / 2) {
        const long got = loopback->Read(block.data(), block.size());
        ASSERT_GE(got, 0);
        for (size_t f = 0; f + frameBytes <= size_t(got); f += frameBytes, ++frames) {
            for (int c = 0; c < 6; ++c) {
                double v;
                if (format.isFloat) {
                    float x;
                    std::memcpy(&x, &block[f + size_t(c) * 4], 4);
                    // Brings floats to the 16-bit scale, so the same limits serve both kinds of
                    // mix.
                    v = double(x) * 32768.0;
                } else {
                    int16_t x;
                    std::memcpy(&x, &block[f + size_t(c) * 2], 2);
                    v = x;
                }
                peak[size_t(c)] = std::max(peak[size_t(c)], std::fabs(v));
            }
        }
    }
    // The thread uses the player and the tone, so it must be done before the player is freed.
    play.join();
    pa_simple_free(player);
    loopback->Close();

    // Bit order: front left, front right, centre, LFE, rear left, rear right.
    EXPECT_GT(peak[2], 6000) << "the centre is not the third channel";
    // Index 4 is where the tone would turn up if the sink's own order came through unchanged.
    for (int c : {0, 1, 3, 4, 5}) EXPECT_LT(peak[size_t(c)], 1000) << "channel " << c;
}

// The monitor of a device comes in the device's own depth: an integer mix deeper
// than 16 bits keeps every bit (the processing takes 24- and 32-bit samples), only
// a float mix comes as floats. A tone whose samples use their lowest bits, played
// in the sink's own format, comes back sample for sample.
TEST_F(SoundServer, AMonitorKeepsTheDepthOfItsMix) {
    struct Row {
        const char* sinkFormat;
        pa_sample_format_t play; // the tone's samples; none: the format alone is checked
        int bits;
        bool isFloat;
    };
    const Row rows[] = {
        {"s16le", PA_SAMPLE_INVALID, 16, false},     {"s24le", PA_SAMPLE_S24LE, 24, false},
        {"s24-32le", PA_SAMPLE_S24_32LE, 24, false}, {"s32le", PA_SAMPLE_S32LE, 32, false},
        {"float32le", PA_SAMPLE_INVALID, 32, true},
    };
    const char* server = std::getenv("KS_TEST_PULSE_SERVER");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sinkFormat);
        NullSink sink(server, "depth",
                      std::string("format=") + row.sinkFormat +
                          " rate=48000 channels=2 channel_map=front-left,front-right");
        // The skip leaves the whole test, so the rows after this one are not run either.
        if (!sink.Loaded()) GTEST_SKIP() << "pactl could not load a " << row.sinkFormat << " null sink";
        auto loopback = platform::media::MakeServerLoopback();
        ASSERT_TRUE(loopback->Open(sink.Name()));
        const platform::media::AudioFormat format = loopback->Format();
        EXPECT_EQ(format.channels, 2);
        EXPECT_EQ(format.rate, 48000);
        EXPECT_EQ(format.bits, row.bits);
        EXPECT_EQ(format.isFloat, row.isFloat);
        // A mismatch has been reported above by then; the decoding below relies on the expected
        // depth, so the row ends here. The sink is unloaded on this way out too.
        if (row.play == PA_SAMPLE_INVALID || format.bits != row.bits || format.isFloat) continue;

        // Left: a loud tone of 24 or 32 bits with odd lowest bits; right:
        // the same, halved and negated.
        const int rate = 48000;
        // Both stay below full scale, 8388607 for 24 bits and 2147483647 for 32, so no sample
        // wraps round.
        const int64_t amplitude = row.bits == 32 ? 2000000001 : 7000001;
        std::vector<int64_t> tone(static_cast<size_t>(rate)); // half a second of stereo
        for (size_t i = 0; i < tone.size(); i += 2) {
            // Setting the lowest bit shows up any loss of depth, and it leaves no sample of the
            // tone at zero, so a zero in the capture can only be silence. At a left sample of
            // 7000001 the right one is -3500000 | 1, which is -3499999.
            tone[i] = int64_t(std::llround(double(amplitude) * std::sin(2 * kPi * 700 * double(i / 2) / rate))) | 1;
            tone[i + 1] = -(tone[i] / 2) | 1;
        }
        pa_sample_spec stereo{row.play, uint32_t(rate), 2};
        // S24LE is packed in three bytes; the other two formats played here take four.
        const size_t sampleBytes = row.play == PA_SAMPLE_S24LE ? 3 : 4;
        std::vector<uint8_t> bytes(tone.size() * sampleBytes);
        // Lowest byte first. The cast gives negative values their two's complement bytes: -3
        // becomes FD FF FF, with one more FF in a four-byte sample.
        for (size_t i = 0; i < tone.size(); ++i)
            for (size_t b = 0; b < sampleBytes; ++b) bytes[i * sampleBytes + b] = uint8_t(uint64_t(tone[i]) >> (8 * b));
        int error = 0;
        // Format, rate and channels equal the sink's, so the server has nothing to convert or
        // resample on the way.
        pa_simple* player = pa_simple_new(server, "ks-test", PA_STREAM_PLAYBACK, sink.Name().c_str(), "depth", &stereo,
                                          nullptr, nullptr, &error);
        ASSERT_NE(player, nullptr) << pa_strerror(error);
        std::thread play([&] {
            int playError = 0;
            pa_simple_write(player, bytes.data(), bytes.size(), &playError);
            pa_simple_drain(player, &playError);
        });

        // Every captured sample that is not silence must be one that was played.
        std::vector<int64_t> played[2];
        for (size_t i = 0; i < tone.size(); ++i) played[i % 2].push_back(tone[i]);
        // binary_search below needs each channel's values in order.
        for (auto& p : played) std::sort(p.begin(), p.end());
        // Taken from the monitor's format, not from the tone's: the s24-32le row plays four bytes
        // a sample and reads back three.
        const size_t captureBytes = size_t(format.bits / 8);
        std::vector<uint8_t> block(65536);
        size_t frames = 0, heard = 0, strangers = 0;
        int64_t peak = 0;
        // One second of frames for half a second of tone, which leaves room for silence before and
        // after it.
        while (frames < size_t(rate)) {
            const long got = loopback->Read(block.data(), block.size());
            if (got < 0) {
                ADD_FAILURE() << "the monitor failed";
                // Leaves the loop only, so that the player's thread is still joined below.
                break;
            }
            for (size_t f = 0; f + 2 * captureBytes <= size_t(got); f += 2 * captureBytes, ++frames) {
                for (int c = 0; c < 2; ++c) {
                    uint64_t raw = 0;
                    for (size_t b = 0; b < captureBytes; ++b)
                        raw |= uint64_t(block[f + size_t(c) * captureBytes + b]) << (8 * b);
                    const int shift = 64 - format.bits;
                    // Moves the sample's top bit to bit 63 and back, which spreads its sign: with
                    // 24 bits the shift is 40, and FFFFFD becomes -3.
                    const int64_t v = int64_t(raw << shift) >> shift;
                    if (v == 0) continue;
                    ++heard;
                    if (!std::binary_search(played[c].begin(), played[c].end(), v)) ++strangers;
                    if (c == 0) peak = std::max(peak, v);
                }
            }
        }
        play.join();
        pa_simple_free(player);
        loopback->Close();
        // Without this an all-silent capture would pass the next check. The tone has 48000 samples
        // over both channels, and more than half must have been heard.
        EXPECT_GT(heard, tone.size() / 2);
        EXPECT_EQ(strangers, 0u) << "samples changed on their way through the monitor";
        // The loudest left sample must arrive exactly, neither scaled nor clipped.
        EXPECT_EQ(peak, *std::max_element(played[0].begin(), played[0].end()));
    }
}

// Without a sound server everything fails quietly and at once.
TEST(NoSoundServer, EverythingFailsQuietly) {
    testsupport::TempFolder dir("ks_sound_");
    // A socket path inside the fresh folder, where nothing listens. This test is not of the
    // fixture, so it needs no running server and sets the name back itself at the end.
    platform::media::SetAudioServer("unix:" + dir.File("no-such-socket"));
    EXPECT_FALSE(platform::media::AudioServerReachable());
    EXPECT_TRUE(platform::media::DefaultOutputDevice().empty());
    EXPECT_TRUE(platform::media::OutputDevices().empty());
    EXPECT_FALSE(CLoopbackCapture::IsAvailable());
    auto path = MakeSine(dir, 1000, 1000, 0.1);
    CSound sound;
    std::atomic<int> ends{0};
    // Even a Play that is asked to wait must return, and a sound that never began sends no end
    // notice.
    EXPECT_FALSE(sound.Play(
        path.c_str(), [&] { ++ends; }, true));
    EXPECT_FALSE(sound.PlaySilence());
    EXPECT_EQ(ends, 0);
    Captured captured;
    CLoopbackCapture capture;
    EXPECT_FALSE(capture.Start(2, 44100, 16, &captured, &Captured::Callback));
    CTts tts;
    tts.Init();
    // Voices may be installed or not, whatever the state of the sound server, so this part runs
    // only where there is one.
    if (tts.GetVoiceCount() > 0) {
        ASSERT_TRUE(tts.SelectVoice(0));
        // The speech starts, and ends without a sound.
        EXPECT_TRUE(tts.Speak(u"hello"));
        EXPECT_TRUE(netwait::WaitUntil([&] { return !tts.IsSpeaking(); }));
    }
    platform::media::SetAudioServer("");
}

// The first voice is the default one: a Japanese voice wherever one is installed,
// whatever order the synthesiser lists its voices in.
TEST(SpeechVoices, JapaneseVoicesComeFirstAndTheRestKeepTheirOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> tags;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {"Japanese among others", {"af", "en-us", "ja", "de"}, {u"ja", u"af", u"en-us", u"de"}},
        {"two Japanese", {"af", "ja", "en", "ja"}, {u"ja", u"ja#2", u"af", u"en"}},
        {"no Japanese", {"af", "en-us"}, {u"af", u"en-us"}},
        {"Japanese already first", {"ja", "af"}, {u"ja", u"af"}},
    };
    for (const Case& c : cases) {
        std::vector<CTts::Voice> voices;
        // Counts the Japanese voices so far. The first keeps the plain name and the second becomes
        // ja#2, so the expected order also shows that the two are not swapped.
        int japanese = 0;
        for (const std::string& tag : c.tags) {
            std::u16string name(tag.begin(), tag.end());
            if (tag == "ja" && japanese++) name += u"#2";
            voices.push_back({name, LanguageIdOfTag(tag), tag});
        }
        CTts tts;
        // Hands over a made-up list, so the order is checked without depending on the voices
        // installed.
        tts.InitWith(voices);
        std::vector<std::u16string> order;
        for (int i = 0; i < tts.GetVoiceCount(); ++i) order.push_back(tts.GetVoiceName(i));
        EXPECT_EQ(order, c.names) << c.name;
    }
}

} // namespace
