#pragma once
// The delivery settings: off, JPEG or PNG, the port, the address listened on and
// who may connect; shows the address browsers reach the board at,
// as text and, through CDlgQRDisp, as a QR code. The opener stores the values
// read after OK and restarts the service.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CDlgDelivery : public ui::CDialog {
public:
    enum : int {
        IDC_MODE = 1276,
        IDC_PORT = 2188,
        IDC_URL = 2368,
        IDC_SHOW_QR = 1353,
        IDC_REFRESH = 1627, // the dialog's default button: Enter refreshes the URL
        IDC_BIND = 1277,
        IDC_RESTRICTION = 1278,
    };

    struct Values {
        int mode = 0; // 0 off, 1 JPEG, 2 PNG
        int port = 8080;
        uint32_t bindAddress = 0; // network order, 0 = every address
        int restriction = 0;      // DELIVERY_ACCEPT_ALL, DELIVERY_LOCAL_NETWORK or DELIVERY_ACCESS_LISTS
    };
    // Where the addresses come from: the one to show and the ones to listen on.
    struct AddressSource {
        std::function<uint32_t()> hostAddress;
        std::function<std::vector<uint32_t>()> interfaceAddresses;
    };
    static AddressSource SystemAddresses();

    CDlgDelivery(const Values& values, AddressSource addresses = SystemAddresses(), ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    // What OK read.
    const Values& Result() const { return values_; }
    // The address of the last URL refresh; 0 when none is known.
    uint32_t HostAddress() const { return hostAddress_; }
    const std::u16string& UrlText() const { return url_; }

private:
    void UpdateUrl();
    void OnPortKillFocus();
    void OnRefreshUrl();
    void OnShowQr();

    Values values_;
    AddressSource addresses_;
    std::vector<uint32_t> bindChoices_; // index 0: every address
    int mode_ = 0, port_ = 8080, bind_ = 0, restriction_ = 0;
    uint32_t hostAddress_ = 0;
    std::u16string url_;
};
