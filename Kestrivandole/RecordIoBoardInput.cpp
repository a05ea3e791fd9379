// The end of board input in the view: the user names the side to move of the
// board just edited.
#include "Kestrivandole/MainView.h"
#include "game/document/ui/RecordIoDialogs.h"

namespace kestrivandole {

void MainView::EndBoardInputBySide() {
    if (!driver_ || driver_->GetPlayState() != gameplay::PLAY_BOARD_INPUT) return;
    CDlgInputRadio dlg(u"盤面入力の終了", u"入力した盤面の手番を指定して下さい", u"盤面の手番(&T)", u"先手", u"後手");
    // Cancel goes back to editing.
    if (dlg.DoModal() != ui::IDOK) return;
    driver_->EndBoardInput(dlg.choice == 1 ? COLOR_WHITE : COLOR_BLACK);
}

} // namespace kestrivandole
