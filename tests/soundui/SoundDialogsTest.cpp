// The sound chooser, the recorder and the design's sound page, driven headless
// with sound devices that keep time by a clock the test runs.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "game/sound/ui/DlgSelectVar.h"
#include "game/sound/ui/DlgSndRec.h"
#include "game/sound/ui/DlgWaveSelect.h"
#include "game/sound/ui/PageThemeSound.h"
#include "platform/base/Path.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PropertySheet.h"
#include "shared/datafile/DataFile.h"
#include "tests/support/TemplateLayout.h"
#include "tests/sound/WavBytes.h"
#include "tests/support/LabelInk.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UiInput.h"

using platform::media::FakeAudioRig;

namespace {

// Delivers posted messages while the fake clock plays, until cond holds.
template <class Cond>
bool PumpUntil(Cond cond, FakeAudioRig* rig = nullptr) {
    for (long round = 0; round < 2'000'000; ++round) {
        if (cond()) return true;
        if (rig) rig->Advance(10);
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
    return cond();
}

std::vector<uint8_t> PcmFile(uint16_t tag, uint16_t channels, uint16_t bits, int frames) {
    std::vector<uint8_t> data(size_t(frames) * channels * bits / 8);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 5 + 1);
    if (tag == 0xFFFE)
        return wavtest::Riff({{"fmt ", wavtest::ExtensibleBody(channels, bits, bits, 3)}, {"data", data}});
    return wavtest::Riff({{"fmt ", wavtest::FmtBody(tag, channels, 22050, bits)}, {"data", data}});
}

// An event row with three built-in sounds and the own sound in a file of its own.
struct Places {
    testsupport::TempFolder dir{"ks_soundui_"};
    std::u16string soundFolder;
    std::vector<std::string> started; // the helper's program and argument
    SoundPlaces places;

    Places() {
        for (int k = 1; k <= 3; ++k) {
            testsupport::WriteBytes(dir.File("b.wav"), PcmFile(1, 1, 16, 2205 * k));
            CDataFile packer;
            EXPECT_TRUE(
                packer.PackFile(dir.Wide("b.wav").c_str(), dir.Wide("Sound" + std::to_string(k) + ".dat").c_str()));
        }
        places.count = [](int) { return 4; };
        places.path = [this](int, int column) {
            return column == 0 ? dir.Wide("Own.dat") : dir.Wide("Sound" + std::to_string(column) + ".dat");
        };
        places.workFile = dir.Wide("EditWork.wav");
        places.soundFolder = [this] { return soundFolder; };
        places.rememberSoundFolder = [this](const std::u16string& folder) { soundFolder = folder; };
    }
    // Stores the sound as the own sound of the row.
    bool PackOwn(const std::vector<uint8_t>& wav) {
        testsupport::WriteBytes(dir.File("own.wav"), wav);
        CDataFile packer;
        return packer.PackFile(dir.Wide("own.wav").c_str(), dir.Wide("Own.dat").c_str());
    }
};

struct Chooser {
    std::shared_ptr<FakeAudioRig> rig = std::make_shared<FakeAudioRig>();
    int choice, wait;
    CDlgWaveSelect dialog;
    Chooser(const SoundPlaces& places, int choice_, int wait_, int defaultWait = 0)
        : choice(choice_), wait(wait_), dialog(places, nullptr, [r = rig] { return r->Make(); }) {
        dialog.SetParams(u"効果音設定 - 着手", 12, &choice, &wait, defaultWait);
        EXPECT_TRUE(dialog.Create());
    }
    ~Chooser() {
        if (!dialog.HasEnded()) dialog.DestroyWindow();
    }
    ui::CListBox& List() { return dialog.Item<ui::CListBox>(CDlgWaveSelect::IDC_LIST); }
    void Select(int index) { List().Choose(index); }
};

TEST(SoundChooser, ListsBuiltInSoundsThenTheOwnSoundAndSelectsTheChoice) {
    Places p;
    struct Row {
        const char* name;
        int choice;
        int selected;
    };
    for (const Row& row : {Row{"own sound", 0, 3}, Row{"built-in 2", 2, 1}, Row{"beyond the built-in ones", 9, 3}}) {
        SCOPED_TRACE(row.name);
        Chooser c(p.places, row.choice, -1);
        ASSERT_EQ(c.List().GetCount(), 4);
        EXPECT_EQ(c.List().GetText(0), u"基本サウンド1");
        EXPECT_EQ(c.List().GetText(2), u"基本サウンド3");
        EXPECT_EQ(c.List().GetText(3), u"拡張サウンド");
        EXPECT_EQ(c.List().GetCurSel(), row.selected);
    }
}

TEST(SoundChooser, FormatTextsAndEnablingFollowTheSelection) {
    Places p;
    Chooser c(p.places, 2, -1);
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_RATE), u"22.050kHz");
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_BITS), u"16Bit");
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_CHANNELS), u"1Ch");
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_TIME), u"0.2Sec");
    EXPECT_FALSE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_ASYNC)->IsWindowEnabled());
    EXPECT_FALSE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_WAIT)->IsWindowEnabled());
    // No own sound yet: its texts are dashes, nothing to test or edit.
    c.Select(3);
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_RATE), u"--Hz");
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_TIME), u"--Sec");
    EXPECT_FALSE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_TEST)->IsWindowEnabled());
    EXPECT_FALSE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_EDIT)->IsWindowEnabled());
    EXPECT_TRUE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_ASYNC)->IsWindowEnabled());
}

// A wait out of range is refused at the next change of the selection, and the
// format texts and the enabling still follow the new selection.
TEST(SoundChooser, RefusedWaitStillRefreshesTheSelection) {
    Places p;
    ASSERT_TRUE(p.PackOwn(PcmFile(1, 2, 8, 700)));
    Chooser c(p.places, 0, 200);
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_BITS), u"8Bit");
    ASSERT_TRUE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_WAIT)->IsWindowEnabled());
    c.dialog.SetDlgItemText(CDlgWaveSelect::IDC_WAIT, u"100000");
    ui::test::ShownMessages().clear();
    ui::test::PushModalResult(ui::IDOK);
    c.List().Choose(1);
    EXPECT_EQ(ui::test::ShownMessages().size(), 1u);
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_BITS), u"16Bit");
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_CHANNELS), u"1Ch");
    EXPECT_FALSE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_ASYNC)->IsWindowEnabled());
    EXPECT_FALSE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_WAIT)->IsWindowEnabled());
}

void PushFile(const std::string& path) {
    ui::test::PushModal([path](ui::CWnd& w) {
        auto& f = dynamic_cast<ui::CMyFileDialog&>(w);
        f.SetChosen({platform::ProgramPath(path)});
        f.EndDialog(ui::IDOK);
    });
}

CDlgSndRec::Devices InputOnly(unsigned bits);

// The buttons that put the own sound in the list select it themselves: a wait out
// of range is refused once by their refresh, not once more by the selection.
TEST(SoundChooser, AButtonThatSelectsTheOwnSoundRefusesAWaitOnce) {
    struct Row {
        const char* name;
        int button;
        const char16_t* bits; // of the own sound shown afterwards
    };
    for (const Row& row : {Row{"load", CDlgWaveSelect::IDC_LOAD, u"24Bit"},
                           Row{"capture, cancelled", CDlgWaveSelect::IDC_CAPTURE, u"8Bit"},
                           Row{"edit", CDlgWaveSelect::IDC_EDIT, u"8Bit"},
                           Row{"update", CDlgWaveSelect::IDC_UPDATE, u"16Bit"}}) {
        SCOPED_TRACE(row.name);
        Places p;
        ASSERT_TRUE(p.PackOwn(PcmFile(1, 2, 8, 700)));
        p.places.helper = u"/usr/bin/my-editor";
        testsupport::WriteBytes(p.dir.File("mine.wav"), PcmFile(1, 2, 24, 1000));
        auto rig = std::make_shared<FakeAudioRig>();
        CDlgWaveSelect chooser(p.places, nullptr, [rig] { return rig->Make(); }, InputOnly(0xFFF));
        chooser.startHelper = [](const std::u16string&, const std::u16string&) { return true; };
        int choice = 0, wait = 200;
        chooser.SetParams(u"効果音設定 - 着手", 12, &choice, &wait, 0);
        ASSERT_TRUE(chooser.Create());
        // Typed while the own sound was selected; then a built-in sound is chosen.
        chooser.SetDlgItemText(CDlgWaveSelect::IDC_WAIT, u"100000");
        chooser.Item<ui::CListBox>(CDlgWaveSelect::IDC_LIST).Choose(1);
        ui::test::ClearModalScript();
        if (row.button == CDlgWaveSelect::IDC_LOAD) PushFile(p.dir.File("mine.wav"));
        // The helper's edit, waiting to be taken back.
        if (row.button == CDlgWaveSelect::IDC_UPDATE)
            testsupport::WriteBytes(platform::NativePath(p.places.workFile), PcmFile(1, 1, 16, 500));
        chooser.ClickButton(row.button);
        EXPECT_EQ(ui::test::ShownMessages().size(), 1u);
        for (const auto& shown : ui::test::ShownMessages())
            EXPECT_EQ(shown.text, u"0 から 99999 までの整数を入力してください。");
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        EXPECT_EQ(chooser.Item<ui::CListBox>(CDlgWaveSelect::IDC_LIST).GetCurSel(), 3);
        EXPECT_EQ(chooser.GetDlgItemText(CDlgWaveSelect::IDC_BITS), row.bits);
        chooser.DestroyWindow();
    }
}

TEST(SoundChooser, LoadedSoundIsStoredOnlyOnOkWithItsWait) {
    struct Row {
        const char* name;
        bool async;
        int waitEdit;
        int wait;
    };
    for (const Row& row : {Row{"asynchronous 500 ms", true, 500, 500}, Row{"wait for the end", false, 500, -1}}) {
        SCOPED_TRACE(row.name);
        Places p;
        auto file = PcmFile(1, 2, 24, 1000);
        testsupport::WriteBytes(p.dir.File("mine.wav"), file);
        Chooser c(p.places, 1, -1, 0);
        PushFile(p.dir.File("mine.wav"));
        c.dialog.ClickButton(CDlgWaveSelect::IDC_LOAD);
        EXPECT_EQ(c.List().GetCurSel(), 3);
        EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_BITS), u"24Bit");
        // Not stored before OK.
        EXPECT_FALSE(std::filesystem::exists(p.dir.File("Own.dat")));
        c.dialog.CheckDlgButton(CDlgWaveSelect::IDC_ASYNC, row.async ? 1 : 0);
        c.dialog.SetDlgItemInt(CDlgWaveSelect::IDC_WAIT, row.waitEdit);
        c.dialog.ClickButton(ui::IDOK);
        EXPECT_EQ(c.choice, 0);
        EXPECT_EQ(c.wait, row.wait);
        // The 24-bit file went in unchanged.
        CDataFile stored;
        ASSERT_TRUE(stored.OpenRead(p.dir.Wide("Own.dat").c_str()));
        std::vector<uint8_t> back(file.size() + 10);
        back.resize(size_t(std::max(0, stored.Read(back.data(), int32_t(back.size())))));
        EXPECT_EQ(back, file);
    }
}

TEST(SoundChooser, LoadRefusesWhatItCannotTake) {
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        const char16_t* message;
    };
    const Row rows[] = {
        {"extensible", PcmFile(0xFFFE, 2, 16, 100), u"指定ファイルはサポート外フォーマットのため読み込めません"},
        {"not a sound", std::vector<uint8_t>(64, 'x'), u"指定ファイルはサポート外フォーマットのため読み込めません"},
        {"missing", {}, u"指定ファイルにアクセスできません"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Places p;
        if (!row.file.empty()) testsupport::WriteBytes(p.dir.File("in.wav"), row.file);
        Chooser c(p.places, 1, -1);
        ui::test::ShownMessages().clear();
        PushFile(p.dir.File("in.wav"));
        ui::test::PushModalResult(ui::IDOK);
        c.dialog.ClickButton(CDlgWaveSelect::IDC_LOAD);
        ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
        EXPECT_EQ(ui::test::ShownMessages()[0].text, row.message);
        EXPECT_EQ(c.dialog.OwnSoundPath(), p.dir.Wide("Own.dat"));
    }
}

// Cancel after loading leaves the stored own sound as it was.
TEST(SoundChooser, CancelKeepsTheStoredOwnSound) {
    Places p;
    auto old = PcmFile(1, 1, 8, 500);
    ASSERT_TRUE(p.PackOwn(old));
    auto before = testsupport::ReadBytes(p.dir.File("Own.dat"));
    testsupport::WriteBytes(p.dir.File("new.wav"), PcmFile(1, 2, 16, 3000));
    Chooser c(p.places, 0, -1);
    PushFile(p.dir.File("new.wav"));
    c.dialog.ClickButton(CDlgWaveSelect::IDC_LOAD);
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_CHANNELS), u"2Ch");
    c.dialog.ClickButton(ui::IDCANCEL);
    EXPECT_TRUE(c.dialog.HasEnded());
    EXPECT_EQ(testsupport::ReadBytes(p.dir.File("Own.dat")), before);
    EXPECT_EQ(c.choice, 0);
}

TEST(SoundChooser, ChoosingABuiltInSoundAsksBeforeDroppingTheOwnSound) {
    for (int answer : {ui::IDCANCEL, ui::IDOK}) {
        SCOPED_TRACE(answer == ui::IDOK ? "agreed" : "refused");
        Places p;
        ASSERT_TRUE(p.PackOwn(PcmFile(1, 1, 8, 500)));
        Chooser c(p.places, 0, 300, 77);
        c.Select(1);
        ui::test::ShownMessages().clear();
        ui::test::PushModalResult(answer);
        c.dialog.ClickButton(ui::IDOK);
        ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
        EXPECT_EQ(ui::test::ShownMessages()[0].text, u"現在の拡張サウンドは消去されます");
        EXPECT_EQ(c.dialog.HasEnded(), answer == ui::IDOK);
        EXPECT_EQ(std::filesystem::exists(p.dir.File("Own.dat")), answer != ui::IDOK);
        EXPECT_EQ(c.choice, answer == ui::IDOK ? 2 : 0);
        EXPECT_EQ(c.wait, answer == ui::IDOK ? 77 : 300);
    }
}

// A dialog opened on a built-in sound drops a sound loaded in it only after asking.
TEST(SoundChooser, CancelOnABuiltInSoundAsksBeforeDroppingALoadedSound) {
    for (int answer : {ui::IDCANCEL, ui::IDOK}) {
        SCOPED_TRACE(answer == ui::IDOK ? "agreed" : "refused");
        Places p;
        testsupport::WriteBytes(p.dir.File("new.wav"), PcmFile(1, 2, 16, 3000));
        Chooser c(p.places, 2, -1, 77);
        PushFile(p.dir.File("new.wav"));
        c.dialog.ClickButton(CDlgWaveSelect::IDC_LOAD);
        ASSERT_EQ(c.dialog.SelectedColumn(), 0);
        ui::test::ShownMessages().clear();
        ui::test::PushModalResult(answer);
        c.dialog.ClickButton(ui::IDCANCEL);
        ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
        EXPECT_EQ(ui::test::ShownMessages()[0].text, u"現在の拡張サウンドは消去されます");
        EXPECT_EQ(c.dialog.HasEnded(), answer == ui::IDOK);
        // Either way nothing was stored, and the caller's values are untouched.
        EXPECT_FALSE(std::filesystem::exists(p.dir.File("Own.dat")));
        EXPECT_EQ(c.choice, 2);
        EXPECT_EQ(c.wait, -1);
        // Refused: the loaded sound is still there to be kept with OK.
        if (answer == ui::IDCANCEL) {
            EXPECT_NE(c.dialog.OwnSoundPath(), p.dir.Wide("Own.dat"));
        }
    }
}

// The helper gets the sound's path as one argument, whatever it contains.
TEST(SoundChooser, EditHandsTheWholeSoundToTheHelperAsOneArgument) {
    Places p;
    auto own = PcmFile(1, 1, 16, 4000);
    ASSERT_TRUE(p.PackOwn(own));
    p.places.workFile = p.dir.Wide("work \"$(touch x)\"; name.wav");
    {
        Chooser c(p.places, 1, -1);
        ui::test::ShownMessages().clear();
        ui::test::PushModalResult(ui::IDOK);
        c.dialog.ClickButton(CDlgWaveSelect::IDC_EDIT);
        ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
        EXPECT_EQ(ui::test::ShownMessages()[0].text,
                  u"ヘルパーアプリケーションが未登録です。オプションのヘルパータグで登録して下さい。");
    }
    p.places.helper = u"/usr/bin/my-editor";
    Chooser c(p.places, 1, -1);
    std::vector<std::u16string> started;
    c.dialog.startHelper = [&](const std::u16string& program, const std::u16string& file) {
        started = {program, file};
        return true;
    };
    c.dialog.ClickButton(CDlgWaveSelect::IDC_EDIT);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], u"/usr/bin/my-editor");
    EXPECT_EQ(started[1], p.places.workFile);
    EXPECT_EQ(testsupport::ReadBytes(platform::NativePath(p.places.workFile)), own);
    EXPECT_EQ(c.List().GetCurSel(), 3);
    // The helper's result comes back with Update (kept aside until OK).
    auto edited = PcmFile(1, 2, 8, 700);
    testsupport::WriteBytes(platform::NativePath(p.places.workFile), edited);
    c.dialog.ClickButton(CDlgWaveSelect::IDC_UPDATE);
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_BITS), u"8Bit");
    c.dialog.ClickButton(ui::IDOK);
    CDataFile stored;
    ASSERT_TRUE(stored.OpenRead(p.dir.Wide("Own.dat").c_str()));
    std::vector<uint8_t> back(edited.size() + 10);
    back.resize(size_t(std::max(0, stored.Read(back.data(), int32_t(back.size())))));
    EXPECT_EQ(back, edited);
}

TEST(SoundChooser, StopGreysTheTestButtonUntilTheSoundEnds) {
    Places p;
    Chooser c(p.places, 3, -1);
    c.dialog.ClickButton(CDlgWaveSelect::IDC_TEST);
    EXPECT_TRUE(c.dialog.Playing());
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_TEST), u"停止(&T)");
    c.dialog.ClickButton(CDlgWaveSelect::IDC_TEST);
    EXPECT_FALSE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_TEST)->IsWindowEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !c.dialog.Playing(); }, c.rig.get()));
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_TEST), u"テスト(&T)");
    EXPECT_TRUE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_TEST)->IsWindowEnabled());
}

// During a test the button stays the stop button whatever is selected; at the end
// of the test it is offered only for a sound that can be read.
TEST(SoundChooser, DuringATestTheStopStaysAndTheEndOffersTheTestOnlyForAReadableSound) {
    Places p;
    Chooser c(p.places, 1, -1);
    c.dialog.ClickButton(CDlgWaveSelect::IDC_TEST);
    ASSERT_TRUE(c.dialog.Playing());
    c.Select(3); // the own sound, which does not exist
    EXPECT_TRUE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_TEST)->IsWindowEnabled());
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_TEST), u"停止(&T)");
    c.dialog.ClickButton(CDlgWaveSelect::IDC_TEST);
    ASSERT_TRUE(PumpUntil([&] { return !c.dialog.Playing(); }, c.rig.get()));
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_TEST), u"テスト(&T)");
    EXPECT_FALSE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_TEST)->IsWindowEnabled());
}

// The end of a test reads and checks nothing the user typed meanwhile: a wait
// being typed stays as it is, without a range box.
TEST(SoundChooser, TheEndOfATestLeavesATypedWaitAlone) {
    Places p;
    ASSERT_TRUE(p.PackOwn(PcmFile(1, 2, 8, 700)));
    Chooser c(p.places, 0, 200);
    ASSERT_TRUE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_WAIT)->IsWindowEnabled());
    c.dialog.ClickButton(CDlgWaveSelect::IDC_TEST);
    ASSERT_TRUE(c.dialog.Playing());
    c.dialog.SetDlgItemText(CDlgWaveSelect::IDC_WAIT, u"100000");
    ui::test::ShownMessages().clear();
    c.dialog.ClickButton(CDlgWaveSelect::IDC_TEST);
    ASSERT_TRUE(PumpUntil([&] { return !c.dialog.Playing(); }, c.rig.get()));
    EXPECT_TRUE(ui::test::ShownMessages().empty());
    EXPECT_EQ(c.dialog.GetDlgItemText(CDlgWaveSelect::IDC_WAIT), u"100000");
    EXPECT_TRUE(c.dialog.GetDlgItem(CDlgWaveSelect::IDC_TEST)->IsWindowEnabled());
}

// ---- Recorder ----

// An input device that fills every buffer with a pattern as soon as it is given.
class InstantIn : public platform::media::AudioIn {
public:
    bool Open(const platform::media::AudioFormat&, Data data) override {
        data_ = std::move(data);
        return true;
    }
    bool AddBuffer(void* data, size_t bytes, int tag) override {
        std::memset(data, 0x42, bytes);
        data_(tag, bytes);
        return true;
    }
    void Close() override {}

private:
    Data data_;
};

CDlgSndRec::Devices InputOnly(unsigned bits) {
    CDlgSndRec::Devices d;
    d.input = bits != 0;
    d.formatBits = bits;
    d.loopback = false;
    auto rig = std::make_shared<FakeAudioRig>();
    d.out = [rig] { return rig->Make(); };
    d.in = [] { return std::make_unique<InstantIn>(); };
    return d;
}

TEST(SoundRecorder, FormatsFollowTheDevice) {
    testsupport::TempFolder dir("ks_soundui_");
    {
        CDlgSndRec dialog(dir.Wide("r.wav"), nullptr, InputOnly(0x0F0));
        ASSERT_TRUE(dialog.Create());
        EXPECT_EQ(dialog.ListedRows(), (std::vector<int>{4, 5, 6, 7}));
        EXPECT_EQ(dialog.Item<ui::CComboBox>(CDlgSndRec::IDC_FORMAT).GetLBText(3), u"22.050kHz ステレオ 16Bit");
        EXPECT_FALSE(dialog.GetDlgItem(CDlgSndRec::IDC_LOOPBACK)->IsWindowEnabled());
        dialog.DestroyWindow();
    }
    {
        CDlgSndRec::Devices d = InputOnly(0);
        d.loopback = true;
        CDlgSndRec dialog(dir.Wide("r.wav"), nullptr, d);
        ASSERT_TRUE(dialog.Create());
        EXPECT_TRUE(dialog.LoopbackForced());
        EXPECT_EQ(dialog.ListedRows().size(), 12u);
        EXPECT_EQ(dialog.IsDlgButtonChecked(CDlgSndRec::IDC_LOOPBACK), 1);
        EXPECT_FALSE(dialog.GetDlgItem(CDlgSndRec::IDC_LOOPBACK)->IsWindowEnabled());
        dialog.DestroyWindow();
    }
    {
        ui::test::ShownMessages().clear();
        ui::test::PushModalResult(ui::IDOK);
        CDlgSndRec dialog(dir.Wide("r.wav"), nullptr, InputOnly(0));
        EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
        ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
        EXPECT_EQ(ui::test::ShownMessages()[0].text, u"録音デバイスがありません");
    }
}

// Without a recording format the capture ends before its dialog is shown: the box
// saying so stands over the sound chooser that opened it.
TEST(SoundRecorder, NoDeviceBoxStandsOverTheChooser) {
    Places p;
    auto rig = std::make_shared<FakeAudioRig>();
    CDlgWaveSelect chooser(p.places, nullptr, [rig] { return rig->Make(); }, InputOnly(0));
    int choice = 0, wait = 0;
    chooser.SetParams(u"効果音設定 - 着手", 12, &choice, &wait, 0);
    ASSERT_TRUE(chooser.Create());
    ui::test::ShownMessages().clear();
    ui::test::PushModalResult(ui::IDOK);
    chooser.ClickButton(CDlgWaveSelect::IDC_CAPTURE);
    ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::test::ShownMessages()[0].text, u"録音デバイスがありません");
    EXPECT_EQ(ui::test::ShownMessages()[0].owner, &chooser);
    chooser.DestroyWindow();
}

// A recording ended with OK or a press of Update that leaves no work file to take:
// no box, and the format texts show the own sound as it was (or dashes).
TEST(SoundChooser, CaptureAndUpdateWithNothingToTakeKeepTheOwnSoundSilently) {
    struct Row {
        const char* name;
        bool ownSound;
        int button;
        const char16_t* bits;
    };
    for (const Row& row : {Row{"capture, no own sound", false, CDlgWaveSelect::IDC_CAPTURE, u"--Bit"},
                           Row{"capture, own sound", true, CDlgWaveSelect::IDC_CAPTURE, u"8Bit"},
                           Row{"update, own sound", true, CDlgWaveSelect::IDC_UPDATE, u"8Bit"}}) {
        SCOPED_TRACE(row.name);
        Places p;
        if (row.ownSound) {
            ASSERT_TRUE(p.PackOwn(PcmFile(1, 2, 8, 700)));
        }
        auto rig = std::make_shared<FakeAudioRig>();
        CDlgWaveSelect chooser(p.places, nullptr, [rig] { return rig->Make(); }, InputOnly(0xFFF));
        int choice = 1, wait = -1;
        chooser.SetParams(u"効果音設定 - 着手", 12, &choice, &wait, 0);
        ASSERT_TRUE(chooser.Create());
        ui::test::ClearModalScript();
        ui::test::ShownMessages().clear();
        // The recorder ends with OK before anything was recorded: no work file.
        if (row.button == CDlgWaveSelect::IDC_CAPTURE) ui::test::PushModalResult(ui::IDOK);
        chooser.ClickButton(row.button);
        EXPECT_TRUE(ui::test::ShownMessages().empty());
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        EXPECT_EQ(chooser.Item<ui::CListBox>(CDlgWaveSelect::IDC_LIST).GetCurSel(), 3);
        EXPECT_EQ(chooser.GetDlgItemText(CDlgWaveSelect::IDC_BITS), row.bits);
        EXPECT_EQ(chooser.OwnSoundPath(), p.dir.Wide("Own.dat"));
        chooser.DestroyWindow();
    }
}

TEST(SoundRecorder, RecordsStopsAndReportsTheLength) {
    testsupport::TempFolder dir("ks_soundui_");
    CDlgSndRec dialog(dir.Wide("r.wav"), nullptr, InputOnly(0xFFF));
    ASSERT_TRUE(dialog.Create());
    dialog.Item<ui::CComboBox>(CDlgSndRec::IDC_FORMAT).SetCurSel(11); // 44.1 kHz stereo 16-bit
    dialog.ClickButton(CDlgSndRec::IDC_RECORD);
    EXPECT_TRUE(dialog.Recording());
    EXPECT_EQ(dialog.RecordBufferSize(), 35280);
    EXPECT_EQ(dialog.GetDlgItemText(CDlgSndRec::IDC_RECORD), u"終了(&X)");
    // The instant device records a second in no time.
    ASSERT_TRUE(PumpUntil([&] {
        std::u16string status = dialog.GetDlgItemText(CDlgSndRec::IDC_STATUS);
        return status.substr(0, 5) == u"録音中 (" && status != u"録音中 (1秒)";
    }));
    dialog.ClickButton(CDlgSndRec::IDC_RECORD);
    EXPECT_FALSE(dialog.GetDlgItem(CDlgSndRec::IDC_RECORD)->IsWindowEnabled());
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetDlgItem(CDlgSndRec::IDC_RECORD)->IsWindowEnabled(); }));
    std::u16string status = dialog.GetDlgItemText(CDlgSndRec::IDC_STATUS);
    EXPECT_EQ(status.substr(0, 6), u"録音終了 (");
    dialog.ClickButton(ui::IDOK);
    ASSERT_TRUE(dialog.HasEnded());
    CWave back;
    ASSERT_EQ(back.Open(dir.Wide("r.wav").c_str(), WAVEOPEN_READ_FILE), 0);
    EXPECT_GE(back.GetDuration(), 2.0);
    EXPECT_EQ(back.DataSize() % 35280, 0);
    dialog.DestroyWindow();
}

TEST(SoundRecorder, OkDuringRecordingEndsOnlyAfterTheFileIsClosed) {
    testsupport::TempFolder dir("ks_soundui_");
    CDlgSndRec dialog(dir.Wide("r.wav"), nullptr, InputOnly(0xFFF));
    ui::test::PushModal([&](ui::CWnd&) {
        dialog.ClickButton(CDlgSndRec::IDC_RECORD);
        dialog.ClickButton(ui::IDOK);
        EXPECT_FALSE(dialog.HasEnded());
        PumpUntil([&] { return dialog.HasEnded(); });
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    CWave back;
    ASSERT_EQ(back.Open(dir.Wide("r.wav").c_str(), WAVEOPEN_READ_FILE), 0);
    // The first format, 8-bit mono: the header counts every byte written.
    EXPECT_GT(back.DataSize(), 0);
    EXPECT_EQ(back.FrameCount(), back.DataSize());
    EXPECT_EQ(int64_t(back.DataSize()) + 44, int64_t(std::filesystem::file_size(dir.File("r.wav"))));
}

// The names of the files in a folder.
std::vector<std::string> FilesIn(const testsupport::TempFolder& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// OK or Esc pressed again while the recording's end is on its way, or after the
// record button stopped it: the dialog waits for the end. With OK the target is
// the recording, closed with its final header; with Esc it is the file it was
// before (the work file holds the sound helper's edit until it is taken), and no
// other file is left.
TEST(SoundRecorder, PressesBeforeTheEndMessageWaitForIt) {
    enum Press { kOk, kEsc, kRecord };
    struct Row {
        const char* name;
        std::vector<Press> presses;
        intptr_t result;
    };
    for (const Row& row : {Row{"OK, then OK", {kOk, kOk}, ui::IDOK}, Row{"OK, then Esc", {kOk, kEsc}, ui::IDCANCEL},
                           Row{"Esc, then Esc", {kEsc, kEsc}, ui::IDCANCEL},
                           Row{"record button, then OK", {kRecord, kOk}, ui::IDOK},
                           Row{"record button, then Esc", {kRecord, kEsc}, ui::IDCANCEL}}) {
        SCOPED_TRACE(row.name);
        testsupport::TempFolder dir("ks_soundui_");
        const std::vector<uint8_t> before = PcmFile(1, 1, 16, 300);
        testsupport::WriteBytes(dir.File("r.wav"), before);
        CDlgSndRec dialog(dir.Wide("r.wav"), nullptr, InputOnly(0xFFF));
        ui::test::PushModal([&](ui::CWnd&) {
            dialog.ClickButton(CDlgSndRec::IDC_RECORD);
            ASSERT_TRUE(dialog.Recording());
            for (Press press : row.presses) {
                if (press == kOk)
                    dialog.ClickButton(ui::IDOK);
                else if (press == kEsc)
                    uitest::Key(dialog.Widget(), Qt::Key_Escape);
                else
                    dialog.ClickButton(CDlgSndRec::IDC_RECORD);
                EXPECT_FALSE(dialog.HasEnded());
            }
            PumpUntil([&] { return dialog.HasEnded(); });
        });
        EXPECT_EQ(dialog.DoModal(), row.result);
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"r.wav"});
        if (row.result == ui::IDCANCEL) {
            EXPECT_TRUE(testsupport::ReadBytes(dir.File("r.wav")) == before);
            continue;
        }
        CWave back;
        ASSERT_EQ(back.Open(dir.Wide("r.wav").c_str(), WAVEOPEN_READ_FILE), 0);
        EXPECT_GT(back.DataSize(), 0);
        EXPECT_EQ(back.FrameCount(), back.DataSize());
        EXPECT_EQ(int64_t(back.DataSize()) + 44, int64_t(std::filesystem::file_size(dir.File("r.wav"))));
    }
}

// A loopback stream that fails after a few reads: the capture ends by itself.
class FailingLoopback : public platform::media::LoopbackSource {
public:
    bool Open(const std::string&) override { return true; }
    platform::media::AudioFormat Format() const override { return {2, 44100, 16}; }
    uint32_t ChannelMask() const override { return 3; }
    long Read(void* data, size_t bytes) override {
        if (++reads_ > 3) return -1;
        std::memset(data, 0, bytes);
        return long(bytes);
    }
    void Close() override {}

private:
    int reads_ = 0;
};

// The end comes with no stop reason when the capture ends by itself: the dialog
// ends as cancelled, not as a finished recording waiting for the next press.
TEST(SoundRecorder, ACaptureThatEndsByItselfCancelsTheDialog) {
    testsupport::TempFolder dir("ks_soundui_");
    CDlgSndRec::Devices d = InputOnly(0);
    d.loopback = true;
    d.loopbackSource = [] { return std::make_unique<FailingLoopback>(); };
    d.defaultDevice = [] { return std::string("ks-test-sink"); };
    CDlgSndRec dialog(dir.Wide("r.wav"), nullptr, d);
    bool started = false, ended = false;
    ui::test::PushModal([&](ui::CWnd&) {
        ASSERT_TRUE(dialog.LoopbackForced());
        dialog.ClickButton(CDlgSndRec::IDC_RECORD);
        started = dialog.Recording();
        // The dialog ends by itself: nothing more is pressed.
        ended = PumpUntil([&] { return dialog.HasEnded(); });
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(started);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(dialog.Recording());
    // Cancelled: no file is left, the target included.
    EXPECT_TRUE(FilesIn(dir).empty());
}

// An input device whose buffers the test hands back, with what each holds.
class HandFedIn : public platform::media::AudioIn {
public:
    struct Shared {
        std::mutex mutex;
        std::deque<std::pair<void*, int>> buffers;
        Data data;
        std::vector<platform::media::AudioFormat> opened; // the format of each open
        int closes = 0;
        int cuts = 0;
    };
    explicit HandFedIn(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    bool Open(const platform::media::AudioFormat& format, Data data) override {
        std::lock_guard lock(s_->mutex);
        s_->data = std::move(data);
        s_->opened.push_back(format);
        return true;
    }
    bool AddBuffer(void* data, size_t, int tag) override {
        std::lock_guard lock(s_->mutex);
        s_->buffers.push_back({data, tag});
        return true;
    }
    bool Cut() override {
        std::lock_guard lock(s_->mutex);
        ++s_->cuts;
        return true;
    }
    void Close() override {
        std::lock_guard lock(s_->mutex);
        s_->buffers.clear();
        ++s_->closes;
    }
    // Hands back the oldest buffer, `bytes` of it filled with `mark`, once the
    // sound thread has given it to the device; false when none comes.
    bool HandBack(size_t bytes, uint8_t mark) {
        std::pair<void*, int> next;
        Data data;
        const bool queued = PumpUntil([&] {
            std::lock_guard lock(s_->mutex);
            return !s_->buffers.empty();
        });
        if (!queued) return false;
        {
            std::lock_guard lock(s_->mutex);
            next = s_->buffers.front();
            s_->buffers.pop_front();
            data = s_->data;
        }
        std::memset(next.first, mark, bytes);
        data(next.second, bytes);
        return true;
    }
    size_t Opens() {
        std::lock_guard lock(s_->mutex);
        return s_->opened.size();
    }
    int Closes() {
        std::lock_guard lock(s_->mutex);
        return s_->closes;
    }
    // Waits until the sound thread has taken every buffer handed back and given
    // it to the device again.
    bool Settled() {
        return PumpUntil([&] {
            std::lock_guard lock(s_->mutex);
            return s_->buffers.size() == 2;
        });
    }
    std::shared_ptr<Shared> s_;
};

// The input device runs from the moment the dialog opens, in the chosen format,
// so the recording has no device to open at the press: what the device holds from
// before the press is dropped and the file begins with what follows it. After a
// stop the device runs again for the next recording; OK closes it.
TEST(SoundRecorder, TheInputRunsWhileTheDialogWaitsAndTheFileBeginsAtThePress) {
    testsupport::TempFolder dir("ks_soundui_");
    auto shared = std::make_shared<HandFedIn::Shared>();
    HandFedIn device(shared);
    CDlgSndRec::Devices d = InputOnly(0xFFF);
    d.in = [shared] { return std::make_unique<HandFedIn>(shared); };
    CDlgSndRec dialog(dir.Wide("r.wav"), nullptr, d);
    ASSERT_TRUE(dialog.Create());
    ASSERT_EQ(device.Opens(), 1u);
    EXPECT_EQ(dialog.ListeningRow(), 0);
    EXPECT_EQ(shared->opened[0].rate, 11025);
    // The user chooses 44.1 kHz stereo 16-bit: the device runs in that format.
    dialog.Item<ui::CComboBox>(CDlgSndRec::IDC_FORMAT).Choose(11);
    ASSERT_EQ(device.Opens(), 2u);
    EXPECT_EQ(dialog.ListeningRow(), 11);
    EXPECT_EQ(shared->opened[1].channels, 2);
    EXPECT_EQ(shared->opened[1].rate, 44100);
    EXPECT_EQ(shared->opened[1].bits, 16);
    const size_t size = 35280;
    // Recorded while the dialog waits: not for the file.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(device.HandBack(size, 1));
    ASSERT_TRUE(device.Settled());
    dialog.ClickButton(CDlgSndRec::IDC_RECORD);
    ASSERT_TRUE(dialog.Recording());
    EXPECT_EQ(device.Opens(), 2u);
    {
        std::lock_guard lock(shared->mutex);
        EXPECT_EQ(shared->cuts, 1);
    }
    ASSERT_TRUE(device.HandBack(size, 2)); // finished before the press took effect
    ASSERT_TRUE(device.HandBack(4000, 2)); // the buffer in hand at the press, cut short
    ASSERT_TRUE(device.HandBack(size, 3)); // recorded after the press
    ASSERT_TRUE(device.HandBack(size, 4));
    ASSERT_TRUE(device.Settled());
    dialog.ClickButton(CDlgSndRec::IDC_RECORD);
    ASSERT_TRUE(device.HandBack(1000, 5)); // what the device held at the stop
    ASSERT_TRUE(device.HandBack(0, 0));
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetDlgItem(CDlgSndRec::IDC_RECORD)->IsWindowEnabled(); }));
    EXPECT_EQ(dialog.GetDlgItemText(CDlgSndRec::IDC_STATUS).substr(0, 6), u"録音終了 (");
    // Ready for the next recording at once.
    EXPECT_EQ(device.Opens(), 3u);
    EXPECT_EQ(dialog.ListeningRow(), 11);

    // OK takes the recording and closes the device.
    const int closes = device.Closes();
    dialog.ClickButton(ui::IDOK);
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_EQ(device.Closes(), closes + 1);
    EXPECT_EQ(dialog.ListeningRow(), -1);
    dialog.DestroyWindow();
    CWave back;
    ASSERT_EQ(back.Open(dir.Wide("r.wav").c_str(), WAVEOPEN_READ_FILE), 0);
    std::vector<uint8_t> data(size_t(back.DataSize()));
    ASSERT_EQ(back.Read(data.data(), int32_t(data.size())), int32_t(data.size()));
    back.Close();
    std::vector<uint8_t> expected(size, 3);
    expected.insert(expected.end(), size, 4);
    expected.insert(expected.end(), 1000, 5);
    EXPECT_TRUE(data == expected) << data.size() << " bytes, the first " << int(data.empty() ? -1 : data[0]);
}

// A loopback stream whose packets the test feeds (44.1 kHz stereo 16-bit); a
// read waits a little for one, as the sound server's does.
class FedLoopback : public platform::media::LoopbackSource {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::vector<uint8_t>> packets;
        int opens = 0;
        long reads = 0;        // reads begun
        long readsAtTaken = 0; // the read that took the last packet
    };
    explicit FedLoopback(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    bool Open(const std::string&) override {
        std::lock_guard lock(s_->mutex);
        ++s_->opens;
        return true;
    }
    platform::media::AudioFormat Format() const override { return {2, 44100, 16}; }
    uint32_t ChannelMask() const override { return 3; }
    long Read(void* data, size_t bytes) override {
        std::unique_lock lock(s_->mutex);
        ++s_->reads;
        s_->cv.notify_all();
        s_->cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return !s_->packets.empty(); });
        if (s_->packets.empty()) return 0;
        std::vector<uint8_t> packet = std::move(s_->packets.front());
        s_->packets.pop_front();
        s_->readsAtTaken = s_->reads;
        const size_t n = std::min(bytes, packet.size());
        std::memcpy(data, packet.data(), n);
        return long(n);
    }
    void Close() override {}
    // Feeds a packet and waits until the capture has handed on everything fed.
    static bool Feed(Shared& s, size_t bytes, uint8_t mark) {
        {
            std::lock_guard lock(s.mutex);
            s.packets.push_back(std::vector<uint8_t>(bytes, mark));
            s.cv.notify_all();
        }
        return PumpUntil([&] {
            std::lock_guard lock(s.mutex);
            return s.packets.empty() && s.reads > s.readsAtTaken;
        });
    }

private:
    std::shared_ptr<Shared> s_;
};

// Loopback records what the computer plays: the input device closes while the
// box is ticked and the loopback capture runs instead, so that the file begins
// with what was played after the press; cleared, the input device runs again.
TEST(SoundRecorder, TheCaptureOfTheChosenWayRunsWhileTheDialogWaits) {
    testsupport::TempFolder dir("ks_soundui_");
    auto shared = std::make_shared<HandFedIn::Shared>();
    HandFedIn device(shared);
    auto played = std::make_shared<FedLoopback::Shared>();
    CDlgSndRec::Devices d = InputOnly(0xFFF);
    d.loopback = true;
    d.in = [shared] { return std::make_unique<HandFedIn>(shared); };
    d.loopbackSource = [played] { return std::make_unique<FedLoopback>(played); };
    d.defaultDevice = [] { return std::string("ks-test-sink"); };
    CDlgSndRec dialog(dir.Wide("r.wav"), nullptr, d);
    ASSERT_TRUE(dialog.Create());
    ASSERT_EQ(dialog.ListeningRow(), 0);
    EXPECT_EQ(dialog.LoopbackListeningRow(), -1);
    dialog.Item<ui::CComboBox>(CDlgSndRec::IDC_FORMAT).Choose(11); // as played: nothing is converted
    dialog.Item<ui::CButton>(CDlgSndRec::IDC_LOOPBACK).Click();
    ASSERT_EQ(dialog.IsDlgButtonChecked(CDlgSndRec::IDC_LOOPBACK), 1);
    EXPECT_EQ(dialog.ListeningRow(), -1);
    EXPECT_EQ(dialog.LoopbackListeningRow(), 11);
    EXPECT_EQ(device.Closes(), 2); // row 0, then row 11
    const size_t block = 17640;    // a tenth of a second
    ASSERT_EQ(dialog.LoopbackBlockSize(), int32_t(block));
    ASSERT_TRUE(FedLoopback::Feed(*played, 2 * block, 1)); // played before the press
    dialog.ClickButton(CDlgSndRec::IDC_RECORD);
    ASSERT_TRUE(dialog.Recording());
    {
        std::lock_guard lock(played->mutex);
        EXPECT_EQ(played->opens, 1) << "the listening capture is the recording's";
    }
    ASSERT_TRUE(FedLoopback::Feed(*played, 3 * block, 2));
    dialog.ClickButton(CDlgSndRec::IDC_RECORD);
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetDlgItem(CDlgSndRec::IDC_RECORD)->IsWindowEnabled(); }));
    EXPECT_EQ(dialog.LoopbackListeningRow(), 11) << "ready for the next recording";

    dialog.Item<ui::CButton>(CDlgSndRec::IDC_LOOPBACK).Click();
    ASSERT_EQ(dialog.IsDlgButtonChecked(CDlgSndRec::IDC_LOOPBACK), 0);
    EXPECT_EQ(dialog.LoopbackListeningRow(), -1);
    EXPECT_EQ(dialog.ListeningRow(), 11);
    EXPECT_EQ(device.Opens(), 3u);
    dialog.ClickButton(ui::IDOK);
    ASSERT_TRUE(dialog.HasEnded());
    dialog.DestroyWindow();
    CWave back;
    ASSERT_EQ(back.Open(dir.Wide("r.wav").c_str(), WAVEOPEN_READ_FILE), 0);
    std::vector<uint8_t> data(size_t(back.DataSize()));
    ASSERT_EQ(back.Read(data.data(), int32_t(data.size())), int32_t(data.size()));
    back.Close();
    EXPECT_TRUE(data == std::vector<uint8_t>(3 * block, 2)) << data.size() << " bytes";
}

// Loopback recordings in every format: the blocks are whole frames, so the file's
// header counts every byte written (at 11,025 Hz a tenth of a second is half a
// frame over for 16 bits or two channels).
TEST(SoundRecorder, LoopbackBlocksAreWholeFramesInEveryFormat) {
    for (int row = 0; row < 12; ++row) {
        const CDlgSndRec::FormatRow& f = CDlgSndRec::kFormats[row];
        SCOPED_TRACE(std::to_string(f.rate) + " Hz, " + std::to_string(f.channels) + " ch, " + std::to_string(f.bits));
        testsupport::TempFolder dir("ks_soundui_");
        auto played = std::make_shared<FedLoopback::Shared>();
        CDlgSndRec::Devices d = InputOnly(0);
        d.loopback = true;
        d.loopbackSource = [played] { return std::make_unique<FedLoopback>(played); };
        d.defaultDevice = [] { return std::string("ks-test-sink"); };
        CDlgSndRec dialog(dir.Wide("r.wav"), nullptr, d);
        ASSERT_TRUE(dialog.Create());
        dialog.Item<ui::CComboBox>(CDlgSndRec::IDC_FORMAT).Choose(row);
        dialog.ClickButton(CDlgSndRec::IDC_RECORD);
        ASSERT_TRUE(dialog.Recording());
        const int frame = f.channels * f.bits / 8;
        EXPECT_EQ(dialog.LoopbackBlockSize() % frame, 0);
        EXPECT_GE(dialog.LoopbackBlockSize(), f.channels * (f.rate * f.bits / 8) / 10 - frame + 1);
        // Half a second as played (44.1 kHz stereo 16-bit), in packets of 10 ms.
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(FedLoopback::Feed(*played, 1764, uint8_t(i * 7)));
        dialog.ClickButton(CDlgSndRec::IDC_RECORD);
        ASSERT_TRUE(PumpUntil([&] { return dialog.GetDlgItem(CDlgSndRec::IDC_RECORD)->IsWindowEnabled(); }));
        dialog.ClickButton(ui::IDOK);
        dialog.DestroyWindow();
        CWave back;
        ASSERT_EQ(back.Open(dir.Wide("r.wav").c_str(), WAVEOPEN_READ_FILE), 0);
        EXPECT_GT(back.DataSize(), 0);
        EXPECT_EQ(int64_t(back.DataSize()) + 44, int64_t(std::filesystem::file_size(dir.File("r.wav"))));
        EXPECT_EQ(back.DataSize() % frame, 0);
    }
}

TEST(SoundRecorder, UnwritableTargetIsRefusedBeforeRecording) {
    testsupport::TempFolder dir("ks_soundui_");
    CDlgSndRec dialog(dir.Wide("no/such/folder/r.wav"), nullptr, InputOnly(0xFFF));
    ASSERT_TRUE(dialog.Create());
    ui::test::ShownMessages().clear();
    ui::test::PushModalResult(ui::IDOK);
    dialog.ClickButton(CDlgSndRec::IDC_RECORD);
    EXPECT_FALSE(dialog.Recording());
    ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::test::ShownMessages()[0].text, u"指定ファイルにアクセスできません");
    dialog.DestroyWindow();
}

// ---- Sound page ----

struct Theme {
    int32_t sound[12];
    int32_t wait[12];
    char16_t ja[14][128] = {};
    char16_t en[14][128] = {};
    Theme() {
        for (int i = 0; i < 12; ++i) {
            sound[i] = i + 1;
            wait[i] = -1;
        }
        std::u16string a = u"対局開始", b = u"Game started";
        std::copy(a.begin(), a.end(), ja[1]);
        std::copy(b.begin(), b.end(), en[1]);
    }
    ThemeSoundRef Ref() { return {sound, wait, ja, en}; }
};

TEST(SoundPage, TypedTextsSurviveSlotChangesAndAreCut) {
    Places p;
    Theme theme;
    CPageThemeSound::Selection selection;
    selection.text = 1;
    CTts tts;
    tts.InitWith({});
    // The page outlives the sheet that refers to it.
    CPageThemeSound page(theme.Ref(), p.places, &tts, &selection);
    ui::CPropertySheet sheet(u"デザイン設定");
    sheet.AddPage(&page);
    ui::test::PushModal([&](ui::CWnd&) {
        EXPECT_EQ(page.GetDlgItemText(CPageThemeSound::IDC_JAPANESE), u"対局開始");
        page.SetDlgItemText(CPageThemeSound::IDC_JAPANESE, u"はじめ");
        auto& texts = page.Item<ui::CComboBox>(CPageThemeSound::IDC_TEXT);
        texts.Choose(2);
        EXPECT_EQ(page.GetDlgItemText(CPageThemeSound::IDC_JAPANESE), u"");
        page.SetDlgItemText(CPageThemeSound::IDC_ENGLISH, std::u16string(200, u'x'));
        texts.Choose(1);
        EXPECT_EQ(page.GetDlgItemText(CPageThemeSound::IDC_JAPANESE), u"はじめ");
        // No voices: the speech test is off.
        EXPECT_FALSE(page.GetDlgItem(CPageThemeSound::IDC_SPEECH_TEST)->IsWindowEnabled());
        sheet.PressButton(ui::IDOK);
    });
    sheet.DoModal();
    EXPECT_EQ(std::u16string(theme.ja[1]), u"はじめ");
    EXPECT_EQ(std::u16string(theme.en[2]), std::u16string(127, u'x'));
    EXPECT_EQ(selection.text, 1);
}

// The variable button takes the focus from the edit on its click; the variable
// still goes in over what the user had selected in the edit.
TEST(SoundPage, AVariableReplacesTheTextSelectedBeforeTheButtonWasClicked) {
    struct Case {
        const char* name;
        int shiftLefts; // -1: shift+Home
        const char16_t* expected;
    } cases[] = {
        {"all selected", -1, u"%TURN%"},
        {"a part selected", 7, u"Game %TURN%"},
        {"caret only", 0, u"Game started%TURN%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Places p;
        Theme theme;
        CPageThemeSound::Selection selection;
        selection.text = 1;
        CTts tts;
        tts.InitWith({});
        CPageThemeSound page(theme.Ref(), p.places, &tts, &selection);
        page.pickVariable = [](int) { return std::u16string(u"%TURN%"); };
        ui::CPropertySheet sheet(u"デザイン設定");
        sheet.AddPage(&page);
        ui::test::PushModal([&](ui::CWnd& w) {
            uitest::Activate(w.Widget());
            QWidget* english = page.GetDlgItem(CPageThemeSound::IDC_ENGLISH)->Widget();
            uitest::Click(english);
            uitest::Key(english, Qt::Key_End);
            if (c.shiftLefts < 0) uitest::Key(english, Qt::Key_Home, Qt::ShiftModifier);
            for (int i = 0; i < c.shiftLefts; ++i) uitest::Key(english, Qt::Key_Left, Qt::ShiftModifier);
            uitest::Click(page.GetDlgItem(CPageThemeSound::IDC_VAR_EN)->Widget());
            EXPECT_EQ(page.GetDlgItemText(CPageThemeSound::IDC_ENGLISH), c.expected);
            sheet.PressButton(ui::IDOK);
        });
        sheet.DoModal();
        EXPECT_EQ(std::u16string(theme.en[1]), c.expected);
    }
}

// The page is 235 by 200 dialog units, as every page of the design sheet, and opens
// at that size with its header's icon 32 pixels square at (18, 14), every control
// inside it and every text whole.
TEST(SoundPage, OpensAtItsOwnSizeWithEveryTextWhole) {
    Places p;
    Theme theme;
    CPageThemeSound::Selection selection;
    CTts tts;
    tts.InitWith({});
    CPageThemeSound page(theme.Ref(), p.places, &tts, &selection);
    ui::CPropertySheet sheet(u"デザイン設定");
    sheet.AddPage(&page);
    ui::test::PushModal([&](ui::CWnd&) {
        EXPECT_EQ(page.Template()->width, 235);
        EXPECT_EQ(page.Template()->height, 200);
        EXPECT_EQ(page.Widget()->width(), page.DluX(235));
        EXPECT_GE(page.Widget()->height(), page.DluY(200));
        EXPECT_EQ(page.GetDlgItem(CPageThemeSound::IDC_HEADER_ICON)->Widget()->geometry(), QRect(18, 14, 32, 32));
        uitest::ExpectShownControlsWhole(page.Widget(), "sound page");
        sheet.PressButton(ui::IDCANCEL);
    });
    sheet.DoModal();
}

// The page's header icon is 32 pixels square at (18, 14) at the page's own width,
// grows with the client width, and stays clear of the controls as the page grows.
TEST(SoundPage, HeaderIconFollowsThePageWidth) {
    Places p;
    Theme theme;
    CPageThemeSound::Selection selection;
    CTts tts;
    tts.InitWith({});
    CPageThemeSound page(theme.Ref(), p.places, &tts, &selection);
    ui::CPropertySheet sheet(u"デザイン設定");
    sheet.AddPage(&page);
    ui::test::PushModal([&](ui::CWnd&) {
        QWidget* area = page.Widget();
        const QSize first = area->size();
        const int own = page.DluX(235);
        const struct {
            int width;
            QRect icon;
        } rows[] = {{own, QRect(18, 14, 32, 32)}, {own * 2, QRect(36, 28, 64, 64)}, {own * 3, QRect(54, 42, 96, 96)}};
        for (const auto& r : rows) {
            SCOPED_TRACE(r.width);
            area->resize(r.width, first.height() * r.width / first.width());
            const QRect icon = page.GetDlgItem(CPageThemeSound::IDC_HEADER_ICON)->Widget()->geometry();
            EXPECT_EQ(icon, r.icon);
            const auto* iconLabel =
                qobject_cast<const QLabel*>(page.GetDlgItem(CPageThemeSound::IDC_HEADER_ICON)->Widget());
            ASSERT_NE(iconLabel, nullptr);
            EXPECT_EQ(iconLabel->pixmap().size(), r.icon.size()) << "the picture fills the icon";
            EXPECT_LT(icon.bottom(), page.GetDlgItem(CPageThemeSound::IDC_EVENT)->Widget()->geometry().top());
        }
        sheet.PressButton(ui::IDCANCEL);
    });
    sheet.DoModal();
}

// A page shown before the sound page, wider and lower than it.
const ui::DialogTemplate kSoundSheetNeighbourTemplate{901, u"横長", 400,
                                                      150, 9,       {{ui::Ctl::Static, -1, u"", 7, 7, 40, 9}}};
class CSoundSheetNeighbour : public ui::CPropertyPage {
public:
    CSoundSheetNeighbour() : CPropertyPage(&kSoundSheetNeighbourTemplate) {}
};

// In a sheet whose other page is of another shape, the page's area can be lower
// than the page at the area's width: every control stays inside the area, at the
// sheet's first size and when it is made wider.
TEST(SoundPage, ControlsStayInsideAnAreaOfAnotherShape) {
    Places p;
    Theme theme;
    CPageThemeSound::Selection selection;
    CTts tts;
    tts.InitWith({});
    CSoundSheetNeighbour low;
    CPageThemeSound page(theme.Ref(), p.places, &tts, &selection);
    ui::CPropertySheet sheet(u"デザイン設定", nullptr, 1);
    sheet.SetResizable(true);
    sheet.AddPage(&low);
    sheet.AddPage(&page);
    ui::test::PushModal([&](ui::CWnd& w) {
        QWidget* window = w.Widget();
        QCoreApplication::processEvents();
        const QSize first = window->size();
        for (const int width : {first.width(), first.width() * 3 / 2}) {
            SCOPED_TRACE(width);
            window->resize(width, first.height());
            QCoreApplication::processEvents();
            const QRect area = page.Widget()->rect();
            for (QWidget* control : page.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (control->isWindow() || !control->isVisibleTo(page.Widget())) continue;
                EXPECT_TRUE(area.contains(control->geometry()))
                    << control->metaObject()->className() << " at " << control->geometry().x() << ","
                    << control->geometry().y() << " " << control->width() << "x" << control->height() << " in "
                    << area.width() << "x" << area.height();
            }
        }
        sheet.PressButton(ui::IDCANCEL);
    });
    sheet.DoModal();
}

// The page keeps the sheet's index of it when it comes to the front, as the
// other pages of the sheet do, so that the next sheet opens on it.
TEST(SoundPage, ComingToTheFrontKeepsItsIndexForTheNextSheet) {
    Places p;
    Theme theme;
    CPageThemeSound::Selection selection;
    CTts tts;
    tts.InitWith({});
    CSoundSheetNeighbour first;
    CPageThemeSound page(theme.Ref(), p.places, &tts, &selection);
    int32_t lastPage = -1;
    page.lastPage = &lastPage;
    ui::CPropertySheet sheet(u"デザイン設定");
    sheet.AddPage(&first);
    sheet.AddPage(&page);
    ui::test::PushModal([&](ui::CWnd&) {
        EXPECT_EQ(lastPage, -1) << "not in front yet";
        ASSERT_TRUE(sheet.SetActivePage(1));
        EXPECT_EQ(lastPage, 1);
        sheet.PressButton(ui::IDCANCEL);
    });
    sheet.DoModal();
    EXPECT_EQ(lastPage, 1);
}

// The variable picker opens on its first variable whatever was picked before; the
// chosen variable goes in at the caret over a selection, and the clipboard keeps
// what the user put there.
TEST(SoundPage, VariablesGoInAtTheCaretAndLeaveTheClipboardAlone) {
    Places p;
    Theme theme;
    CPageThemeSound::Selection selection;
    selection.text = 1;
    CTts tts;
    tts.InitWith({});
    CPageThemeSound page(theme.Ref(), p.places, &tts, &selection);
    ui::CPropertySheet sheet(u"デザイン設定");
    sheet.AddPage(&page);
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));
    struct Pick {
        int select;                          // the list entry chosen, -1 Cancel
        std::u16string keyword, description; // shown when the picker opens
    };
    std::vector<Pick> opened;
    auto pick = [&](int select) {
        ui::test::PushModal([&opened, select](ui::CWnd& w) {
            auto& d = static_cast<CDlgSelectVar&>(w);
            opened.push_back({d.Item<ui::CListBox>(CDlgSelectVar::IDC_LIST).GetCurSel(),
                              d.GetDlgItemText(CDlgSelectVar::IDC_KEYWORD),
                              d.GetDlgItemText(CDlgSelectVar::IDC_DESCRIPTION)});
            if (select < 0) {
                d.ClickButton(ui::IDCANCEL);
                return;
            }
            d.Item<ui::CListBox>(CDlgSelectVar::IDC_LIST).Choose(select);
            d.ClickButton(ui::IDOK);
        });
    };
    ui::test::PushModal([&](ui::CWnd&) {
        page.SetDlgItemText(CPageThemeSound::IDC_ENGLISH, u"Hello NAME, go");
        page.Item<ui::CEdit>(CPageThemeSound::IDC_ENGLISH).SetSel(6, 10); // "NAME"
        pick(1);
        page.ClickButton(CPageThemeSound::IDC_VAR_EN);
        EXPECT_EQ(page.GetDlgItemText(CPageThemeSound::IDC_ENGLISH), u"Hello %FIRST%, go");
        pick(-1);
        page.ClickButton(CPageThemeSound::IDC_VAR_EN);
        EXPECT_EQ(page.GetDlgItemText(CPageThemeSound::IDC_ENGLISH), u"Hello %FIRST%, go") << "Cancel inserts nothing";
        sheet.PressButton(ui::IDOK);
    });
    sheet.DoModal();
    ASSERT_EQ(opened.size(), 2u);
    for (const Pick& o : opened) {
        EXPECT_EQ(o.select, 0);
        EXPECT_EQ(o.keyword, u"%GREETING%");
        EXPECT_EQ(o.description, u"朝昼夜で異なった[挨拶]が代入されます");
    }
    EXPECT_EQ(std::u16string(theme.en[1]), u"Hello %FIRST%, go");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own"));
}

// Every variable's description shows whole in the picker: a description wider
// than its box goes on at the next line instead of being cut at the right edge.
TEST(SoundPage, ThePickerShowsEachDescriptionWhole) {
    CDlgSelectVar picker;
    AddEventTextVariables(picker);
    struct Shown {
        std::u16string description;
        int lines;      // inked text lines
        int ink, whole; // inked pixels shown, and of the text on one line
        bool wider;     // the text is wider than its box
    };
    std::vector<Shown> shown;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = static_cast<CDlgSelectVar&>(w);
        auto& list = d.Item<ui::CListBox>(CDlgSelectVar::IDC_LIST);
        auto* label = qobject_cast<QLabel*>(d.GetDlgItem(CDlgSelectVar::IDC_DESCRIPTION)->Widget());
        ASSERT_NE(label, nullptr);
        for (int i = 0; i < d.Count(); ++i) {
            list.Choose(i);
            const QString text = label->text();
            const std::vector<bool> lines = uitest::InkedLines(label);
            shown.push_back({d.GetDlgItemText(CDlgSelectVar::IDC_DESCRIPTION),
                             int(std::count(lines.begin(), lines.end(), true)), uitest::InkedPixels(label),
                             uitest::InkedPixelsOfWholeText(label, text),
                             QFontMetrics(label->font()).horizontalAdvance(text) > label->contentsRect().width()});
        }
        d.ClickButton(ui::IDCANCEL);
    });
    picker.DoModal();
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_TRUE(shown[0].wider) << "挨拶's description needs more than one line";
    EXPECT_TRUE(shown[3].wider) << "手番's description needs more than one line";
    for (const Shown& s : shown) {
        SCOPED_TRACE(QString::fromStdU16String(s.description).toStdString());
        EXPECT_NEAR(s.ink, s.whole, s.whole / 10) << "the whole text shows";
        EXPECT_EQ(s.wider ? 2 : 1, s.lines);
    }
}

TEST(SoundPage, ChoicesBeyondTheBuiltInSoundsBecomeTheFirst) {
    Places p;
    Theme theme;
    theme.sound[5] = 9;
    theme.sound[6] = 0;
    CPageThemeSound::Selection selection;
    selection.event = 5;
    // The page outlives the sheet that refers to it.
    CPageThemeSound page(theme.Ref(), p.places, nullptr, &selection);
    ui::CPropertySheet sheet(u"デザイン設定");
    sheet.AddPage(&page);
    ui::test::PushModal([&](ui::CWnd&) {
        EXPECT_EQ(page.Item<ui::CComboBox>(CPageThemeSound::IDC_EVENT).GetCurSel(), 5);
        sheet.PressButton(ui::IDCANCEL);
    });
    sheet.DoModal();
    EXPECT_EQ(theme.sound[5], 1);
    EXPECT_EQ(theme.sound[6], 0);
}

TEST(SoundPage, SoundTestPlaysTheEventsSoundAndStopsWithTheSheet) {
    Places p;
    Theme theme;
    CPageThemeSound::Selection selection;
    selection.event = 2; // built-in sound 3
    auto rig = std::make_shared<FakeAudioRig>();
    // The page outlives the sheet that refers to it.
    CPageThemeSound page(theme.Ref(), p.places, nullptr, &selection, [rig] { return rig->Make(); });
    ui::CPropertySheet sheet(u"デザイン設定");
    sheet.AddPage(&page);
    ui::test::PushModal([&](ui::CWnd&) {
        page.ClickButton(CPageThemeSound::IDC_SOUND_TEST);
        EXPECT_TRUE(page.SoundTestPlaying());
        EXPECT_EQ(page.GetDlgItemText(CPageThemeSound::IDC_SOUND_TEST), u"停止(&T)");
        EXPECT_EQ(rig->LastFormat().rate, 22050);
        PumpUntil([&] { return !page.SoundTestPlaying(); }, rig.get());
        EXPECT_EQ(page.GetDlgItemText(CPageThemeSound::IDC_SOUND_TEST), u"テスト(&T)");
        // 3 x 2,205 frames of 16-bit mono: the whole sound went out.
        EXPECT_EQ(rig->Played().size(), 3u * 2205 * 2);
        // A sound that cannot be opened leaves the page idle.
        theme.sound[2] = 0;
        page.ClickButton(CPageThemeSound::IDC_SOUND_TEST);
        EXPECT_FALSE(page.SoundTestPlaying());
        EXPECT_EQ(page.GetDlgItemText(CPageThemeSound::IDC_SOUND_TEST), u"テスト(&T)");
        // Playing when the sheet closes: the sound ends with it.
        theme.sound[2] = 1;
        page.ClickButton(CPageThemeSound::IDC_SOUND_TEST);
        EXPECT_TRUE(page.SoundTestPlaying());
        sheet.PressButton(ui::IDCANCEL);
    });
    sheet.DoModal();
    EXPECT_EQ(rig->Queued(), 0);
}

} // namespace

// ---- Recorder on the test run's sound server ----

// The recorder records from the server's default input, the monitor of the sink
// the test plays into. A tone played whole before the record button stops the
// recording is in the file whole: nothing still on its way is lost.
TEST(SoundServerRecorder, TheFileHoldsTheSoundUpToTheStop) {
    const char* server = std::getenv("KS_TEST_PULSE_SERVER");
    if (!server || !*server) GTEST_SKIP() << "no private sound server: scripts/test starts one (KS_TEST_PULSE_SERVER)";
    platform::media::SetAudioServer(server);
    struct Restore {
        ~Restore() { platform::media::SetAudioServer(""); }
    } restore;
    if (!platform::media::AudioServerReachable()) GTEST_SKIP() << "the private sound server does not answer";

    const int rate = 44100;
    for (double seconds : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(seconds);
        testsupport::TempFolder dir("ks_soundui_");
        const int toneFrames = int(rate * seconds);
        {
            std::vector<int16_t> pcm(size_t(toneFrames) * 2);
            for (int i = 0; i < toneFrames; ++i)
                pcm[2 * size_t(i)] = pcm[2 * size_t(i) + 1] =
                    int16_t(16384 * std::sin(2 * 3.14159265358979 * 1000 * i / rate));
            CWave tone;
            tone.SetFormat(2, rate, 16);
            tone.FrameCount() = toneFrames;
            ASSERT_EQ(tone.Open(dir.Wide("tone.dat").c_str(), WAVEOPEN_WRITE_DATAFILE), 0);
            ASSERT_EQ(tone.Write(pcm.data(), int32_t(pcm.size() * 2)), int32_t(pcm.size() * 2));
            tone.Close();
        }

        CDlgSndRec dialog(dir.Wide("r.wav"), nullptr, CDlgSndRec::ServerDevices());
        ASSERT_TRUE(dialog.Create());
        ASSERT_GE(dialog.ListedRows().size(), 12u);
        dialog.Item<ui::CComboBox>(CDlgSndRec::IDC_FORMAT).Choose(11); // 44.1 kHz stereo 16-bit
        // The input stream is open before the press, in the chosen format.
        EXPECT_EQ(dialog.ListeningRow(), 11);
        dialog.ClickButton(CDlgSndRec::IDC_RECORD);
        ASSERT_TRUE(dialog.Recording());
        {
            CSound player;
            ASSERT_TRUE(player.Play(dir.Wide("tone.dat").c_str(), {}, true));
        }
        dialog.ClickButton(CDlgSndRec::IDC_RECORD);
        ASSERT_TRUE(PumpUntil([&] { return dialog.GetDlgItem(CDlgSndRec::IDC_RECORD)->IsWindowEnabled(); }));
        EXPECT_EQ(dialog.GetDlgItemText(CDlgSndRec::IDC_STATUS).substr(0, 6), u"録音終了 (");
        dialog.ClickButton(ui::IDOK);
        dialog.DestroyWindow();

        CWave back;
        ASSERT_EQ(back.Open(dir.Wide("r.wav").c_str(), WAVEOPEN_READ_FILE), 0);
        const int32_t frames = back.FrameCount();
        std::vector<int16_t> samples(size_t(frames) * 2);
        ASSERT_EQ(back.Read(samples.data(), frames * 4), frames * 4);
        back.Close();
        // The tone in the file, counted in frames from its first loud frame to its last.
        int first = -1, last = -1;
        for (int i = 0; i < frames; ++i) {
            if (std::abs(int(samples[2 * size_t(i)])) > 2000) {
                if (first < 0) first = i;
                last = i;
            }
        }
        ASSERT_GE(first, 0) << "no tone in " << frames << " frames";
        const double recorded = double(last - first + 1) / rate;
        EXPECT_NEAR(recorded, seconds, 0.1) << frames << " frames in the file";
        std::printf("recorded: %.3f s of a %.1f s tone, %.3f s in the file\n", recorded, seconds,
                    double(frames) / rate);
    }
}
