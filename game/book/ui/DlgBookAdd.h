#pragma once
// The score with which a game that is not over is registered into the book.
#include <string>

#include "platform/ui/Dialog.h"

class CDlgBookAdd : public ui::CDialog {
public:
    enum : int { IDC_SCORE = 1578 };

    explicit CDlgBookAdd(ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    std::u16string scoreText;
    double score = 0; // discs, -64..64, set by OK
};
