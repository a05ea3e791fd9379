#include "ZKWorker/ZKWorkerConf/PageWeb.h"

#include "platform/ui/PropertySheet.h"
#include "platform/ui/StringTable.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kPageWebTemplate{
    112, u"Webマネージメント", 250, 220, 9,
    CAccessPage::WithAccessListControls({
        {Ctl::Group, -1, u"使用ポートとアクセス制限", 7, 4, 236, 76},
        {Ctl::Static, -1, u"ポート(&P)", 14, 18, 44, 9},
        {Ctl::Edit, CPageWeb::IDC_PORT, u"", 60, 16, 40, 13},
        {Ctl::Static, -1, u"同時アクセス(&S)", 118, 18, 60, 9},
        {Ctl::Edit, CPageWeb::IDC_CONNECTIONS, u"", 180, 16, 36, 13},
        {Ctl::Spin, CPageWeb::IDC_CONNECTIONS_SPIN, u"", 216, 16, 10, 13, kNone, CPageWeb::IDC_CONNECTIONS},
        {Ctl::Check, CPageWeb::IDC_USEAUTH, u"BASIC認証(&B)", 14, 35, 64, 10},
        {Ctl::Static, -1, u"Logon名(&N)", 82, 36, 52, 9},
        {Ctl::Edit, CPageWeb::IDC_LOGON, u"", 136, 34, 100, 13},
        {Ctl::Static, -1, u"パスワード(&W)", 82, 51, 52, 9},
        {Ctl::Edit, CPageWeb::IDC_PASSWORD, u"", 136, 49, 100, 13, kPassword},
    })};
// clang-format on

} // namespace

CPageWeb::CPageWeb(CZKWorkerConfApp& app)
    : CAccessPage(&kPageWebTemplate, app, LIST_WEB_ALLOW, LIST_WEB_DENY,
                  {ACCESS_IP_ADDRESS, ACCESS_NETWORK, ACCESS_ALL}, Texts{131, 132, 133, 134, 135, 136, 137}) {}

const MessageMap* CPageWeb::GetMessageMap() const {
    static const MessageMap map = [this] {
        MapOf<CPageWeb> m(CAccessPage::GetMessageMap());
        AddAccessHandlers(m);
        m.Clicked(IDC_USEAUTH, &CPageWeb::OnCheckClick);
        m.Changed(IDC_PORT, &CPageWeb::OnPortChanged);
        for (int id : {IDC_CONNECTIONS, IDC_LOGON, IDC_PASSWORD}) m.Changed(id, &CPageWeb::OnModified);
        return m.Build();
    }();
    return &map;
}

void CPageWeb::LoadFields() {
    const WorkerSettingsRecord& r = app_.settings.record;
    port_ = r.webPort;
    connections_ = r.webConnections;
    useAuth_ = r.webUseAuth;
    logon_ = platform::AnsiField(r.webLogon, sizeof r.webLogon);
    password_ = platform::AnsiField(r.webPassword, sizeof r.webPassword);
    useList_ = r.webUseList;
    Item<CSpinButtonCtrl>(IDC_CONNECTIONS_SPIN).SetRange32(1, 9999);
}

void CPageWeb::DoDataExchange(CDataExchange* pDX) {
    // Writing the port into its edit raises the edit's change notice; that notice
    // takes no fields of its own while this exchange runs.
    const bool outer = !exchanging_;
    exchanging_ = true;
    DDX_Text(pDX, IDC_PORT, port_);
    DDV_MinMaxInt(pDX, port_, 1, 65535);
    DDX_Text(pDX, IDC_CONNECTIONS, connections_);
    DDV_MinMaxInt(pDX, connections_, 1, 9999);
    DDX_Check(pDX, IDC_USEAUTH, useAuth_);
    DDX_Text(pDX, IDC_LOGON, logon_);
    DDX_Text(pDX, IDC_PASSWORD, password_);
    DDX_Check(pDX, IDC_USELIST, useList_);
    if (outer) exchanging_ = false;
}

void CPageWeb::OnPortChanged() {
    // Each keystroke in the port takes all the fields with their checks: an empty
    // or out-of-range port, or a refused number of connections typed before, is
    // reported at once. The page counts as changed either way.
    if (exchanging_) return;
    UpdateData(true);
    OnModified();
}

void CPageWeb::UpdateControls() {
    // The fields are taken from the controls with their checks, so a value out
    // of its range shows its message at this click; the controls follow the
    // check boxes all the same.
    UpdateData(true);
    const bool auth = IsDlgButtonChecked(IDC_USEAUTH) != 0;
    EnableItem(IDC_LOGON, auth);
    EnableItem(IDC_PASSWORD, auth);
    CAccessPage::UpdateControls();
}

bool CPageWeb::SaveToSettings() {
    if (!UpdateData(true)) return false;
    // The service lets nobody in with Basic authorization and an empty password
    // (it would let anybody in otherwise): a change that leaves it so is refused
    // with the reason, the page staying open on the password.
    if (modified_ && useAuth_ && password_.empty()) {
        // OK pressed on another tab: the box speaks of this page, so it comes to
        // the front first, and the password can take the focus.
        if (CPropertySheet* sheet = GetSheet())
            for (int i = 0; i < sheet->GetPageCount(); ++i)
                if (sheet->GetPage(i) == this && sheet->GetActiveIndex() != i) sheet->SetActivePage(i);
        ShowMessage(LoadText(167), MB_OK | MB_ICONWARNING);
        GotoDlgCtrl(IDC_PASSWORD);
        return false;
    }
    WorkerSettingsRecord& r = app_.settings.record;
    r.webUseAuth = useAuth_ ? 1 : 0;
    platform::PutAnsiField(r.webLogon, sizeof r.webLogon, logon_);
    platform::PutAnsiField(r.webPassword, sizeof r.webPassword, password_);
    r.webUseList = useList_ ? 1 : 0;
    r.webPort = uint16_t(port_);
    r.webConnections = connections_;
    return true;
}
