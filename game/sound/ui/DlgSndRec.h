#pragma once
// Records a sound into a plain WAV file whose path the owner gives: from the
// input device through a sound thread, or (loopback) what the computer plays,
// with a silent stream keeping the output device running meanwhile. The stream
// of the chosen way runs from the dialog's opening; the record button only marks
// where the file begins. Recordings go to a file beside the target, which
// becomes the target when the dialog ends with OK: Cancel leaves the target as
// it was.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "game/sound/LoopbackCapture.h"
#include "game/sound/Sound.h"
#include "platform/ui/Dialog.h"

class CDlgSndRec : public ui::CDialog {
public:
    enum : int {
        IDC_FORMAT = 1354,
        IDC_LOOPBACK = 1587,
        IDC_RECORD = 1942,
        IDC_STATUS = 1943,
    };
    enum StopReason : int { kNoStop = 0, kStopButton = 1, kStopOk = 2, kStopCancel = 3 };

    struct FormatRow {
        int rate, channels, bits;
        unsigned bit; // the device capability bit of the format
    };
    static const FormatRow kFormats[12];

    // What recording can use; the default asks the sound server.
    struct Devices {
        bool input = false;      // an input device exists
        unsigned formatBits = 0; // the formats it reports
        bool loopback = false;   // loopback recording is possible
        CSound::OutFactory out;
        CSound::InFactory in;
        CLoopbackCapture::SourceFactory loopbackSource;
        CLoopbackCapture::DefaultDevice defaultDevice;
    };
    static Devices ServerDevices();

    explicit CDlgSndRec(std::u16string targetPath, ui::CWnd* parent = nullptr, Devices devices = ServerDevices());
    ~CDlgSndRec() override;

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const ui::MessageMap* GetMessageMap() const override;

    // The format rows listed, in list order.
    std::vector<int> ListedRows() const;
    bool Recording() const { return recording_; }
    bool LoopbackForced() const { return forced_; }
    int32_t RecordBufferSize() const { return recordBufferSize_; }
    int32_t LoopbackBlockSize() const { return capture_.BlockSize(); }

    // The input device, or the loopback capture, runs while the dialog waits for
    // the record button (the format row it runs in, -1 when it does not), so that
    // a recording has the sound from the press on.
    int ListeningRow() const { return recorder_ && recorder_->IsListening() ? listenRow_ : -1; }
    int LoopbackListeningRow() const { return captureState_ == kListening ? loopListenRow_ : -1; }

private:
    void OnRecord();
    void OnFormat();
    void OnLoopback();
    // The selected format row, -1 when none.
    int SelectedRow() const;
    // Opens the stream of the chosen way (input device or loopback) in the
    // selected format, handing nothing over yet, and closes the other one.
    void Listen();
    void ListenInput(int row);
    void ListenLoopback(int row);
    // Starts the loopback capture (and the silent stream) in the row's format,
    // its blocks going to the file from the start when state is kTaking.
    bool StartLoopback(int row, int state);
    void StopInputListening();
    void StopLoopbackListening();
    void StopListening();
    void StartRecording();
    // The file the recordings are written to until OK makes it the target.
    bool PrepareTake();
    void DropTake();
    // Ends the dialog: with OK the last recording becomes the target; otherwise,
    // and on every other way out, the target stays as it was.
    void Finish(int result);
    void StopDevices();
    // OK or cancel: ends at once when idle, else when the recording's end arrives.
    void EndOrStop(int reason);
    ui::LRESULT OnRecordMessage(ui::WPARAM wp, ui::LPARAM lp);
    static int RecordCallback(void* context, const uint8_t* data, int32_t bytes);
    void EndCaptures();

    std::u16string target_;
    std::u16string take_; // empty until the first recording
    Devices devices_;
    bool loopback_ = false;
    bool forced_ = false;
    bool recording_ = false;
    bool awaitingEnd_ = false; // stopped by the record button, its end not yet here
    std::atomic<int> stopReason_{kNoStop};
    int32_t elapsed_ = 0, reported_ = 0, totalBytes_ = 0, bytesPerSecond_ = 0;
    int32_t recordBufferSize_ = 0;
    int listenRow_ = -1;
    int loopListenRow_ = -1;
    // Whose the loopback capture's blocks are: nobody's (listening), the file's
    // (taking, also for the input device), or a listening capture that ended by
    // itself. Its thread reads this once per block.
    enum CaptureState : int { kIdle = 0, kListening = 1, kTaking = 2, kEnded = 3 };
    std::atomic<int> captureState_{kIdle};
    std::vector<uint8_t> buffers_[2]; // the input device's, while it is open
    CWave wave_;
    CLoopbackCapture capture_;
    std::unique_ptr<CSound> recorder_;
    std::unique_ptr<CSound> silence_;
};
