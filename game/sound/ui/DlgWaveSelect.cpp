/*
 * Runs the dialog that picks the sound for one event: the list holds the built-in sounds first and
 * the event's own sound last, which counts as column 0. SetParams comes before the dialog opens,
 * OnInitDialog fills the list from it, and RefreshInfo then follows changes of selection or file.
 * Loading, recording and updating all pass through TakeIntoPending, which keeps a WAV and a packed
 * copy in a temporary folder, and OwnSoundPath prefers that copy to the stored sound. OnOK packs
 * the pending WAV to the stored place and writes the choice and wait back through the caller's
 * pointers.
 */
#include "game/sound/ui/DlgWaveSelect.h"

#include <QProcess>
#include <QString>

#include <cstdio>
#include <filesystem>

#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "shared/datafile/DataFile.h"
#include "shared/datafile/MemFileTable.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kWaveSelectTemplate{
    208, u"効果音設定", 236, 172, 9,
    {
        {Ctl::ListBox, CDlgWaveSelect::IDC_LIST, u"", 7, 7, 90, 128},
        {Ctl::Group, -1, u"フォーマット", 104, 4, 125, 42},
        {Ctl::Static, CDlgWaveSelect::IDC_RATE, u"", 110, 16, 55, 9},
        {Ctl::Static, CDlgWaveSelect::IDC_BITS, u"", 170, 16, 55, 9},
        {Ctl::Static, CDlgWaveSelect::IDC_CHANNELS, u"", 110, 30, 55, 9},
        {Ctl::Static, CDlgWaveSelect::IDC_TIME, u"", 170, 30, 55, 9},
        {Ctl::Button, CDlgWaveSelect::IDC_TEST, u"テスト(&T)", 104, 52, 60, 15},
        {Ctl::Group, -1, u"拡張サウンド処理", 104, 72, 125, 40},
        {Ctl::Button, CDlgWaveSelect::IDC_LOAD, u"読込(&O)", 110, 82, 55, 13},
        {Ctl::Button, CDlgWaveSelect::IDC_CAPTURE, u"取込(&M)", 168, 82, 55, 13},
        {Ctl::Button, CDlgWaveSelect::IDC_EDIT, u"編集(&E)", 110, 96, 55, 13},
        {Ctl::Button, CDlgWaveSelect::IDC_UPDATE, u"更新(&R)", 168, 96, 55, 13},
        {Ctl::Check, CDlgWaveSelect::IDC_ASYNC, u"非同期再生(&A)", 104, 116, 125, 10},
        {Ctl::Static, -1, u"停止(&W)", 114, 132, 30, 9},
        {Ctl::Edit, CDlgWaveSelect::IDC_WAIT, u"", 146, 130, 46, 13, kNumber},
        {Ctl::Static, -1, u"m秒", 196, 132, 20, 9},
        {Ctl::DefButton, IDOK, u"OK", 123, 151, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 179, 151, 50, 14},
    }};
// clang-format on

constexpr char16_t kNoAccess[] = u"指定ファイルにアクセスできません";
constexpr char16_t kUnsupported[] = u"指定ファイルはサポート外フォーマットのため読み込めません";
constexpr char16_t kLoadFailed[] = u"ファイルの読み込みに失敗しました";
constexpr char16_t kNoHelper[] = u"ヘルパーアプリケーションが未登録です。オプションのヘルパータグで登録して下さい。";
constexpr char16_t kDiscard[] = u"現在の拡張サウンドは消去されます";
constexpr char16_t kCopyFailed[] = u"拡張サウンドを作業ファイルに書き出せませんでした";
constexpr char16_t kHelperFailed[] = u"ヘルパーアプリケーションを起動できませんでした";
constexpr char16_t kSaveFailed[] = u"拡張サウンドを保存できませんでした";

// Formats one number with a printf pattern that must take a double; a result over 31 characters is
// cut by snprintf. With "%.3fkHz", 44.1 gives "44.100kHz".
std::u16string Number(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return platform::Utf8ToUtf16(text);
}

// Tells whether a path opens as a packed sound; an empty path, meaning there is no own sound, is
// answered without trying to open it.
bool Readable(const std::u16string& path) {
    if (path.empty()) return false;
    CWave wave;
    return wave.Open(path.c_str(), WAVEOPEN_READ_DATAFILE) == 0;
}

} // namespace

CDlgWaveSelect::CDlgWaveSelect(SoundPlaces places, CWnd* parent, CSound::OutFactory out,
                               CDlgSndRec::Devices recordDevices)
    : CDialog(&kWaveSelectTemplate, parent), places_(std::move(places)), out_(std::move(out)),
      recordDevices_(std::move(recordDevices)) {
    // Started detached, so the helper goes on running after the dialog closes; the result only
    // tells whether it started, not whether it finished.
    startHelper = [](const std::u16string& program, const std::u16string& file) {
        // An argument vector: the path reaches the helper as it is, never a shell.
        return QProcess::startDetached(QString::fromStdU16String(program),
                                       {QString::fromStdString(platform::NativePath(file))});
    };
    // Devices with none of these four set count as "not given" and are replaced by the server's.
    // Setting a single one of them is enough to keep the caller's devices as they are.
    if (!recordDevices_.out && !recordDevices_.in && !recordDevices_.input && !recordDevices_.loopback)
        recordDevices_ = CDlgSndRec::ServerDevices();
}

// sound_ is made in OnInitDialog, so it is still null when the dialog was never opened.
CDlgWaveSelect::~CDlgWaveSelect() {
    if (sound_) sound_->Quit();
}

// Must be called before the dialog opens, as OnInitDialog reads through these pointers. They are
// kept, not copied from, so the targets have to outlive the dialog; only OnOK writes to them, and
// either may be null.
void CDlgWaveSelect::SetParams(std::u16string title, int row, int* choice, int* wait, int defaultWait) {
    title_ = std::move(title);
    row_ = row;
    choice_ = choice;
    wait_ = wait;
    defaultWait_ = defaultWait;
}

// The tick box is wired straight to RefreshInfo: its UpdateData(true) fetches the new tick, after
// which the wait field is enabled or disabled to match.
const MessageMap* CDlgWaveSelect::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgWaveSelect>(CDialog::GetMessageMap())
                                      .Clicked(IDC_TEST, &CDlgWaveSelect::OnTest)
                                      .Command(IDC_LIST, &CDlgWaveSelect::OnSelChange, LBN_SELCHANGE)
                                      .Clicked(IDC_LOAD, &CDlgWaveSelect::OnLoad)
                                      .Clicked(IDC_EDIT, &CDlgWaveSelect::OnEditInHelper)
                                      .Clicked(IDC_UPDATE, &CDlgWaveSelect::OnUpdate)
                                      .Clicked(IDC_CAPTURE, &CDlgWaveSelect::OnCapture)
                                      .Clicked(IDC_ASYNC, &CDlgWaveSelect::RefreshInfo)
                                      .Message(WM_TEST_END, &CDlgWaveSelect::OnTestEnd);
    return &map;
}

// The wait is checked against 0 to 99999 whether or not the box is ticked, so a refused number
// also stops OnOK for a built-in sound.
void CDlgWaveSelect::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_ASYNC, async_);
    DDX_Text(pDX, IDC_WAIT, waitValue_);
    DDV_MinMaxInt(pDX, waitValue_, 0, 99999);
}

BOOL CDlgWaveSelect::OnInitDialog() {
    // The count includes column 0, the own sound: a count of 4 means built-in sounds 1 to 3.
    // Without a count function only the own sound is listed.
    columns_ = places_.count ? places_.count(row_) : 1;
    const int choice = choice_ ? *choice_ : 0;
    const int wait = wait_ ? *wait_ : -1;
    // A negative wait means the box is not ticked. Both members are set ahead of the base call
    // because RefreshInfo, further down, reads the controls back into them.
    async_ = wait >= 0 ? 1 : 0;
    waitValue_ = wait >= 0 ? wait : 0;
    CDialog::OnInitDialog();
    SetWindowText(title_);
    auto& list = Item<CListBox>(IDC_LIST);
    for (int k = 1; k < columns_; ++k)
        list.AddString(u"基本サウンド" + platform::Utf8ToUtf16(std::to_string(k).c_str()));
    list.AddString(u"拡張サウンド");
    // Column to list index: with 4 columns, choice 2 selects index 1, while choice 0, or one past
    // the end such as 7, selects index 3, the own sound.
    int index = (choice == 0 || choice >= columns_ ? columns_ : choice) - 1;
    list.SetCurSel(index);
    GotoDlgCtrl(IDC_LIST);
    SetDlgItemText(IDC_TEST, u"テスト(&T)");
    playing_ = false;
    RefreshInfo();
    sound_ = std::make_unique<CSound>(out_);
    // FALSE because the focus was already put on the list.
    return FALSE;
}

// The reverse of the mapping in OnInitDialog: with 4 entries, index 1 gives column 2 and the last
// index, 3, gives 0. No selection also gives 0, so callers never get a negative column.
int CDlgWaveSelect::SelectedColumn() const {
    const auto& list = Item<CListBox>(IDC_LIST);
    int sel = list.GetCurSel();
    return sel < 0 || sel >= list.GetCount() - 1 ? 0 : sel + 1;
}

// May be empty when nothing is pending and no path function was given.
std::u16string CDlgWaveSelect::OwnSoundPath() const {
    if (!pending_.empty()) return pending_;
    return places_.path ? places_.path(row_, 0) : std::u16string();
}

// Reads the controls first and writes them back at the end, so async_ is current when the wait
// field is enabled. Built-in sounds can be tested but not edited, timed or updated through their
// own column; those controls depend on the own sound.
void CDlgWaveSelect::RefreshInfo() {
    // A refused wait value has been shown; the texts and the enabling still follow
    // the selection (OK refuses the value again).
    UpdateData(true);
    const int column = SelectedColumn();
    const std::u16string path = column == 0 ? OwnSoundPath() : places_.path(row_, column);
    CWave wave;
    bool readable = wave.Open(path.c_str(), WAVEOPEN_READ_DATAFILE) == 0;
    if (readable) {
        int channels, rate, bits;
        int32_t size;
        wave.GetFormat(channels, rate, bits, size);
        wave.Close();
        SetDlgItemText(IDC_RATE, Number("%.3fkHz", rate / 1000.0));
        SetDlgItemText(IDC_BITS, platform::Utf8ToUtf16(std::to_string(bits).c_str()) + u"Bit");
        SetDlgItemText(IDC_CHANNELS, platform::Utf8ToUtf16(std::to_string(channels).c_str()) + u"Ch");
        // Length is the data size over the bytes per second: 176400 bytes in 2 channels of 16 bits
        // at 44100 Hz is 176400 / (2 * 2 * 44100), shown as 1.0Sec.
        SetDlgItemText(IDC_TIME, Number("%.1fSec", double(size) / (channels * (bits / 8) * double(rate))));
    } else {
        SetDlgItemText(IDC_RATE, u"--Hz");
        SetDlgItemText(IDC_BITS, u"--Bit");
        SetDlgItemText(IDC_CHANNELS, u"--Ch");
        SetDlgItemText(IDC_TIME, u"--Sec");
    }
    // While a test plays the button is its stop button: it stays as it is, so the
    // sound can still be stopped after the selection moved to a sound that cannot
    // be read. The end of the test enables it for the selection then, so a sound
    // that cannot be read is never offered for a test.
    if (!playing_) EnableItem(IDC_TEST, readable);
    // Edit and update follow the own sound even while a built-in one is selected, since both
    // handlers move the selection to the own sound themselves.
    const bool own = Readable(OwnSoundPath());
    EnableItem(IDC_EDIT, own);
    EnableItem(IDC_UPDATE, own);
    EnableItem(IDC_ASYNC, column == 0);
    EnableItem(IDC_WAIT, column == 0 && async_ != 0);
    UpdateData(false);
}

void CDlgWaveSelect::OnSelChange() { RefreshInfo(); }

// One button starts and stops. Stopping only asks for the end: playing_ stays true until
// WM_TEST_END reaches OnTestEnd, which also restores the text. If Play fails, no state has changed
// yet and the button remains a start button.
void CDlgWaveSelect::OnTest() {
    if (playing_) {
        // The end message gives the button back.
        EnableItem(IDC_TEST, false);
        sound_->RequestStop();
        return;
    }
    const int column = SelectedColumn();
    const std::u16string path = column == 0 ? OwnSoundPath() : places_.path(row_, column);
    // The callback holds the window handle rather than this, and only posts, so the dialog's
    // members are touched by the message handler alone.
    HWND hwnd = GetSafeHwnd();
    if (!sound_->Play(
            path.c_str(), [hwnd] { ui::PostMessage(hwnd, WM_TEST_END); }, false))
        return;
    SetDlgItemText(IDC_TEST, u"停止(&T)");
    playing_ = true;
}

LRESULT CDlgWaveSelect::OnTestEnd(WPARAM, LPARAM) {
    SetDlgItemText(IDC_TEST, u"テスト(&T)");
    playing_ = false;
    // Only the button follows the selection: what is typed in the other controls
    // is not read or checked at the end of a test.
    const int column = SelectedColumn();
    EnableItem(IDC_TEST, Readable(column == 0 ? OwnSoundPath() : places_.path(row_, column)));
    return 0;
}

void CDlgWaveSelect::Warn(std::u16string_view text) {
    CMyMessageBox box;
    box.Show(u"", this, MsgIcon::Warning, text, MB_OK);
}

void CDlgWaveSelect::SelectOwnSound() {
    auto& list = Item<CListBox>(IDC_LIST);
    list.SetCurSel(list.GetCount() - 1);
}

// Copies the WAV and packs it as a data file, for the display and test to read. The members change
// only after both steps succeed, so a failure leaves the earlier pending sound in place. The copy
// also detaches the pending sound from the work file, which a later recording or edit may
// overwrite.
bool CDlgWaveSelect::TakeIntoPending(const std::u16string& wavFile) {
    if (!pendingFolder_.isValid()) return false;
    // Each change gets files of its own: a test playback may still read the last.
    const std::u16string folder = platform::ProgramPath(pendingFolder_.path().toStdString());
    // Counts up before use, giving own1, own2 and so on; a failed attempt uses up its number too.
    const std::u16string serial = platform::Utf8ToUtf16(std::to_string(++pendingSerial_).c_str());
    const std::u16string dat = folder + u"/own" + serial + u".dat";
    const std::u16string wav = folder + u"/own" + serial + u".wav";
    std::error_code ec;
    std::filesystem::copy_file(platform::NativePath(wavFile), platform::NativePath(wav),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
    CDataFile packer;
    if (!packer.PackFile(wav.c_str(), dat.c_str())) return false;
    pending_ = dat;
    pendingWav_ = wav;
    return true;
}

// The only way in that checks the format itself. It opens the file as a plain WAV, unlike the
// display, which reads packed data files.
void CDlgWaveSelect::OnLoad() {
    CMyFileDialog dialog(true, u"wav", u"", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         u"サウンド (*.wav)|*.wav|All Files (*.*)|*.*||");
    if (places_.soundFolder) dialog.initialDir = places_.soundFolder();
    if (dialog.DoModal() != IDOK) return;
    // Remembered before the file is examined, so the next dialog opens in this folder even if the
    // file is refused.
    if (places_.rememberSoundFolder) places_.rememberSoundFolder(dialog.GetFolder());
    const std::u16string file = dialog.GetPathName();
    CWave wave;
    int opened = wave.Open(file.c_str(), WAVEOPEN_READ_FILE);
    // A negative result is reported as no access; a positive one, like a format other than PCM, as
    // unsupported.
    if (opened < 0) {
        Warn(kNoAccess);
        return;
    }
    // Only plain PCM is taken into a design.
    if (opened != 0 || wave.GetFormatTag() != kWaveFormatPcm) {
        Warn(kUnsupported);
        return;
    }
    wave.Close();
    if (!TakeIntoPending(file)) {
        Warn(kLoadFailed);
        return;
    }
    SelectOwnSound();
    RefreshInfo();
}

void CDlgWaveSelect::OnCapture() {
    SelectOwnSound();
    CDlgSndRec recorder(places_.workFile, this, recordDevices_);
    // A recording that cannot be taken says nothing: the format texts go on showing
    // the own sound as it was, and the recording stays in the work file.
    if (recorder.DoModal() == IDOK) TakeIntoPending(places_.workFile);
    RefreshInfo();
}

// Unpacks the own sound into the work file and starts the helper on it. Nothing waits for the
// helper: its result comes back only when the update button runs OnUpdate.
void CDlgWaveSelect::OnEditInHelper() {
    if (places_.helper.empty()) {
        Warn(kNoHelper);
        return;
    }
    SelectOwnSound();
    RefreshInfo();
    // The helper gets the whole sound or nothing.
    CDataFile in;
    const std::u16string own = OwnSoundPath();
    bool copied = false;
    if (in.OpenRead(own.c_str())) {
        std::FILE* out = std::fopen(platform::NativePath(places_.workFile).c_str(), "wb");
        if (out) {
            std::vector<uint8_t> buffer(65536);
            int64_t total = 0;
            bool ok = true;
            for (;;) {
                int32_t got = in.Read(buffer.data(), int32_t(buffer.size()));
                // Ends the loop at the end of the data and on a read error alike; GetLastError
                // below tells them apart.
                if (got <= 0) break;
                if (std::fwrite(buffer.data(), 1, size_t(got), out) != size_t(got)) {
                    ok = false;
                    break;
                }
                total += got;
            }
            // fclose stands first so that the file is closed even after a failed write. Its result
            // counts because buffered bytes may only reach the disk here.
            ok = std::fclose(out) == 0 && ok;
            copied = ok && total > 0 && in.GetLastError() == 0;
        }
        in.Close();
    }
    if (!copied) {
        Warn(kCopyFailed);
        return;
    }
    if (!startHelper(places_.helper, places_.workFile)) Warn(kHelperFailed);
}

void CDlgWaveSelect::OnUpdate() {
    // As for a recording: a work file that cannot be taken leaves the own sound as it was.
    TakeIntoPending(places_.workFile);
    SelectOwnSound();
    RefreshInfo();
}

bool CDlgWaveSelect::OwnSoundExists() const {
    // A sound loaded, recorded or updated here counts as well: it is what the
    // user would lose.
    if (!pending_.empty()) return true;
    const std::u16string stored = places_.path ? places_.path(row_, 0) : std::u16string();
    if (stored.empty()) return false;
    // A leading '|' marks a name in the memory file table rather than a file on disk, so the two
    // kinds are looked up and removed in different ways.
    if (stored[0] == u'|') return g_pMemFileTable && g_pMemFileTable->Lookup(stored.c_str()) >= 0;
    std::error_code ec;
    return std::filesystem::exists(platform::NativePath(stored), ec);
}

// True when there is nothing to lose or the user agreed; false tells the caller to keep the dialog
// open. Agreement takes effect at once: the pending sound is forgotten and the stored one removed
// before the dialog ends.
bool CDlgWaveSelect::ConfirmDiscardOwnSound() {
    if (!OwnSoundExists()) return true;
    CMyMessageBox box;
    if (box.Show(u"", this, MsgIcon::Information, kDiscard, MB_OKCANCEL) != IDOK) return false;
    pending_.clear();
    pendingWav_.clear();
    const std::u16string stored = places_.path ? places_.path(row_, 0) : std::u16string();
    if (stored.empty()) return true;
    if (stored[0] == u'|') {
        if (g_pMemFileTable) g_pMemFileTable->Remove(stored.c_str());
    } else {
        std::error_code ec;
        std::filesystem::remove(platform::NativePath(stored), ec);
    }
    return true;
}

// Every step that can refuse comes before the caller's values are written, so a bad wait value, a
// failed save or a declined question leaves them unchanged and the dialog open.
void CDlgWaveSelect::OnOK() {
    if (!UpdateData(true)) return;
    const int column = SelectedColumn();
    if (column == 0) {
        // The kept-aside sound becomes the event's own sound now.
        if (!pendingWav_.empty()) {
            CDataFile packer;
            if (!packer.PackFile(pendingWav_.c_str(), places_.path(row_, 0).c_str())) {
                Warn(kSaveFailed);
                return;
            }
        }
        if (choice_) *choice_ = 0;
        // With the box ticked and 250 typed the wait is 250; unticked it is -1, which OnInitDialog
        // reads back as unticked.
        if (wait_) *wait_ = async_ ? waitValue_ : -1;
    } else {
        if (!ConfirmDiscardOwnSound()) return;
        if (choice_) *choice_ = column;
        // A built-in sound takes the event's default wait; what was typed applies to the own sound
        // only.
        if (wait_) *wait_ = defaultWait_;
    }
    if (sound_) sound_->RequestStop();
    EndDialog(IDOK);
}

void CDlgWaveSelect::OnCancel() {
    // Nothing of a pending sound was stored; a dialog opened on a built-in sound
    // asks before it drops the own sound, stored or loaded here.
    if (choice_ && *choice_ != 0 && !ConfirmDiscardOwnSound()) return;
    if (sound_) sound_->RequestStop();
    EndDialog(IDCANCEL);
}
