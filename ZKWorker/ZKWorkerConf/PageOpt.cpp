/*
 * Edits the basic settings: which functions are on, engine resources and network identity.
 * OnInitDialog loads the record into the members and controls, DoDataExchange moves and checks the
 * values, and SaveToSettings writes them back to the settings object. The affinity mask is shown
 * as hexadecimal text and passes through ParseMask on its way back. Applying has two extra steps,
 * a message in BeforeApply and the change of the service's start type in AfterApplyStore, which
 * compares with registeredAutoStart_.
 */
#include "ZKWorker/ZKWorkerConf/PageOpt.h"

#include <cstdio>

#include "platform/ui/DarkMode.h"
#include "platform/ui/StringTable.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kPageOptTemplate{
    108, u"基本設定", 250, 230, 9,
    {
        {Ctl::Group, -1, u"機能", 7, 4, 236, 52},
        {Ctl::Check, CPageOpt::IDC_PASSIVE, u"パッシブ接続(&S)", 14, 16, 108, 10},
        {Ctl::Check, CPageOpt::IDC_ACTIVE, u"自動アクティブ接続(&A)", 126, 16, 112, 10},
        {Ctl::Check, CPageOpt::IDC_SERVICE, u"サービスの自動起動(&B)", 14, 28, 108, 10},
        {Ctl::Check, CPageOpt::IDC_UPDATE, u"評価データのリモート更新(&U)", 126, 28, 112, 10},
        {Ctl::Check, CPageOpt::IDC_EVENTLOG, u"イベントログへの出力(&E)", 14, 40, 108, 10},
        {Ctl::Check, CPageOpt::IDC_WEBADMIN, u"Webマネージメント(&M)", 126, 40, 112, 10},
        {Ctl::Group, -1, u"リソース", 7, 60, 236, 84},
        {Ctl::Static, -1, u"演算スレッド数/接続(&W)", 14, 74, 90, 9},
        {Ctl::Edit, CPageOpt::IDC_WORKERNUM, u"", 106, 72, 28, 13},
        {Ctl::Spin, CPageOpt::IDC_WORKERNUM_SPIN, u"", 134, 72, 10, 13, kNone, CPageOpt::IDC_WORKERNUM},
        {Ctl::Check, CPageOpt::IDC_HYPERTHREAD, u"HTTに最適化する(&H)", 150, 73, 88, 10},
        {Ctl::Static, -1, u"スレッド優先度(&P)", 14, 91, 90, 9},
        {Ctl::DropList, CPageOpt::IDC_PRIORITY, u"", 106, 89, 80, 14},
        {Ctl::Static, -1, u"キャッシュ(&C)", 14, 108, 90, 9},
        {Ctl::Edit, CPageOpt::IDC_CACHE, u"", 106, 106, 40, 13},
        {Ctl::Static, -1, u"MB", 150, 108, 18, 9},
        {Ctl::Check, CPageOpt::IDC_AFFINITY, u"演算スレッドにCPU Affinityマスクを設定する(&Y)", 14, 125, 176, 10},
        {Ctl::Edit, CPageOpt::IDC_MASK, u"", 192, 123, 44, 13},
        {Ctl::Group, -1, u"ネットワーク", 7, 148, 236, 78},
        {Ctl::Static, -1, u"ワーカー名(&N)", 14, 162, 60, 9},
        {Ctl::Edit, CPageOpt::IDC_NAME, u"", 76, 160, 84, 13},
        {Ctl::Static, -1, u"ポート(&O)", 164, 162, 38, 9},
        {Ctl::Edit, CPageOpt::IDC_PORT, u"", 202, 160, 34, 13},
        {Ctl::Static, -1, u"説明(&D)", 14, 179, 60, 9},
        {Ctl::Edit, CPageOpt::IDC_PROFILE, u"", 76, 177, 160, 13},
        {Ctl::Static, -1, u"送信タイムアウト秒(&T)", 14, 196, 80, 9},
        {Ctl::Edit, CPageOpt::IDC_TIMEOUT, u"", 96, 194, 24, 13},
        {Ctl::Spin, CPageOpt::IDC_TIMEOUT_SPIN, u"", 120, 194, 10, 13, kNone, CPageOpt::IDC_TIMEOUT},
        {Ctl::Static, -1, u"送信リトライ回数(&R)", 136, 196, 70, 9},
        {Ctl::Edit, CPageOpt::IDC_RETRY, u"", 206, 194, 22, 13},
        {Ctl::Spin, CPageOpt::IDC_RETRY_SPIN, u"", 228, 194, 10, 13, kNone, CPageOpt::IDC_RETRY},
    }};
// clang-format on

std::u16string Hex8Upper(uint32_t v) {
    char buf[16];
    // A 32-bit value padded this way takes exactly eight digits, so buf + 8 is the end of the
    // text: 0xFF gives 000000FF.
    std::snprintf(buf, sizeof buf, "%08X", v);
    return std::u16string(buf, buf + 8);
}

} // namespace

CPageOpt::CPageOpt(CZKWorkerConfApp& app) : CSettingsPage(&kPageOptTemplate, app) {}

const MessageMap* CPageOpt::GetMessageMap() const {
    static const MessageMap map = [this] {
        MapOf<CPageOpt> m(CSettingsPage::GetMessageMap());
        for (int id : {IDC_SERVICE, IDC_ACTIVE, IDC_PASSIVE, IDC_EVENTLOG, IDC_WEBADMIN, IDC_HYPERTHREAD, IDC_UPDATE})
            m.Clicked(id, &CPageOpt::OnModified);
        // The mask edit appears here for changes and again below for losing the focus, when its
        // text is tidied.
        for (int id : {IDC_WORKERNUM, IDC_CACHE, IDC_NAME, IDC_PORT, IDC_PROFILE, IDC_TIMEOUT, IDC_RETRY, IDC_MASK})
            m.Changed(id, &CPageOpt::OnModified);
        m.SelChange(IDC_PRIORITY, &CPageOpt::OnModified);
        // This box has its own handler because it must also enable or disable the mask edit.
        m.Clicked(IDC_AFFINITY, &CPageOpt::OnAffinityClick);
        m.KillFocus(IDC_MASK, &CPageOpt::OnMaskKillFocus);
        return m.Build();
    }();
    return &map;
}

uint32_t CPageOpt::ParseMask(const std::u16string& text) {
    std::string ascii;
    // Cutting a wide character down to a char could produce a false hex digit; a question mark
    // instead ends the scan at that place.
    for (char16_t c : text) ascii += c < 0x80 ? char(c) : '?';
    unsigned v = 0;
    // The text 0F gives 15, while an empty text, xyz or 0 gives all bits set. Zero is refused
    // because a mask without processors could run no thread.
    if (std::sscanf(ascii.c_str(), "%X", &v) != 1 || v == 0) return 0xFFFFFFFFu;
    return v;
}

BOOL CPageOpt::OnInitDialog() {
    SetDarkTitleBar(GetSheet());
    const WorkerSettingsRecord& r = app_.settings.record;
    passive_ = r.conPassive;
    active_ = r.conActive;
    service_ = r.conService;
    // Remembers the stored start setting as the baseline for AfterApplyStore; the system itself is
    // not asked.
    registeredAutoStart_ = r.conService;
    update_ = r.conUpdate;
    eventLog_ = r.eventLog;
    webAdmin_ = r.webAdminEnabled;
    workerNum_ = r.workerNum;
    hyperThread_ = r.hyperThread;
    priority_ = r.threadPriority;
    cache_ = r.cache;
    affinity_ = r.affinityCheck;
    mask_ = Hex8Upper(app_.settings.AffinityMask());
    name_ = platform::AnsiField(r.workerName, sizeof r.workerName);
    profile_ = platform::AnsiField(r.profile, sizeof r.profile);
    port_ = r.workerPort;
    timeout_ = r.timeout;
    retry_ = r.sendRetry;
    // These three ranges match the checks in DoDataExchange and must change with them.
    Item<CSpinButtonCtrl>(IDC_WORKERNUM_SPIN).SetRange32(1, 32);
    Item<CSpinButtonCtrl>(IDC_TIMEOUT_SPIN).SetRange32(1, 99);
    Item<CSpinButtonCtrl>(IDC_RETRY_SPIN).SetRange32(0, 99);
    // Eight hexadecimal digits are all that a 32-bit mask can hold.
    Item<CEdit>(IDC_MASK).SetLimitText(8);
    auto& prio = Item<CComboBox>(IDC_PRIORITY);
    // The entries must be there before UpdateData(false), which selects one by its index. The six
    // names are fields 0 to 5 of text 117.
    for (int i = 0; i < 6; ++i) prio.AddString(LoadStringField(117, i));
    UpdateData(false);
    // Reads the affinity box, so it has to run after the box has been filled.
    UpdateControls();
    SetPageModified(false);
    return TRUE;
}

void CPageOpt::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_PASSIVE, passive_);
    DDX_Check(pDX, IDC_ACTIVE, active_);
    DDX_Check(pDX, IDC_SERVICE, service_);
    DDX_Check(pDX, IDC_UPDATE, update_);
    DDX_Check(pDX, IDC_EVENTLOG, eventLog_);
    DDX_Check(pDX, IDC_WEBADMIN, webAdmin_);
    DDX_Text(pDX, IDC_WORKERNUM, workerNum_);
    DDV_MinMaxInt(pDX, workerNum_, 1, 32);
    DDX_Check(pDX, IDC_HYPERTHREAD, hyperThread_);
    // priority_ is the position in the list, and negative when nothing is selected.
    DDX_CBIndex(pDX, IDC_PRIORITY, priority_);
    DDX_Text(pDX, IDC_CACHE, cache_);
    DDV_MinMaxInt(pDX, cache_, 0, 4096);
    DDX_Check(pDX, IDC_AFFINITY, affinity_);
    DDX_Text(pDX, IDC_MASK, mask_);
    DDX_Text(pDX, IDC_NAME, name_);
    DDX_Text(pDX, IDC_PORT, port_);
    DDV_MinMaxInt(pDX, port_, 1, 65535);
    DDX_Text(pDX, IDC_PROFILE, profile_);
    DDX_Text(pDX, IDC_TIMEOUT, timeout_);
    DDV_MinMaxInt(pDX, timeout_, 1, 99);
    DDX_Text(pDX, IDC_RETRY, retry_);
    DDV_MinMaxInt(pDX, retry_, 0, 99);
}

void CPageOpt::UpdateControls() { EnableItem(IDC_MASK, IsDlgButtonChecked(IDC_AFFINITY) != 0); }

void CPageOpt::OnAffinityClick() {
    // A failed check does not stop the handler: the mask edit follows the box and the page counts
    // as modified regardless.
    UpdateData(true);
    UpdateControls();
    SetPageModified(true);
}

void CPageOpt::OnMaskKillFocus() {
    if (!UpdateData(true)) return;
    // Rewrites the text in its stored form: 0f becomes 0000000F and an empty edit becomes
    // FFFFFFFF. The mask_ member keeps the typed text until the next exchange, but ParseMask gives
    // the same value for both.
    SetDlgItemText(IDC_MASK, Hex8Upper(ParseMask(GetDlgItemText(IDC_MASK))));
}

// The IsCreated test keeps the first activation from reading controls that do not exist yet. The
// result of the save is ignored, so a value out of range leaves the record as it was but does not
// keep the page from coming up.
BOOL CPageOpt::OnSetActive() {
    // Coming back to the page stores it into the settings object (not the file).
    if (IsCreated()) SaveToSettings();
    return CSettingsPage::OnSetActive();
}

bool CPageOpt::SaveToSettings() {
    if (!UpdateData(true)) return false;
    WorkerSettingsRecord& r = app_.settings.record;
    r.conPassive = uint8_t(passive_ ? 1 : 0);
    r.conActive = active_ ? 1 : 0;
    r.conService = service_ ? 1 : 0;
    r.conUpdate = uint8_t(update_ ? 1 : 0);
    r.eventLog = eventLog_ ? 1 : 0;
    r.webAdminEnabled = webAdmin_ ? 1 : 0;
    r.workerNum = workerNum_;
    r.hyperThread = hyperThread_ ? 1 : 0;
    // With no selection the index is negative, and 3, the member's initial value, is stored
    // instead.
    r.threadPriority = priority_ < 0 ? 3 : priority_;
    r.cache = cache_;
    r.affinityCheck = uint8_t(affinity_ ? 1 : 0);
    // Parses again rather than relying on OnMaskKillFocus, since a save may come while the edit
    // still has the focus. A zero mask therefore never reaches the settings from here.
    app_.settings.SetAffinityMask(ParseMask(mask_));
    platform::PutAnsiField(r.workerName, sizeof r.workerName, name_);
    platform::PutAnsiField(r.profile, sizeof r.profile, profile_);
    // The cast loses nothing, because the exchange has limited the port to 65535.
    r.workerPort = uint16_t(port_);
    r.timeout = timeout_;
    r.sendRetry = retry_;
    return true;
}

// Only informs the user: it returns nothing, so it cannot call off the apply.
void CPageOpt::BeforeApply() { ShowMessage(LoadText(118), MB_OK); }

// The registered start type changes only here, when the page is applied (OK or
// Apply), never when the page is merely shown or left: the registration is the
// system's, and a sheet closed with Cancel must leave the system as it found it.
void CPageOpt::AfterApplyStore() {
    // Reads the record and not service_, so SaveToSettings must already have stored the box.
    const int wanted = app_.settings.record.conService ? 1 : 0;
    // Calls the service manager only on a real change: with 0 remembered and the box ticked,
    // wanted is 1 and auto-start is set; a second apply finds 1 on both sides and does nothing.
    if (wanted != registeredAutoStart_) {
        app_.Manager().SetAutoStart(wanted != 0); // failures are not reported
        registeredAutoStart_ = wanted;
    }
}
