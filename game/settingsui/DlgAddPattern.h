#pragma once
// The name, square count and mirror pairs of a new evaluation pattern.
#include <string>

#include "platform/ui/Dialog.h"

namespace settingsui {

class CDlgAddPattern : public ui::CDialog {
public:
    enum : int {
        IDD = 242,
        IDC_NAME = 1278,
        IDC_SQUARES = 1417,
        IDC_PAIRS = 1418,
        IDC_SQUARES_SPIN = 1355,
        IDC_PAIRS_SPIN = 1357
    };
    explicit CDlgAddPattern(ui::CWnd* parent = nullptr);

    // Kept between uses while the owner lives.
    std::u16string name;
    int squares = 1;
    int pairs = 0;

    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    void OnOK() override;
};

} // namespace settingsui
