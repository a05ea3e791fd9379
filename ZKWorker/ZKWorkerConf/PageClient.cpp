/*
 * Edits the limits on passive connections: a maximum count, a password and, through the base class
 * CAccessPage, an allow and a deny list. Values travel from the settings record to the members in
 * LoadFields, between members and controls in DoDataExchange, and back to the record in
 * SaveToSettings. UpdateControls greys out the fields whose check box is off.
 */
#include "ZKWorker/ZKWorkerConf/PageClient.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kPageClientTemplate{
    109, u"パッシブ接続", 250, 220, 9,
    CAccessPage::WithAccessListControls({
        {Ctl::Group, -1, u"アクセス制限", 7, 4, 236, 76},
        {Ctl::Check, CPageClient::IDC_USECONNUM, u"接続数で制限する(&N)", 14, 17, 110, 10},
        {Ctl::Static, -1, u"最大(&C)", 128, 18, 30, 9},
        {Ctl::Edit, CPageClient::IDC_CONNUM, u"", 160, 16, 34, 13},
        {Ctl::Spin, CPageClient::IDC_CONNUM_SPIN, u"", 194, 16, 10, 13, kNone, CPageClient::IDC_CONNUM},
        {Ctl::Static, -1, u"接続", 208, 18, 28, 9},
        {Ctl::Check, CPageClient::IDC_USEPASSWORD, u"パスワードで制限する(&P)", 14, 35, 110, 10},
        {Ctl::Static, -1, u"パスワード(&W)", 128, 36, 50, 9},
        {Ctl::Edit, CPageClient::IDC_PASSWORD, u"", 180, 34, 56, 13, kPassword},
    })};
// clang-format on

} // namespace

CPageClient::CPageClient(CZKWorkerConfApp& app)
    : CAccessPage(&kPageClientTemplate, app, LIST_PASSIVE_ALLOW, LIST_PASSIVE_DENY,
                  {ACCESS_IP_ADDRESS, ACCESS_NETWORK, ACCESS_COMMUNITY, ACCESS_HANDLE, ACCESS_ALL},
                  Texts{127, 121, 122, 123, 124, 125, 126}) {}

const MessageMap* CPageClient::GetMessageMap() const {
    // Built on the first call and shared by every instance, so the map must hold nothing that
    // belongs to one page.
    static const MessageMap map = [this] {
        MapOf<CPageClient> m(CAccessPage::GetMessageMap());
        AddAccessHandlers(m);
        m.Clicked(IDC_USECONNUM, &CPageClient::OnCheckClick);
        m.Clicked(IDC_USEPASSWORD, &CPageClient::OnCheckClick);
        m.Changed(IDC_PASSWORD, &CPageClient::OnModified);
        m.Changed(IDC_CONNUM, &CPageClient::OnModified);
        return m.Build();
    }();
    return &map;
}

// Fills the members only; the controls show them after a later UpdateData(false).
void CPageClient::LoadFields() {
    const WorkerSettingsRecord& r = app_.settings.record;
    useConNum_ = r.useConNum;
    conNum_ = r.conNum;
    usePassword_ = r.usePassword;
    password_ = platform::AnsiField(r.passivePassword, sizeof r.passivePassword);
    useList_ = r.useList;
    // The same range as the check in DoDataExchange: the spin button bounds its own steps, the
    // check catches typed numbers.
    Item<CSpinButtonCtrl>(IDC_CONNUM_SPIN).SetRange32(1, 256);
}

void CPageClient::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_USECONNUM, useConNum_);
    DDX_Text(pDX, IDC_CONNUM, conNum_);
    // Checked even while the limit box is off, so a count of 0 or 300 stops a save either way.
    DDV_MinMaxInt(pDX, conNum_, 1, 256);
    DDX_Check(pDX, IDC_USEPASSWORD, usePassword_);
    DDX_Text(pDX, IDC_PASSWORD, password_);
    DDX_Check(pDX, IDC_USELIST, useList_);
}

void CPageClient::UpdateControls() {
    // The fields are taken from the controls with their checks, so a value out
    // of its range shows its message at this click; the controls follow the
    // check boxes all the same.
    UpdateData(true);
    // Read from the controls, not from usePassword_, which may be stale if the exchange above
    // failed.
    EnableItem(IDC_PASSWORD, IsDlgButtonChecked(IDC_USEPASSWORD) != 0);
    const bool limit = IsDlgButtonChecked(IDC_USECONNUM) != 0;
    EnableItem(IDC_CONNUM, limit);
    EnableItem(IDC_CONNUM_SPIN, limit);
    CAccessPage::UpdateControls();
}

bool CPageClient::SaveToSettings() {
    // A failed check leaves before the first write, so the record never gets half of the page.
    if (!UpdateData(true)) return false;
    WorkerSettingsRecord& r = app_.settings.record;
    r.usePassword = usePassword_ ? 1 : 0;
    platform::PutAnsiField(r.passivePassword, sizeof r.passivePassword, password_);
    r.useConNum = useConNum_ ? 1 : 0;
    r.conNum = conNum_;
    r.useList = useList_ ? 1 : 0;
    return true;
}
