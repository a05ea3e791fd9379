#pragma once
// The program the engine plays against (engine play of the desktop link) and the
// options of automatic play: a wait inside each click, the display of the
// engine's waiting time, and the three recorded sequences for the user's pass,
// the other program's pass and the start of the next game of a series.
#include "game/desktoplink/ui/DlgLinkProfile.h"

namespace desktoplink {

class CDlgAutoApp : public CDlgLinkProfile {
public:
    enum : int {
        IDC_HUMAN_PASS = 1587,
        IDC_APP_PASS = 1871,
        IDC_REPEAT = 1872,
        IDC_HUMAN_PASS_TEXT = 1894,
        IDC_APP_PASS_TEXT = 1895,
        IDC_REPEAT_TEXT = 1896,
        IDC_HUMAN_PASS_DELETE = 1353,
        IDC_APP_PASS_DELETE = 1354,
        IDC_REPEAT_DELETE = 1355,
        IDC_CLICK_WAIT = 1665,
        IDC_CLICK_WAIT_MS = 1937,
        IDC_WAIT_DISPLAY = 1588,
        IDC_WAIT_DISPLAY_SECONDS = 1938,
    };

    explicit CDlgAutoApp(std::u16string path);
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    // The summary of a recorded sequence as the dialog shows it.
    static std::u16string SequenceText(int mode, const std::vector<AutoAppAction>& actions);

private:
    void ShowOwnFields(const AutoAppProfile& p) override;
    // Shows the selected entry again after a change of its options: as a new
    // selection does, with the start-position option cleared, unless
    // keepFromPosition.
    void ShowEntry(bool keepFromPosition = false);
    void OnSequenceSwitch();
    void OnDeleteHumanPass();
    void OnDeleteAppPass();
    void OnDeleteRepeat();
    void OnClickWait();
    void OnClickWaitEdited();
    void OnWaitDisplay();
    void OnWaitDisplayEdited();
    void StoreClickWait();
    void StoreWaitDisplay();

    int humanPass_ = 0, appPass_ = 0, repeat_ = 0;
    int clickWaitOn_ = 0, clickWaitMs_ = 200;
    int waitDisplayOn_ = 0, waitDisplaySeconds_ = 0;
};

} // namespace desktoplink
