/*
 * Edits the server address, port and password and the two periodic actions, and offers buttons
 * that make the running service act at once. OnInitDialog copies the settings record into the
 * members and from there into the controls; SaveToSettings takes the way back after the range
 * checks. The buttons bypass the edits: SendNow asks for confirmation, sends a command through
 * app_ and reports the outcome. ProbeService decides whether those buttons are enabled.
 */
#include "ZKWorker/ZKWorkerConf/PageCon.h"

#include "ZKWorker/ZKWorkerConf/ConfText.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/StringTable.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kPageConTemplate{
    107, u"アクティブ接続", 250, 220, 9,
    {
        {Ctl::Group, -1, u"接続先", 7, 4, 236, 66},
        {Ctl::Static, -1, u"アドレス(&A)", 14, 19, 56, 9},
        {Ctl::Edit, CPageCon::IDC_ADDRESS, u"", 72, 17, 164, 13},
        {Ctl::Static, -1, u"ポート(&P)", 14, 36, 56, 9},
        {Ctl::Edit, CPageCon::IDC_PORT, u"", 72, 34, 40, 13},
        {Ctl::Static, -1, u"パスワード(&W)", 14, 53, 56, 9},
        {Ctl::Edit, CPageCon::IDC_PASSWORD, u"", 72, 51, 90, 13, kPassword},
        {Ctl::Group, -1, u"サーバーへの自動接続", 7, 76, 236, 80},
        {Ctl::Check, CPageCon::IDC_RETRY, u"未接続時に接続要求を定期的に行う(&R)", 14, 89, 220, 10},
        {Ctl::Static, -1, u"周期(&1)", 28, 106, 34, 9},
        {Ctl::Edit, CPageCon::IDC_RETRYSEC, u"", 64, 104, 36, 13},
        {Ctl::Spin, CPageCon::IDC_RETRYSEC_SPIN, u"", 100, 104, 10, 13, kNone, CPageCon::IDC_RETRYSEC},
        {Ctl::Static, -1, u"秒", 114, 106, 12, 9},
        {Ctl::Check, CPageCon::IDC_CONFIRM, u"接続時に接続確認を定期的に行う(&C)", 14, 122, 220, 10},
        {Ctl::Static, -1, u"周期(&2)", 28, 139, 34, 9},
        {Ctl::Edit, CPageCon::IDC_CONFIRMSEC, u"", 64, 137, 36, 13},
        {Ctl::Spin, CPageCon::IDC_CONFIRMSEC_SPIN, u"", 100, 137, 10, 13, kNone, CPageCon::IDC_CONFIRMSEC},
        {Ctl::Static, -1, u"秒", 114, 139, 12, 9},
        {Ctl::Button, CPageCon::IDC_CONNECT_NOW, u"今すぐ接続要求する(&X)", 7, 166, 116, 15},
        {Ctl::Button, CPageCon::IDC_CONFIRM_NOW, u"今すぐ接続確認する(&D)", 127, 166, 116, 15},
    }};
// clang-format on

} // namespace

CPageCon::CPageCon(CZKWorkerConfApp& app) : CSettingsPage(&kPageConTemplate, app) {}

const MessageMap* CPageCon::GetMessageMap() const {
    // Built once on first use and then shared by all instances of the page.
    static const MessageMap map = [this] {
        MapOf<CPageCon> m(CSettingsPage::GetMessageMap());
        for (int id : {IDC_ADDRESS, IDC_PORT, IDC_PASSWORD, IDC_RETRYSEC, IDC_CONFIRMSEC})
            m.Changed(id, &CPageCon::OnModified);
        m.Clicked(IDC_RETRY, &CPageCon::OnRetryClick);
        m.Clicked(IDC_CONFIRM, &CPageCon::OnConfirmClick);
        m.Clicked(IDC_CONNECT_NOW, &CPageCon::OnConnectNow);
        m.Clicked(IDC_CONFIRM_NOW, &CPageCon::OnConfirmNow);
        return m.Build();
    }();
    return &map;
}

// Sends a statistics request merely to see whether anyone is there. A timeout still counts as
// reachable, since only NoService disables the buttons.
void CPageCon::ProbeService() {
    // The buttons are offered while the service's objects exist.
    bool reachable = app_.SendSimpleCommand(SVCCMD_STATISTICS) != CommandResult::NoService;
    EnableItem(IDC_CONNECT_NOW, reachable);
    EnableItem(IDC_CONFIRM_NOW, reachable);
}

BOOL CPageCon::OnInitDialog() {
    SetDarkTitleBar(GetSheet());
    ProbeService();
    const WorkerSettingsRecord& r = app_.settings.record;
    address_ = platform::AnsiField(r.address, sizeof r.address);
    port_ = r.serverPort;
    password_ = platform::AnsiField(r.serverPassword, sizeof r.serverPassword);
    retry_ = r.connectRetry;
    retrySec_ = r.retrySec;
    confirm_ = r.confirm;
    confirmSec_ = r.confirmSec;
    // The spin ranges repeat the 1 to 3600 of DoDataExchange; change both together, or the arrows
    // could reach a value that the save refuses.
    Item<CSpinButtonCtrl>(IDC_RETRYSEC_SPIN).SetRange32(1, 3600);
    Item<CSpinButtonCtrl>(IDC_CONFIRMSEC_SPIN).SetRange32(1, 3600);
    UpdateData(false);
    // Must follow UpdateData(false), because it reads the check boxes and not the members.
    EnablePeriods();
    // Comes last because filling the edits can raise change notices, which are routed to
    // OnModified.
    SetPageModified(false);
    return TRUE;
}

void CPageCon::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_ADDRESS, address_);
    DDX_Text(pDX, IDC_PORT, port_);
    // The upper bound also makes the cast to uint16_t in SaveToSettings lossless: 65535 fits,
    // while 65536 would turn into 0.
    DDV_MinMaxInt(pDX, port_, 1, 65535);
    DDX_Text(pDX, IDC_PASSWORD, password_);
    DDX_Check(pDX, IDC_RETRY, retry_);
    DDX_Text(pDX, IDC_RETRYSEC, retrySec_);
    // Both periods are checked even when their boxes are off and their edits disabled.
    DDV_MinMaxInt(pDX, retrySec_, 1, 3600);
    DDX_Check(pDX, IDC_CONFIRM, confirm_);
    DDX_Text(pDX, IDC_CONFIRMSEC, confirmSec_);
    DDV_MinMaxInt(pDX, confirmSec_, 1, 3600);
}

BOOL CPageCon::OnSetActive() {
    // The service may have started or stopped while another page was in front, so the buttons are
    // decided anew at each activation.
    ProbeService();
    return CSettingsPage::OnSetActive();
}

void CPageCon::EnablePeriods() {
    // Takes the state from the controls, so it is right even when the exchange before it failed.
    bool r = IsDlgButtonChecked(IDC_RETRY) != 0, c = IsDlgButtonChecked(IDC_CONFIRM) != 0;
    EnableItem(IDC_RETRYSEC, r);
    EnableItem(IDC_RETRYSEC_SPIN, r);
    EnableItem(IDC_CONFIRMSEC, c);
    EnableItem(IDC_CONFIRMSEC_SPIN, c);
}

void CPageCon::OnRetryClick() {
    // The result is ignored on purpose of order: an out-of-range number shows its message, yet the
    // period fields still follow the box.
    UpdateData(true);
    EnablePeriods();
    SetPageModified(true);
}

void CPageCon::OnConfirmClick() {
    UpdateData(true);
    EnablePeriods();
    SetPageModified(true);
}

bool CPageCon::SaveToSettings() {
    // Nothing is written to the record unless every range check passes.
    if (!UpdateData(true)) return false;
    WorkerSettingsRecord& r = app_.settings.record;
    platform::PutAnsiField(r.address, sizeof r.address, address_);
    r.serverPort = uint16_t(port_);
    platform::PutAnsiField(r.serverPassword, sizeof r.serverPassword, password_);
    // Check states are stored as exactly 0 or 1.
    r.connectRetry = retry_ ? 1 : 0;
    r.retrySec = retrySec_;
    r.confirm = confirm_ ? 1 : 0;
    r.confirmSec = confirmSec_;
    return true;
}

// Asks question questionId, sends command if the user agrees, and shows doneId only when the
// service answered.
void CPageCon::SendNow(unsigned questionId, int32_t command, unsigned doneId) {
    // The stored destination, not unsaved edits: that is where the service connects.
    const WorkerSettingsRecord& r = app_.settings.record;
    // The arguments are used in order, address then port, so the question texts need the string
    // placeholder before the number.
    std::u16string question =
        FormatText(LoadText(questionId), {platform::AnsiField(r.address, sizeof r.address), int(r.serverPort)});
    if (ShowMessage(question, MB_OKCANCEL) != IDOK) return;
    // No service and no answer in time get different texts, 101 and 164, so the user can tell them
    // apart.
    switch (app_.SendSimpleCommand(command)) {
    case CommandResult::Answered: ShowMessage(LoadText(doneId), MB_OK); break;
    case CommandResult::NoService: ShowMessage(LoadText(101), MB_OK); break;
    case CommandResult::TimedOut: ShowMessage(LoadText(164), MB_OK); break;
    }
}

void CPageCon::OnConnectNow() { SendNow(119, SVCCMD_CONNECT, 159); }
void CPageCon::OnConfirmNow() { SendNow(120, SVCCMD_CONFIRM, 160); }
