#pragma once
// The information a data file carries about itself when it is written: its name
// and version, its author and whether further editing is prohibited. The caller
// fills the members, runs DoModal and, after IDOK, copies them into what it writes.
#include <string>

#include "platform/ui/Dialog.h"

class CDlgDataInfo : public ui::CDialog {
public:
    enum : int { IDC_NAME = 1278, IDC_AUTHOR = 1418, IDC_PROHIBIT = 1585 };
    static constexpr int kMaxChars = 63;

    explicit CDlgDataInfo(ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    int protectionChoiceEnabled = 1; // 0: the prohibition box cannot be changed
    std::u16string nameAndVersion;
    std::u16string author;
    int editProhibited = 0;
};
