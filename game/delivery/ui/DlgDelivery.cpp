#include "game/delivery/ui/DlgDelivery.h"

#include <algorithm>

#include "game/delivery/BoardImageServer.h"
#include "game/delivery/ui/DlgQRDisp.h"
#include "platform/net/NetInterfaces.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kDeliveryTemplate{
    814, u"盤面画像の配信", 240, 120, 9,
    {
        {Ctl::Static, -1, u"設定(&S)", 7, 9, 50, 9},
        {Ctl::DropList, CDlgDelivery::IDC_MODE, u"", 60, 7, 173, 60},
        {Ctl::Static, -1, u"ポート(&P)", 7, 27, 50, 9},
        {Ctl::Edit, CDlgDelivery::IDC_PORT, u"", 60, 25, 50, 12, kNumber},
        {Ctl::Static, -1, u"待ち受けアドレス(&A)", 7, 45, 70, 9},
        {Ctl::DropList, CDlgDelivery::IDC_BIND, u"", 80, 43, 100, 80},
        {Ctl::Static, -1, u"接続の制限(&L)", 7, 63, 70, 9},
        {Ctl::DropList, CDlgDelivery::IDC_RESTRICTION, u"", 80, 61, 153, 60},
        {Ctl::Static, CDlgDelivery::IDC_URL, u"URL: http://", 7, 79, 226, 9},
        {Ctl::Button, CDlgDelivery::IDC_SHOW_QR, u"QRコード表示(&Q)", 7, 99, 70, 14},
        {Ctl::DefButton, IDOK, u"OK", 126, 99, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 183, 99, 50, 14},
        // Last default button, so the dialog's default: Enter refreshes the URL
        // instead of closing. No room on the screen, but there for the keyboard.
        {Ctl::DefButton, CDlgDelivery::IDC_REFRESH, u"", 0, 0, 0, 0},
    }};
// clang-format on

constexpr const char16_t* kModeNames[] = {u"配信しない", u"以下のURLで配信(JPG形式)", u"以下のURLで配信(PNG形式)"};
// Index in the list and the service's restriction word.
constexpr struct {
    const char16_t* name;
    int restriction;
} kRestrictions[] = {
    {u"制限しない", DELIVERY_ACCEPT_ALL},
    {u"ローカルネットワークのみ", DELIVERY_LOCAL_NETWORK},
    {u"新しい接続元ごとに確認する", DELIVERY_ACCESS_LISTS},
};

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

} // namespace

CDlgDelivery::AddressSource CDlgDelivery::SystemAddresses() {
    AddressSource s;
    s.hostAddress = FindDeliveryHostAddress;
    s.interfaceAddresses = [] {
        uint32_t list[32];
        const int n = platform::GetLocalIPv4Addresses(list, 32);
        return std::vector<uint32_t>(list, list + n);
    };
    return s;
}

CDlgDelivery::CDlgDelivery(const Values& values, AddressSource addresses, CWnd* parent)
    : CDialog(&kDeliveryTemplate, parent), values_(values), addresses_(std::move(addresses)) {}

const MessageMap* CDlgDelivery::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgDelivery>(CDialog::GetMessageMap())
                                      .KillFocus(IDC_PORT, &CDlgDelivery::OnPortKillFocus)
                                      .Clicked(IDC_REFRESH, &CDlgDelivery::OnRefreshUrl)
                                      .SelChange(IDC_BIND, &CDlgDelivery::OnRefreshUrl)
                                      .Clicked(IDC_SHOW_QR, &CDlgDelivery::OnShowQr);
    return &map;
}

BOOL CDlgDelivery::OnInitDialog() {
    SetDarkTitleBar(this);
    auto& modes = Item<CComboBox>(IDC_MODE);
    for (const char16_t* name : kModeNames) modes.AddString(name);
    bindChoices_.assign(1, 0);
    if (addresses_.interfaceAddresses)
        for (uint32_t a : addresses_.interfaceAddresses())
            if (a != 0 && std::find(bindChoices_.begin(), bindChoices_.end(), a) == bindChoices_.end())
                bindChoices_.push_back(a);
    // A stored address that no interface has now stays choosable, so that OK
    // does not change it behind the user's back.
    if (std::find(bindChoices_.begin(), bindChoices_.end(), values_.bindAddress) == bindChoices_.end())
        bindChoices_.push_back(values_.bindAddress);
    auto& binds = Item<CComboBox>(IDC_BIND);
    for (uint32_t a : bindChoices_)
        binds.AddString(a == 0 ? std::u16string(u"すべてのアドレス") : Widen(DottedAddress(a)));
    mode_ = std::clamp(values_.mode, 0, 2);
    port_ = values_.port;
    bind_ = static_cast<int>(std::find(bindChoices_.begin(), bindChoices_.end(), values_.bindAddress) -
                             bindChoices_.begin());
    auto& restrictions = Item<CComboBox>(IDC_RESTRICTION);
    restriction_ = 0;
    for (int i = 0; i < 3; ++i) {
        restrictions.AddString(kRestrictions[i].name);
        if (kRestrictions[i].restriction == values_.restriction) restriction_ = i;
    }
    CDialog::OnInitDialog();
    UpdateUrl();
    return TRUE;
}

void CDlgDelivery::DoDataExchange(CDataExchange* pDX) {
    // The port last: a port that cannot be read stops the exchange, and the lists
    // before it are read all the same, so that writing the values back after a
    // refused port (UpdateUrl) keeps the choices made in them.
    DDX_CBIndex(pDX, IDC_MODE, mode_);
    DDX_CBIndex(pDX, IDC_BIND, bind_);
    DDX_CBIndex(pDX, IDC_RESTRICTION, restriction_);
    DDX_Text(pDX, IDC_PORT, port_);
    DDV_MinMaxInt(pDX, port_, 1, 65535);
}

void CDlgDelivery::UpdateUrl() {
    // Viewers reach the address listened on; with every address, the one other
    // hosts see (never a loopback address, which would send a phone to itself).
    const uint32_t bound = bind_ >= 0 && bind_ < static_cast<int>(bindChoices_.size()) ? bindChoices_[bind_] : 0;
    hostAddress_ = bound != 0 ? bound : addresses_.hostAddress ? addresses_.hostAddress() : 0;
    url_ = hostAddress_ != 0 ? u"URL: " + Widen(DeliveryUrl(hostAddress_, port_))
                             : std::u16string(u"URL: (ネットワークのアドレスが見つかりません)");
    // The values go back to the controls: a port field whose text was no number
    // shows the port in use again, the one the URL names.
    UpdateData(false);
    SetDlgItemText(IDC_URL, url_);
}

// A refused port is reported and still shown in the URL: the exchange has taken
// the number typed, and the QR window shows that number too.
void CDlgDelivery::OnPortKillFocus() {
    UpdateData(true);
    UpdateUrl();
}

void CDlgDelivery::OnRefreshUrl() {
    UpdateData(true);
    UpdateUrl();
}

void CDlgDelivery::OnShowQr() {
    CDlgQRDisp dlg(hostAddress_, port_, this);
    dlg.DoModal();
}

void CDlgDelivery::OnOK() {
    if (!UpdateData(true)) return;
    values_.mode = mode_;
    values_.port = port_;
    values_.bindAddress = bind_ >= 0 && bind_ < static_cast<int>(bindChoices_.size()) ? bindChoices_[bind_] : 0;
    values_.restriction = kRestrictions[std::clamp(restriction_, 0, 2)].restriction;
    EndDialog(IDOK);
}
