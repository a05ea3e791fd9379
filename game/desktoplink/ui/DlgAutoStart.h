#pragma once
// The last word before automatic play: a warning that the keyboard and mouse are
// driven by the program during the games, and the number of games of the series.
#include "platform/ui/Dialog.h"

namespace desktoplink {

class CDlgAutoStart : public ui::CDialog {
public:
    enum : int { IDC_ICON = 1687, IDC_GAMES = 1419, IDC_GAMES_SPIN = 1357 };

    CDlgAutoStart();
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    // Set before DoModal: the rectangle the dialog is centred on (empty: none).
    ui::Rect placement;
    int games = 1;

private:
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    // The warning sign grows with the client width.
    void PlaceIcon(int clientWidth);
};

} // namespace desktoplink
