/*
 * Checks how processor affinity masks are computed from a mode and a CPU topology, stored in a
 * fixed-size file, and edited through a modal dialog. The first tests pass a record straight to
 * the compute, save and load functions and inspect its fields. The dialog tests queue a handler,
 * then call DoModal, which runs that handler against the live dialog; results are read from the
 * dialog's working copy inside the handler, and from the shared record and the file after DoModal
 * returns. Topologies are fixed values except in one test that reads the machine it runs on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/base/CodePage.h"
#include "platform/base/CpuTopology.h"
#include "platform/ui/ModalScript.h"
#include "shared/distsearch/ui/DlgWorkerAffinity.h"

using namespace platform;

namespace {

// Resets first and sets the two inputs afterwards, so the masks, count and controller start from
// the defaults rather than from indeterminate memory.
CpuAffinityRecord Record(int mode, int physical = 0) {
    CpuAffinityRecord r;
    ResetCpuAffinity(r);
    r.mode = mode;
    r.physicalOnly = physical;
    return r;
}

// Cuts the fixed array at workerCount, so entries past the count don't take part in a comparison
// and a record without workers compares equal to an empty list.
std::vector<uint32_t> Masks(const CpuAffinityRecord& r) {
    return std::vector<uint32_t>(r.workerMasks, r.workerMasks + r.workerCount);
}

// The process id keeps test runs in parallel processes from sharing a file. Within one process the
// same name gives the same path, so each caller removes its file when done.
std::string TempFile(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()))).string();
}

} // namespace

TEST(CpuAffinity, MasksByModeAndTopology) {
    const CpuTopology htDesktop{16, 8, 16, 0};    // 8 cores with hyper-threading
    const CpuTopology hybrid{16, 12, 8, 8};       // 4 P cores x2 threads, 8 E cores
    const CpuTopology brokenHybrid{16, 12, 8, 5}; // counts that do not add up
    const CpuTopology unreadable{0, 0, 0, 0};
    struct Case {
        const char* name;
        CpuTopology topo;
        int mode, physical;
        std::vector<uint32_t> masks;
        uint32_t controller;
    };
    // In the rows with workers, the controller mask is the OR of the worker masks: hybrid in mode
    // 3 with physical set takes 0x55 from the even performance processors and 0xFF00 from the
    // efficiency ones, giving 0xFF55. Without workers it is a single bit at the performance count:
    // 16 gives 0x10000, 0 gives 0x1. For brokenHybrid 8 + 5 is not 16, so all 16 count as
    // performance and mode 2 finds no efficiency processors.
    const Case cases[] = {
        {"physical only takes the even processors",
         htDesktop,
         1,
         1,
         {0x1, 0x4, 0x10, 0x40, 0x100, 0x400, 0x1000, 0x4000},
         0x5555},
        {"every logical processor",
         htDesktop,
         1,
         0,
         {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000},
         0xFFFF},
        {"efficiency cores follow the performance ones",
         hybrid,
         2,
         0,
         {0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000},
         0xFF00},
        {"no efficiency cores: controller on bit P", htDesktop, 2, 0, {}, 0x10000},
        {"counts that do not add up make all performance", brokenHybrid, 2, 0, {}, 0x10000},
        {"performance then efficiency",
         hybrid,
         3,
         1,
         {0x1, 0x4, 0x10, 0x40, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000},
         0xFF55},
        {"unreadable topology gives no workers", unreadable, 1, 0, {}, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuAffinityRecord r = Record(c.mode, c.physical);
        ComputeAffinityMasks(r, c.topo);
        EXPECT_EQ(Masks(r), c.masks);
        EXPECT_EQ(r.controllerMask, c.controller);
    }
}

TEST(CpuAffinity, ModeZeroAndUnknownModesPinNothingAndManualKeepsTheMasks) {
    for (int mode : {0, 5, -1}) {
        CpuAffinityRecord r = Record(mode);
        // Plants a stale mask so the check below proves that the entry is overwritten with all
        // ones, not merely left at its default.
        r.workerMasks[3] = 0x8;
        ComputeAffinityMasks(r, CpuTopology{8, 4, 8, 0});
        EXPECT_EQ(r.controllerMask, 0xFFFFFFFFu);
        EXPECT_EQ(r.workerCount, 32);
        EXPECT_EQ(r.workerMasks[3], 0xFFFFFFFFu);
    }
    // Mode 1 on eight single-thread cores gives worker i the mask 1 << i, so worker 7 has 0x80 and
    // the controller 0xFF. Switching to mode 4 raises the count back to 32 but leaves those masks
    // alone.
    CpuAffinityRecord r = Record(1);
    ComputeAffinityMasks(r, CpuTopology{8, 8, 8, 0});
    r.mode = 4;
    ComputeAffinityMasks(r, CpuTopology{8, 8, 8, 0});
    EXPECT_EQ(r.workerCount, 32);
    EXPECT_EQ(r.workerMasks[7], 0x80u) << "manual mode keeps the masks of the previous mode";
    EXPECT_EQ(r.controllerMask, 0xFFu);
}

TEST(CpuAffinity, FileIsOneHundredSixtyLittleEndianBytes) {
    CpuAffinityRecord r = Record(4, 1);
    r.controllerMask = 0x11223344;
    r.workerCount = 32;
    // A different bit for each worker makes a swapped or shifted entry show up. The literal is
    // unsigned because the last shift reaches bit 31.
    for (int i = 0; i < 32; ++i) r.workerMasks[i] = 1u << i;
    const std::string path = TempFile("zkcpuaff");
    ASSERT_TRUE(SaveCpuAffinity(path, r));
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(bytes.size(), 160u);
    // Compares 16 bytes with memcmp because the header holds the 8-byte magic followed by 8 zero
    // bytes, where a string comparison would stop at the first zero.
    EXPECT_EQ(std::memcmp(bytes.data(), "ZKCPUAFF\0\0\0\0\0\0\0\0", 16), 0);
    EXPECT_EQ(bytes[16], 4);
    EXPECT_EQ(bytes[20], 1);
    // The extra parentheses keep the commas inside the vector expressions from being read as macro
    // argument separators.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 28)),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(bytes[28], 32);
    // Worker masks start at offset 32 with 4 bytes each, so this is offset 159, the last byte of
    // the file. It is the high byte of worker 31's mask 0x80000000.
    EXPECT_EQ(bytes[32 + 4 * 31 + 3], 0x80);
    CpuAffinityRecord back;
    ASSERT_TRUE(LoadCpuAffinity(path, back));
    // Compares the raw structs, so a field that is added to the record but not to the file format
    // would probably fail here.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    std::remove(path.c_str());
}

TEST(CpuAffinity, ForeignShortOrMissingFilesGiveTheDefaults) {
    const std::string path = TempFile("zkcpuaff-bad");
    CpuAffinityRecord good = Record(1);
    uint8_t bytes[kCpuAffinityFileSize];
    EncodeCpuAffinity(good, bytes);
    struct Case {
        const char* name;
        size_t size;
        int patchAt;
    };
    // Each row spoils one thing in an otherwise valid image: the zero area after the magic, the
    // magic itself, or the length by a single byte. A patchAt of -1 leaves the contents untouched.
    const Case cases[] = {{"byte 8 not zero", 160, 8}, {"wrong magic", 160, 0}, {"short", 159, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t copy[kCpuAffinityFileSize];
        std::memcpy(copy, bytes, sizeof copy);
        if (c.patchAt >= 0) copy[c.patchAt] = 'X';
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(copy, 1, c.size, f);
        std::fclose(f);
        // Starts from a mode other than 0, so the checks show that a failed load resets the
        // caller's record instead of leaving it as it was.
        CpuAffinityRecord r = Record(3);
        EXPECT_FALSE(LoadCpuAffinity(path, r));
        EXPECT_EQ(r.mode, 0);
        EXPECT_EQ(r.workerCount, 32);
        EXPECT_EQ(r.controllerMask, 0xFFFFFFFFu);
    }
    // With the file gone, the same call now covers the missing-file case.
    std::remove(path.c_str());
    CpuAffinityRecord r = Record(2);
    EXPECT_FALSE(LoadCpuAffinity(path, r));
    EXPECT_EQ(r.mode, 0);
}

TEST(CpuAffinity, TopologyOfThisMachineIsConsistent) {
    CpuTopology t = ReadCpuTopology(true);
    ASSERT_GT(t.logical, 0);
    EXPECT_LE(t.cores, t.logical);
    EXPECT_EQ(t.performance + t.efficiency, t.logical);
    std::array<uint32_t, 32> map;
    int cores = 0;
    int n = GetLogicalProcessorMap(map, cores);
    EXPECT_EQ(n, t.logical);
    // The low byte of each map entry is a core index, so it must stay below the core count the
    // same call returned. Only the first n entries are looked at.
    for (int j = 0; j < n; ++j) EXPECT_LT(int(map[size_t(j)] & 0xFF), cores);
}

// ---- the dialog

class AffinityDialogTest : public testing::Test {
protected:
    // Deletes any leftover file so that its presence after a test means the dialog saved it.
    void SetUp() override {
        ui::test::ClearModalScript();
        ResetCpuAffinity(record);
        path = TempFile("zkcpuaff-dlg");
        std::remove(path.c_str());
    }
    // Fails a test that opened a modal it had not scripted, or that queued a handler which never
    // ran; without this, expectations inside an unused handler would be skipped silently.
    void TearDown() override {
        EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        std::remove(path.c_str());
    }
    // Passed to the dialog as its topology source, so the expected masks don't depend on the
    // machine: 16 logical processors on 8 cores, no efficiency ones.
    static CpuTopology Topo() { return CpuTopology{16, 8, 16, 0}; }
    CpuAffinityRecord record;
    std::string path;
};

TEST_F(AffinityDialogTest, ModeZeroShowsAllProcessorsAndManualSetAllCopiesTheController) {
    CDlgWorkerAffinity dlg(record, path, nullptr, Topo);
    // Must be queued before DoModal, which doesn't return until the handler has closed the dialog
    // with OK or Cancel.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<CDlgWorkerAffinity&>(w);
        EXPECT_EQ(d.GetDlgItemText(CDlgWorkerAffinity::IDC_CONTROLLER), u"ffffffff");
        EXPECT_EQ(d.Item<ui::CComboBox>(CDlgWorkerAffinity::IDC_WORKER).GetCount(), 32);
        EXPECT_EQ(d.GetDlgItemText(CDlgWorkerAffinity::IDC_WORKER_MASK), u"ffffffff");
        EXPECT_FALSE(d.GetDlgItem(CDlgWorkerAffinity::IDC_SET_ALL)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(CDlgWorkerAffinity::IDC_PHYSICAL)->IsWindowEnabled());

        d.Item<ui::CComboBox>(CDlgWorkerAffinity::IDC_MODE).Choose(4);
        EXPECT_TRUE(d.GetDlgItem(CDlgWorkerAffinity::IDC_SET_ALL)->IsWindowEnabled());
        d.SetDlgItemText(CDlgWorkerAffinity::IDC_CONTROLLER, u"f");
        d.ClickButton(CDlgWorkerAffinity::IDC_SET_ALL);
        for (uint32_t m : d.Copy().workerMasks) EXPECT_EQ(m, 0x0000000Fu);
        EXPECT_EQ(d.GetDlgItemText(CDlgWorkerAffinity::IDC_WORKER_MASK), u"0000000f");

        // The answer is queued before the click, because the message box opens while ClickButton
        // is still running.
        ui::test::PushModalResult(ui::IDOK); // "16進数で…"
        d.SetDlgItemText(CDlgWorkerAffinity::IDC_WORKER_MASK, u"xyz");
        d.ClickButton(CDlgWorkerAffinity::IDC_UPDATE);
        EXPECT_EQ(d.Copy().workerMasks[0], 0xFu) << "a refused text changes nothing";

        // Update writes to the worker selected at the time of the click, so 0x30 lands in entry 5
        // and the others keep 0xF.
        d.Item<ui::CComboBox>(CDlgWorkerAffinity::IDC_WORKER).Choose(5);
        d.SetDlgItemText(CDlgWorkerAffinity::IDC_WORKER_MASK, u"30");
        d.ClickButton(CDlgWorkerAffinity::IDC_UPDATE);
        ui::test::PushModalResult(ui::IDOK); // "設定は次回起動時から適用されます"
        d.ClickButton(ui::IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(record.mode, 4);
    EXPECT_EQ(record.workerMasks[5], 0x30u);
    // Recomputing from the workers would have given 0xF | 0x30 = 0x3F instead.
    EXPECT_EQ(record.controllerMask, 0xFu) << "the typed controller mask is kept in the manual mode";
    const auto& shown = ui::test::ShownMessages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, u"16進数で0～ffffffffを入力して下さい");
    EXPECT_EQ(shown[1].text, u"設定は次回起動時から適用されます");
    CpuAffinityRecord onDisk;
    ASSERT_TRUE(LoadCpuAffinity(path, onDisk));
    EXPECT_EQ(std::memcmp(&onDisk, &record, sizeof record), 0);
}

// Both buttons take the number a mask text begins with; what follows it does not
// make the text refused.
TEST_F(AffinityDialogTest, MaskButtonsTakeTheLeadingHexadecimalNumber) {
    CDlgWorkerAffinity dlg(record, path, nullptr, Topo);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<CDlgWorkerAffinity&>(w);
        d.Item<ui::CComboBox>(CDlgWorkerAffinity::IDC_MODE).Choose(4);
        d.SetDlgItemText(CDlgWorkerAffinity::IDC_CONTROLLER, u"f f");
        d.ClickButton(CDlgWorkerAffinity::IDC_SET_ALL);
        for (uint32_t m : d.Copy().workerMasks) EXPECT_EQ(m, 0xFu);
        // Only the worker's mask is held to eight characters: the controller's
        // takes a typed prefix as well.
        d.SetDlgItemText(CDlgWorkerAffinity::IDC_CONTROLLER, u"");
        // ReplaceSel goes through the edit control's length limit as typing does, which is why the
        // box is emptied first and this call is used. The ten characters fit here, while the
        // worker's box below cuts its text to eight.
        d.Item<ui::CEdit>(CDlgWorkerAffinity::IDC_CONTROLLER).ReplaceSel(u"0x0000003f");
        EXPECT_EQ(d.GetDlgItemText(CDlgWorkerAffinity::IDC_CONTROLLER), u"0x0000003f");
        d.ClickButton(CDlgWorkerAffinity::IDC_SET_ALL);
        for (uint32_t m : d.Copy().workerMasks) EXPECT_EQ(m, 0x3Fu);
        d.SetDlgItemText(CDlgWorkerAffinity::IDC_WORKER_MASK, u"");
        d.Item<ui::CEdit>(CDlgWorkerAffinity::IDC_WORKER_MASK).ReplaceSel(u"0x0000000f");
        EXPECT_EQ(d.GetDlgItemText(CDlgWorkerAffinity::IDC_WORKER_MASK), u"0x000000");
        d.Item<ui::CComboBox>(CDlgWorkerAffinity::IDC_WORKER).Choose(3);
        d.SetDlgItemText(CDlgWorkerAffinity::IDC_WORKER_MASK, u"12zz");
        d.ClickButton(CDlgWorkerAffinity::IDC_UPDATE);
        EXPECT_EQ(d.Copy().workerMasks[3], 0x12u);
        // The neighbour still has the value from Set All, so Update touched just the selected
        // worker.
        EXPECT_EQ(d.Copy().workerMasks[2], 0x3Fu);
        d.ClickButton(ui::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(ui::test::ShownMessages().empty()) << "no text was refused";
}

TEST_F(AffinityDialogTest, ManualAfterAComputedModeKeepsItsMasksAndCancelChangesNothing) {
    CDlgWorkerAffinity dlg(record, path, nullptr, Topo);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<CDlgWorkerAffinity&>(w);
        auto& mode = d.Item<ui::CComboBox>(CDlgWorkerAffinity::IDC_MODE);
        // Passes through manual mode first, so the computed mode is entered from a state where its
        // checkbox may have been disabled.
        mode.Choose(4);
        mode.Choose(1);
        EXPECT_TRUE(d.GetDlgItem(CDlgWorkerAffinity::IDC_PHYSICAL)->IsWindowEnabled());
        // Ticking the box recomputes at once: 8 cores with two threads each leave the even
        // processors, so there are 8 workers and the controller shows 5555.
        d.ClickButton(CDlgWorkerAffinity::IDC_PHYSICAL);
        EXPECT_EQ(d.GetDlgItemText(CDlgWorkerAffinity::IDC_CONTROLLER), u"00005555");
        EXPECT_EQ(d.Item<ui::CComboBox>(CDlgWorkerAffinity::IDC_WORKER).GetCount(), 8);
        mode.Choose(4);
        // Worker 1 still has the physical-only mask 0x4, not the 0x2 it would have with both
        // threads counted, while the list grows back to 32 entries.
        EXPECT_EQ(d.Copy().workerMasks[1], 0x4u);
        EXPECT_EQ(d.Item<ui::CComboBox>(CDlgWorkerAffinity::IDC_WORKER).GetCount(), 32);
        d.ClickButton(ui::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(record.mode, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AffinityMaskText, HexParsing) {
    struct Case {
        std::u16string text;
        bool ok;
        uint32_t value;
    };
    // Parsing skips leading white space, accepts a plus sign and an 0x prefix, and stops at the
    // first character that is not a hex digit. "0xg" therefore yields the 0 before the x. Text is
    // refused when no digit is found, when it has a minus sign, or when the number exceeds 32
    // bits, as the nine digits of "123456789" do.
    const Case cases[] = {
        {u"f", true, 0xF},     {u" FFFFFFFF ", true, 0xFFFFFFFF},
        {u"0x10", true, 0x10}, {u"12g", true, 0x12},
        {u"12zz", true, 0x12}, {u"f f", true, 0xF},
        {u"+a", true, 0xA},    {u"0xg", true, 0},
        {u"\t7\n", true, 0x7}, {u"", false, 0},
        {u"  ", false, 0},     {u"zz", false, 0},
        {u"x1", false, 0},     {u"123456789", false, 0},
        {u"-1", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(CDlgWorkerAffinity::ParseHexMask(c.text, v), c.ok) << platform::Utf16ToUtf8(c.text);
        // The value is compared for accepted texts only, so the zeros in the refused rows are
        // placeholders and say nothing about the output after a failure.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << platform::Utf16ToUtf8(c.text);
        }
    }
}
