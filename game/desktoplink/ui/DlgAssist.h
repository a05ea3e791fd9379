#pragma once
// The program whose game the engine assists (assist play of the desktop link):
// what is registered about it, and the colours and shadow of the marks drawn over
// its board.
#include "game/desktoplink/ui/DlgLinkProfile.h"

namespace desktoplink {

class CDlgAssist : public CDlgLinkProfile {
public:
    enum : int {
        IDC_SHADOW = 1458,
        IDC_CANDIDATE_COLOR = 1885,
        IDC_WORSE_COLOR = 1882,
        IDC_BETTER_COLOR = 1884,
        IDC_BEST_COLOR = 1886,
        IDC_NO_INFO_COLOR = 1887,
        IDC_CANDIDATE_CHANGE = 1629,
        IDC_WORSE_CHANGE = 1974,
        IDC_BETTER_CHANGE = 1628,
        IDC_BEST_CHANGE = 1630,
        IDC_NO_INFO_CHANGE = 1975,
    };

    explicit CDlgAssist(std::u16string path);
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    void ShowOwnFields(const AutoAppProfile& p) override;
    // Paints the five colour swatches; the other controls keep what they show.
    void ShowSwatches(const AutoAppProfile& p);
    void ChangeColour(uint32_t AutoAppProfile::*colour, const char16_t* title);
    void OnShadow();

    int shadow_ = 1;
};

} // namespace desktoplink
