#include "shared/distsearch/ui/DlgWorkerAffinity.h"

#include <cstdio>

#include "platform/ui/MessageBox.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kWorkerAffinityTemplate{
    818, u"CPUコアの割り当て", 220, 140, 8,
    {
        {Ctl::Static, -1, u"ワーカーにCPUコアを割り当てるモードを指定して下さい", 7, 7, 206, 9},
        {Ctl::Static, -1, u"モード(&M)", 7, 23, 40, 9},
        {Ctl::DropList, CDlgWorkerAffinity::IDC_MODE, u"", 50, 20, 163, 14},
        {Ctl::Check, CDlgWorkerAffinity::IDC_PHYSICAL, u"物理コアのみ使用(&P)", 50, 37, 163, 10},
        {Ctl::Group, -1, u"Affinityマスク", 7, 52, 206, 60},
        {Ctl::Static, -1, u"コントローラー(&C)", 14, 67, 62, 9},
        {Ctl::Edit, CDlgWorkerAffinity::IDC_CONTROLLER, u"", 78, 65, 46, 13},
        {Ctl::Button, CDlgWorkerAffinity::IDC_SET_ALL, u"全ワーカーにも設定(&A)", 126, 64, 82, 15},
        {Ctl::Static, -1, u"ワーカー(&W)", 14, 89, 62, 9},
        {Ctl::DropList, CDlgWorkerAffinity::IDC_WORKER, u"", 78, 86, 50, 14},
        {Ctl::Edit, CDlgWorkerAffinity::IDC_WORKER_MASK, u"", 132, 87, 36, 13},
        {Ctl::Button, CDlgWorkerAffinity::IDC_UPDATE, u"更新(&U)", 172, 86, 36, 15},
        {Ctl::DefButton, IDOK, u"OK", 107, 119, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 163, 119, 50, 14},
    }};
// clang-format on

const char16_t* const kModeTexts[] = {
    u"OSに設定を任せる",          u"Pコアを順番に割り当てる",      u"Eコアを順番に割り当てる",
    u"P+Eコアを順番に割り当てる", u"Affinityマスクを手動設定する",
};

constexpr char16_t kHexMessage[] = u"16進数で0～ffffffffを入力して下さい";
constexpr char16_t kNextStartMessage[] = u"設定は次回起動時から適用されます";
constexpr char16_t kNotSavedMessage[] = u"ファイルを保存できませんでした";

std::u16string Hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return std::u16string(buf, buf + 8);
}

std::u16string Decimal(int v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

} // namespace

CDlgWorkerAffinity::CDlgWorkerAffinity(platform::CpuAffinityRecord& record, std::string filePath, CWnd* parent,
                                       std::function<platform::CpuTopology()> topology)
    : CDialog(&kWorkerAffinityTemplate, parent), record_(record), filePath_(std::move(filePath)),
      topology_(std::move(topology)) {
    if (!topology_) topology_ = [] { return platform::ReadCpuTopology(true); };
}

const MessageMap* CDlgWorkerAffinity::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgWorkerAffinity>(CDialog::GetMessageMap())
                                      .SelChange(IDC_MODE, &CDlgWorkerAffinity::OnModeChange)
                                      .Clicked(IDC_PHYSICAL, &CDlgWorkerAffinity::OnModeChange)
                                      .SelChange(IDC_WORKER, &CDlgWorkerAffinity::OnWorkerChange)
                                      .Clicked(IDC_UPDATE, &CDlgWorkerAffinity::OnUpdate)
                                      .Clicked(IDC_SET_ALL, &CDlgWorkerAffinity::OnSetAll);
    return &map;
}

bool CDlgWorkerAffinity::ParseHexMask(const std::u16string& text, uint32_t& value) {
    const auto digit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    size_t i = 0;
    const size_t end = text.size();
    while (i < end && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                       text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    // A sign is refused rather than read as a wrapped value: "-1" would become
    // ffffffff, a mask nobody typed, and the message asks for 0 to ffffffff.
    if (i < end && text[i] == u'+') ++i;
    if (end - i >= 3 && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') && digit(text[i + 2]) >= 0)
        i += 2;
    if (i == end || digit(text[i]) < 0) return false;
    // The leading number counts, whatever follows it ("12zz" is 12); a number
    // above ffffffff is out of range.
    uint64_t v = 0;
    for (; i < end && digit(text[i]) >= 0; ++i) {
        v = v << 4 | uint64_t(digit(text[i]));
        if (v > 0xFFFFFFFFu) return false;
    }
    value = uint32_t(v);
    return true;
}

BOOL CDlgWorkerAffinity::OnInitDialog() {
    CDialog::OnInitDialog();
    copy_ = record_;
    auto& mode = Item<CComboBox>(IDC_MODE);
    for (const char16_t* t : kModeTexts) mode.AddString(t);
    int m = copy_.mode;
    mode.SetCurSel(m >= 0 && m <= 4 ? m : 0);
    CheckDlgButton(IDC_PHYSICAL, copy_.physicalOnly ? 1 : 0);
    Item<CEdit>(IDC_WORKER_MASK).SetLimitText(8);
    Recompute();
    UpdateEnabling();
    return TRUE;
}

void CDlgWorkerAffinity::Recompute() {
    int sel = Item<CComboBox>(IDC_MODE).GetCurSel();
    copy_.mode = sel < 0 ? 0 : sel;
    copy_.physicalOnly = IsDlgButtonChecked(IDC_PHYSICAL);
    // The topology is read only for the modes that pin to core types.
    platform::CpuTopology topo = copy_.mode >= 1 && copy_.mode <= 3 ? topology_() : platform::CpuTopology{};
    platform::ComputeAffinityMasks(copy_, topo);
    SetDlgItemText(IDC_CONTROLLER, Hex8(copy_.controllerMask));
    auto& workers = Item<CComboBox>(IDC_WORKER);
    workers.ResetContent();
    for (int i = 0; i < copy_.workerCount; ++i) workers.AddString(Decimal(i));
    workers.SetCurSel(0);
    SetDlgItemText(IDC_WORKER_MASK, Hex8(copy_.workerMasks[0]));
}

void CDlgWorkerAffinity::UpdateEnabling() {
    const int mode = Item<CComboBox>(IDC_MODE).GetCurSel();
    EnableItem(IDC_PHYSICAL, mode == 1 || mode == 3);
    const bool manual = mode == 4;
    for (int id : {IDC_CONTROLLER, IDC_WORKER_MASK, IDC_SET_ALL, IDC_UPDATE}) EnableItem(id, manual);
    EnableItem(IDC_WORKER, true);
}

void CDlgWorkerAffinity::ShowSelectedWorker() {
    int sel = Item<CComboBox>(IDC_WORKER).GetCurSel();
    if (sel < 0 || sel >= platform::kAffinityMaxWorkers) sel = 0;
    SetDlgItemText(IDC_WORKER_MASK, Hex8(copy_.workerMasks[sel]));
}

void CDlgWorkerAffinity::OnModeChange() {
    Recompute();
    UpdateEnabling();
}

void CDlgWorkerAffinity::OnWorkerChange() { ShowSelectedWorker(); }

void CDlgWorkerAffinity::OnUpdate() {
    uint32_t v;
    if (!ParseHexMask(GetDlgItemText(IDC_WORKER_MASK), v)) {
        ShowSystemMessageBox(kHexMessage, MB_OK);
        return;
    }
    int sel = Item<CComboBox>(IDC_WORKER).GetCurSel();
    if (sel >= 0 && sel < platform::kAffinityMaxWorkers) copy_.workerMasks[sel] = v;
}

// In the manual mode the controller field is the controller's mask: a valid value
// typed there is kept, not silently dropped.
bool CDlgWorkerAffinity::TakeController() {
    uint32_t v;
    if (!ParseHexMask(GetDlgItemText(IDC_CONTROLLER), v)) return false;
    if (copy_.mode == platform::AFFINITY_MANUAL) copy_.controllerMask = v;
    return true;
}

void CDlgWorkerAffinity::OnSetAll() {
    uint32_t v;
    if (!ParseHexMask(GetDlgItemText(IDC_CONTROLLER), v)) {
        ShowSystemMessageBox(kHexMessage, MB_OK);
        return;
    }
    TakeController();
    for (uint32_t& m : copy_.workerMasks) m = v;
    ShowSelectedWorker();
}

void CDlgWorkerAffinity::OnOK() {
    if (copy_.mode == platform::AFFINITY_MANUAL && !TakeController()) {
        ShowSystemMessageBox(kHexMessage, MB_OK);
        GotoDlgCtrl(IDC_CONTROLLER);
        return;
    }
    ShowSystemMessageBox(kNextStartMessage, MB_OK);
    record_ = copy_;
    // The choice reaches the workers only through the file, at the next start: a
    // file that cannot be written would lose it then without a word, so the user
    // is told. The record in memory still shows it when the dialog opens again.
    if (!platform::SaveCpuAffinity(filePath_, record_)) ShowSystemMessageBox(kNotSavedMessage, MB_OK | MB_ICONWARNING);
    EndDialog(IDOK);
}
