#include "game/sound/ui/DlgSndRec.h"

#include <cstdio>

#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "platform/base/TempFile.h"
#include "platform/media/AudioDevice.h"
#include "platform/ui/MessageBox.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kSndRecTemplate{
    258, u"サウンドの取り込み", 200, 96, 9,
    {
        {Ctl::Static, -1, u"録音形式(&P)", 7, 9, 50, 9},
        {Ctl::DropList, CDlgSndRec::IDC_FORMAT, u"", 60, 7, 133, 14},
        {Ctl::Check, CDlgSndRec::IDC_LOOPBACK, u"ループバック録音(L)", 60, 25, 133, 10},
        {Ctl::Button, CDlgSndRec::IDC_RECORD, u"録音(&X)", 7, 42, 50, 16},
        {Ctl::Static, -1, u"状態:", 62, 46, 24, 9},
        {Ctl::Static, CDlgSndRec::IDC_STATUS, u"", 88, 46, 105, 9},
        {Ctl::DefButton, IDOK, u"OK", 87, 75, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 143, 75, 50, 14},
    }};
// clang-format on

constexpr char16_t kRecordText[] = u"録音(&X)";
constexpr char16_t kEndText[] = u"終了(&X)";
constexpr char16_t kWaiting[] = u"録音指示待ち";
constexpr char16_t kStarted[] = u"録音開始";
constexpr char16_t kFailed[] = u"録音失敗";
constexpr char16_t kNoDevice[] = u"録音デバイスがありません";
constexpr char16_t kNoFile[] = u"指定ファイルにアクセスできません";

std::u16string FormatText(const CDlgSndRec::FormatRow& row) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3fkHz ", row.rate / 1000.0);
    char bits[16];
    std::snprintf(bits, sizeof bits, " %dBit", row.bits);
    return platform::Utf8ToUtf16(rate) + (row.channels == 1 ? u"モノラル" : u"ステレオ") + platform::Utf8ToUtf16(bits);
}

} // namespace

const CDlgSndRec::FormatRow CDlgSndRec::kFormats[12] = {
    {11025, 1, 8, 0x001}, {11025, 1, 16, 0x004}, {11025, 2, 8, 0x002}, {11025, 2, 16, 0x008},
    {22050, 1, 8, 0x010}, {22050, 1, 16, 0x040}, {22050, 2, 8, 0x020}, {22050, 2, 16, 0x080},
    {44100, 1, 8, 0x100}, {44100, 1, 16, 0x400}, {44100, 2, 8, 0x200}, {44100, 2, 16, 0x800},
};

CDlgSndRec::Devices CDlgSndRec::ServerDevices() {
    Devices d;
    // The sound server takes every format; input and loopback need it running.
    d.loopback = CLoopbackCapture::IsAvailable();
    d.input = d.loopback;
    d.formatBits = 0xFFF;
    return d;
}

CDlgSndRec::CDlgSndRec(std::u16string targetPath, CWnd* parent, Devices devices)
    : CDialog(&kSndRecTemplate, parent), target_(std::move(targetPath)), devices_(std::move(devices)),
      capture_(devices_.loopbackSource, devices_.defaultDevice) {
    recorder_ = std::make_unique<CSound>(devices_.out, devices_.in);
    silence_ = std::make_unique<CSound>(devices_.out, devices_.in);
}

CDlgSndRec::~CDlgSndRec() {
    EndCaptures();
    DropTake();
}

bool CDlgSndRec::PrepareTake() {
    if (!take_.empty()) return true;
    // A file of its own beside the target: the target (the work file, which may
    // hold the sound helper's edit) changes only when the dialog ends with OK.
    std::string path;
    std::FILE* f = platform::OpenTemporaryBeside(platform::NativePath(target_), path);
    if (!f) return false;
    std::fclose(f);
    take_ = platform::ProgramPath(path);
    return true;
}

void CDlgSndRec::DropTake() {
    wave_.Close();
    if (!take_.empty()) std::remove(platform::NativePath(take_).c_str());
    take_.clear();
}

void CDlgSndRec::Finish(int result) {
    wave_.Close();
    if (result == IDOK && !take_.empty()) {
        const std::string from = platform::NativePath(take_), to = platform::NativePath(target_);
        if (std::rename(from.c_str(), to.c_str()) == 0) {
            take_.clear();
        } else {
            // The recording cannot become the target: nothing is taken.
            CMyMessageBox box;
            box.Show(u"", this, MsgIcon::Warning, kNoFile, MB_OK);
            result = IDCANCEL;
        }
    }
    DropTake();
    EndDialog(result);
}

void CDlgSndRec::EndCaptures() {
    // Every capture ends before the callbacks' target goes away.
    capture_.Stop();
    if (recorder_) recorder_->Quit();
    if (silence_) {
        silence_->Abort(); // nothing of a silent stream needs to be played out
        silence_->Quit();
    }
    wave_.Close();
}

const MessageMap* CDlgSndRec::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgSndRec>(CDialog::GetMessageMap())
                                      .Clicked(IDC_RECORD, &CDlgSndRec::OnRecord)
                                      .SelChange(IDC_FORMAT, &CDlgSndRec::OnFormat)
                                      .Clicked(IDC_LOOPBACK, &CDlgSndRec::OnLoopback)
                                      .Message(WM_APP, &CDlgSndRec::OnRecordMessage);
    return &map;
}

std::vector<int> CDlgSndRec::ListedRows() const {
    std::vector<int> rows;
    auto& list = Item<CComboBox>(IDC_FORMAT);
    for (int i = 0; i < list.GetCount(); ++i) rows.push_back(int(list.GetItemData(i)));
    return rows;
}

BOOL CDlgSndRec::OnInitDialog() {
    CDialog::OnInitDialog();
    unsigned bits = 0;
    if (!devices_.input && devices_.loopback) forced_ = true;
    if (forced_) {
        CheckDlgButton(IDC_LOOPBACK, 1);
        EnableItem(IDC_LOOPBACK, false);
        bits = 0xFFF;
    } else if (devices_.input) {
        bits = devices_.formatBits;
    }
    if (!devices_.loopback) EnableItem(IDC_LOOPBACK, false);
    auto& list = Item<CComboBox>(IDC_FORMAT);
    for (int row = 0; row < 12; ++row) {
        if (bits & kFormats[row].bit) {
            int index = list.AddString(FormatText(kFormats[row]));
            list.SetItemData(index, row);
        }
    }
    if (list.GetCount() == 0) {
        // The dialog is not on the screen yet: the box stands over the window that
        // opened it.
        CMyMessageBox box;
        box.Show(u"", IsWindowVisible() ? this : GetParent(), MsgIcon::None, kNoDevice, MB_OK);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    list.SetCurSel(0);
    SetDlgItemText(IDC_STATUS, kWaiting);
    SetDlgItemText(IDC_RECORD, kRecordText);
    recording_ = false;
    Listen();
    GotoDlgCtrl(IDC_FORMAT);
    return FALSE;
}

int CDlgSndRec::SelectedRow() const {
    auto& list = Item<CComboBox>(IDC_FORMAT);
    const int sel = list.GetCurSel();
    return sel < 0 ? -1 : int(list.GetItemData(sel));
}

void CDlgSndRec::Listen() {
    // A new stream of the sound server takes a while before what is played
    // reaches it: opened only at the press, the start of the recording was lost.
    // So the stream of the chosen way and format runs while the dialog waits, and
    // the press only decides where the recording begins.
    const int row = SelectedRow();
    if (row < 0 || recording_ || awaitingEnd_) return;
    const bool loopback = forced_ || IsDlgButtonChecked(IDC_LOOPBACK);
    if (loopback) {
        StopInputListening();
        ListenLoopback(row);
    } else {
        StopLoopbackListening();
        if (devices_.input) ListenInput(row);
    }
}

void CDlgSndRec::ListenInput(int row) {
    if (recorder_->IsListening() && row == listenRow_) return;
    StopInputListening();
    const FormatRow& f = kFormats[row];
    recordBufferSize_ = f.channels * (f.rate * f.bits / 8) / 5;
    buffers_[0].assign(size_t(recordBufferSize_), 0);
    buffers_[1].assign(size_t(recordBufferSize_), 0);
    recorder_->SetRecordFormat(f.channels, f.rate, f.bits);
    recorder_->SetRecordCallback(this, &CDlgSndRec::RecordCallback, buffers_[0].data(), buffers_[1].data(),
                                 recordBufferSize_);
    // Without a device now the start tries again and says what failed.
    if (recorder_->ListenRecord() == 0) listenRow_ = row;
}

void CDlgSndRec::ListenLoopback(int row) {
    if (loopListenRow_ == row && captureState_ == kListening) return;
    StopLoopbackListening();
    if (!StartLoopback(row, kListening)) return; // the start tries again and says what failed
    loopListenRow_ = row;
}

bool CDlgSndRec::StartLoopback(int row, int state) {
    const FormatRow& f = kFormats[row];
    // The silent stream only keeps the output device running: it is ended at
    // once (Abort), never played out, and started again only when it has ended.
    if (!silence_->IsActive()) silence_->PlaySilence();
    // A tenth of a second cut to whole frames: at 11,025 Hz a tenth is half a
    // frame over for 16 bits or two channels, and the file's header, which counts
    // whole frames of each block, would fall short of the data written.
    const int frame = f.channels * (f.bits / 8);
    capture_.SetBlockSize(int32_t(f.channels * (f.rate * f.bits / 8) * capture_.BlockDuration()) / frame * frame);
    captureState_ = state;
    if (capture_.Start(f.channels, f.rate, f.bits, this, &CDlgSndRec::RecordCallback)) return true;
    captureState_ = kIdle;
    silence_->Abort();
    return false;
}

void CDlgSndRec::StopInputListening() {
    recorder_->CancelRecord();
    listenRow_ = -1;
}

void CDlgSndRec::StopLoopbackListening() {
    if (loopListenRow_ < 0) return;
    // Joins the capture thread; its end, heard while listening, is no recording's.
    capture_.Stop();
    silence_->Abort();
    captureState_ = kIdle;
    loopListenRow_ = -1;
}

void CDlgSndRec::StopListening() {
    StopInputListening();
    StopLoopbackListening();
}

void CDlgSndRec::OnFormat() { Listen(); }

// Loopback records what the computer plays: the input device rests meanwhile.
void CDlgSndRec::OnLoopback() { Listen(); }

void CDlgSndRec::OnRecord() {
    if (recording_) {
        stopReason_ = kStopButton;
        StopDevices();
        EnableItem(IDC_RECORD, false); // until the end arrives
        if (!forced_ && devices_.loopback) EnableItem(IDC_LOOPBACK, true);
        EnableItem(IDC_FORMAT, true);
        recording_ = false;
        awaitingEnd_ = true;
    } else {
        StartRecording();
    }
}

void CDlgSndRec::StartRecording() {
    loopback_ = IsDlgButtonChecked(IDC_LOOPBACK) != 0;
    const int selected = SelectedRow();
    if (selected < 0) return;
    const FormatRow& row = kFormats[selected];
    bytesPerSecond_ = row.channels * (row.rate * row.bits / 8);
    // A stream listening in another format, or the other way, is not this
    // recording's: it is closed and the recording opens its own.
    if (loopback_ || ListeningRow() != selected) StopInputListening();
    if (!loopback_ || loopListenRow_ != selected) StopLoopbackListening();
    if (ListeningRow() < 0) recordBufferSize_ = bytesPerSecond_ / 5;

    // The target file first: without it nothing is recorded.
    wave_.Close();
    wave_.Format() = WaveFormat{1,
                                uint16_t(row.channels),
                                uint32_t(row.rate),
                                uint32_t(bytesPerSecond_),
                                uint16_t(row.bits / 8 * row.channels),
                                uint16_t(row.bits)};
    wave_.SetMode(WAVEOPEN_WRITE_FILE);
    wave_.FrameCount() = 0;
    const bool prepared = PrepareTake();
    if (prepared) wave_.SetPath(take_.c_str());
    if (!prepared || !wave_.CreatePlain() || !wave_.WriteHeader()) {
        wave_.Close();
        CMyMessageBox box;
        box.Show(u"", this, MsgIcon::Warning, kNoFile, MB_OK);
        return;
    }
    stopReason_ = kNoStop;
    elapsed_ = reported_ = totalBytes_ = 0;
    if (loopback_) {
        // The listening capture hands over its blocks from here on, unless it
        // ended by itself meanwhile: then a capture of its own is started.
        int listening = kListening;
        const bool taken = loopListenRow_ >= 0 && captureState_.compare_exchange_strong(listening, kTaking);
        if (!taken) StopLoopbackListening();
        loopListenRow_ = -1;
        if (!taken && !StartLoopback(selected, kTaking)) {
            wave_.Close();
            CMyMessageBox box;
            box.Show(u"", this, MsgIcon::None, kNoDevice, MB_OK);
            return;
        }
    } else {
        if (ListeningRow() < 0) {
            buffers_[0].assign(size_t(recordBufferSize_), 0);
            buffers_[1].assign(size_t(recordBufferSize_), 0);
            recorder_->SetRecordFormat(row.channels, row.rate, row.bits);
            recorder_->SetRecordCallback(this, &CDlgSndRec::RecordCallback, buffers_[0].data(), buffers_[1].data(),
                                         recordBufferSize_);
        }
        // A listening device hands over what it records from here on.
        listenRow_ = -1;
        captureState_ = kTaking;
        if (recorder_->StartRecord() != 0) {
            captureState_ = kIdle;
            wave_.Close();
            CMyMessageBox box;
            box.Show(u"", this, MsgIcon::None, kNoDevice, MB_OK);
            return;
        }
    }
    SetDlgItemText(IDC_STATUS, kStarted);
    SetDlgItemText(IDC_RECORD, kEndText);
    EnableItem(IDC_LOOPBACK, false);
    EnableItem(IDC_FORMAT, false);
    recording_ = true;
}

void CDlgSndRec::StopDevices() {
    if (loopback_) {
        // Joins the capture thread: its end has been posted when this returns.
        capture_.Stop();
        silence_->Abort();
    } else {
        // The input hands back what it recorded up to now; its end follows.
        recorder_->StopRecord();
    }
}

int CDlgSndRec::RecordCallback(void* context, const uint8_t* data, int32_t bytes) {
    auto* self = static_cast<CDlgSndRec*>(context);
    if (self->captureState_ != kTaking) {
        // A listening capture: its blocks are dropped, and its end by itself is
        // noted, so that the press starts a capture of its own.
        int listening = kListening;
        if (!data) self->captureState_.compare_exchange_strong(listening, kEnded);
        return 0;
    }
    self->totalBytes_ += bytes;
    self->elapsed_ = self->bytesPerSecond_ ? self->totalBytes_ / self->bytesPerSecond_ : 0;
    if (!data) {
        self->captureState_ = kIdle;
        self->wave_.Close();
        self->PostMessage(WM_APP, 1, self->elapsed_);
        return 0;
    }
    self->wave_.Write(data, bytes);
    if (self->elapsed_ != self->reported_) {
        self->PostMessage(WM_APP, 0, self->elapsed_);
        self->reported_ = self->elapsed_;
    }
    return self->stopReason_ != kNoStop ? 1 : 0;
}

LRESULT CDlgSndRec::OnRecordMessage(WPARAM wp, LPARAM lp) {
    if (wp == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%d", int(lp));
        SetDlgItemText(IDC_STATUS, u"録音中 (" + platform::Utf8ToUtf16(text) + u"秒)");
        return 0;
    }
    int reason = stopReason_.exchange(kNoStop);
    // The input device has closed (or was not used): its buffers go.
    if (!recorder_->IsListening()) {
        buffers_[0].clear();
        buffers_[1].clear();
    }
    if (reason == kStopButton) {
        CWave check;
        if (check.Open(take_.c_str(), WAVEOPEN_READ_FILE) == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.1f", check.GetDuration());
            SetDlgItemText(IDC_STATUS, u"録音終了 (" + platform::Utf8ToUtf16(text) + u"秒)");
        } else {
            SetDlgItemText(IDC_STATUS, kFailed);
        }
        check.Close();
        SetDlgItemText(IDC_RECORD, kRecordText);
        EnableItem(IDC_RECORD, true);
        if (!forced_ && devices_.loopback) EnableItem(IDC_LOOPBACK, true);
        EnableItem(IDC_FORMAT, true);
        recording_ = false;
        awaitingEnd_ = false;
        Listen(); // for the next recording
        return 0;
    }
    // With no reason the capture ended by itself (its stream failed): the
    // dialog ends as cancelled, its devices stopped first.
    if (recording_) StopDevices();
    recording_ = false;
    awaitingEnd_ = false;
    Finish(reason == kStopOk ? IDOK : IDCANCEL);
    return 0;
}

void CDlgSndRec::OnOK() { EndOrStop(kStopOk); }

void CDlgSndRec::OnCancel() { EndOrStop(kStopCancel); }

void CDlgSndRec::EndOrStop(int reason) {
    if (!recording_ && !awaitingEnd_) {
        StopListening();
        Finish(reason == kStopOk ? IDOK : IDCANCEL);
        return;
    }
    // The recording's thread may still write the target and its header is not
    // final yet: the end message closes the dialog. This also holds after the
    // record button stopped it, so that the owner never takes a file still open.
    if (recording_) StopDevices();
    stopReason_ = reason;
}
