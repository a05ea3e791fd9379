// The sound capture dialog's start, one line per figure: a tone played after the
// record button was pressed, and still sounding when it is pressed again, should
// reach the file whole; the line gives the seconds of it missing, from the input
// device and by loopback, pressed soon or a while after the dialog opened. Each
// run is a fresh dialog, as the user opens one for each capture.
// Usage: sound_bench [RUNS] (default 5); records from the default input of the
// sound server in PULSE_SERVER or KS_TEST_PULSE_SERVER (scripts/test-sound-server).
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Kestrivandole/strings/ProgramStrings.h"
#include "game/sound/ui/DlgSndRec.h"
#include "platform/base/CodePage.h"
#include "platform/media/AudioDevice.h"
#include "platform/ui/UiApplication.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <class Cond>
bool PumpUntil(Cond cond, double seconds) {
    const Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!cond()) {
        if (Clock::now() > until) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The user chooses the last format (44.1 kHz stereo 16-bit) in the list.
void SelectLastFormat(CDlgSndRec& dialog) {
    dialog.Item<ui::CComboBox>(CDlgSndRec::IDC_FORMAT).Choose(int(dialog.ListedRows().size()) - 1);
}

// A tone starts `toneAfter` seconds after the press and the recording is
// stopped `seconds` after the press, the tone still sounding: the seconds of the
// tone that reached the file against the seconds it sounded before the stop.
// Returns the seconds of tone missing; -1e9 on failure.
double ToneMissing(const std::filesystem::path& folder, double pressAfter, double toneAfter, double seconds,
                   bool loopback) {
    const std::u16string target = platform::Utf8ToUtf16((folder / "tone.wav").string());
    CDlgSndRec dialog(target, nullptr, CDlgSndRec::ServerDevices());
    if (!dialog.Create()) return -1e9;
    SelectLastFormat(dialog);
    if (loopback) dialog.Item<ui::CButton>(CDlgSndRec::IDC_LOOPBACK).Click();
    PumpUntil([] { return false; }, pressAfter);
    dialog.ClickButton(CDlgSndRec::IDC_RECORD);
    if (!dialog.Recording()) return -1e9;
    PumpUntil([] { return false; }, toneAfter);
    CSound player;
    int64_t frame = 0;
    const platform::media::AudioFormat format{2, 44100, 16, false};
    const Clock::time_point toneStart = Clock::now();
    if (!player.PlayStream(format,
                           [&frame](uint8_t* buffer, int32_t* length) {
                               auto* pcm = reinterpret_cast<int16_t*>(buffer);
                               for (int32_t i = 0; i < *length / 4; ++i, ++frame)
                                   pcm[2 * i] = pcm[2 * i + 1] =
                                       int16_t(16000 * std::sin(2 * M_PI * 1000 * double(frame) / 44100));
                               return 0;
                           },
                           {}))
        return -1e9;
    PumpUntil([] { return false; }, seconds - toneAfter);
    const Clock::time_point stopped = Clock::now();
    dialog.ClickButton(CDlgSndRec::IDC_RECORD);
    if (!PumpUntil([&] { return dialog.GetDlgItem(CDlgSndRec::IDC_RECORD)->IsWindowEnabled(); }, 10)) return -1e9;
    player.Stop();
    dialog.DestroyWindow();
    CWave back;
    if (back.Open(target.c_str(), WAVEOPEN_READ_FILE) != 0) return -1e9;
    const int32_t frames = back.FrameCount();
    std::vector<int16_t> samples(size_t(frames) * 2);
    const bool read = back.Read(samples.data(), frames * 4) == frames * 4;
    back.Close();
    if (!read) return -1e9;
    int first = -1, last = -1;
    for (int i = 0; i < frames; ++i)
        if (std::abs(int(samples[2 * size_t(i)])) > 2000) {
            if (first < 0) first = i;
            last = i;
        }
    const double sounded = Seconds(stopped - toneStart);
    return first < 0 ? sounded : sounded - double(last - first + 1) / 44100;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (const char* server = std::getenv("KS_TEST_PULSE_SERVER"); server && *server)
        platform::media::SetAudioServer(server);
    ui::UiApplication app(argc, argv);
    kestrivandole::RegisterProgramStrings();
    if (!platform::media::AudioServerReachable()) {
        std::printf("sound capture start: no sound server\n");
        return 0;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ks_sound_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (bool loopback : {false, true})
        for (double pressAfter : {0.5, 3.0})
            for (double toneAfter : {0.1, 1.0}) {
                std::vector<double> missing;
                for (int i = 0; i < runs; ++i)
                    missing.push_back(ToneMissing(folder, pressAfter, toneAfter, 4.19, loopback));
                std::sort(missing.begin(), missing.end());
                if (missing.front() < -1e8)
                    std::printf("sound capture of a tone: a recording failed\n");
                else
                    std::printf("sound capture%s pressed %.1f s after the dialog opened, a tone from %.1f s after "
                                "the press to the stop 4.19 s after it: %.3f s of the tone missing (median of %d, "
                                "%.3f to %.3f)\n",
                                loopback ? " (loopback)" : "", pressAfter, toneAfter, missing[missing.size() / 2], runs,
                                missing.front(), missing.back());
            }
    std::filesystem::remove_all(folder);
    return 0;
}
