#pragma once
// The editor of the named openings: the list of the table's entries, the selected
// one as a move text and a diagram, and the commands that create, rename, re-enter,
// reorder, sort, delete and de-duplicate entries, merge and write files, open an
// entry in a mini board or load it into the main board. It edits the process-wide
// table in place; closing after changes saves the standard file (OK) or reads it
// back (Cancel). With the sync box on, the list shows only the openings that pass
// through the main board's position.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/boardview/ChildBoard.h"
#include "game/boardview/DlgMiniBoard.h"
#include "game/database/OpeningTable.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScaledLayout.h"
#include "shared/engine/BoardTypes.h"

namespace databaseui {

class CDlgStdMove : public ui::CDialog {
public:
    enum : int {
        IDC_COUNT = 2190,
        IDC_SORT = 1591,
        IDC_NEW = 1590,
        IDC_LIST = 1771,
        IDC_SYNC = 1587,
        IDC_FIRST_MOVE = 1276,
        IDC_MINI_BOARD = 2187,
        IDC_UPDATE = 1547,
        IDC_MOVES = 1279,
        IDC_INITIALISE = 1358,
        IDC_ORGANISE = 2160,
        IDC_ADD = 1357,
        IDC_OUTPUT = 1549,
    };
    enum : int {
        ID_TO_TOP = 33542,
        ID_UP = 33373,
        ID_DOWN = 33372,
        ID_TO_BOTTOM = 33548,
        ID_DELETE = 33371,
        ID_LOAD_MAIN = 33375,
    };

    explicit CDlgStdMove(ui::CWnd* parent = nullptr);
    ~CDlgStdMove() override;
    // Where the list's menu was opened last (screen coordinates).
    int MenuX() const { return menuX_; }
    int MenuY() const { return menuY_; }

    // Set by the caller before each showing.
    MoveList mainMoves{};      // the main game's moves up to the move shown
    BoardCells mainPosition{}; // the main board's position
    int mainMoveCount = 0;
    std::u16string standardPath; // the openings file OK saves and Cancel reads back
    // "Load into the main board": the 129-byte record of side to move, start cells
    // and moves (ended by 255) that the main board loads as a new game.
    std::function<void(const uint8_t* record)> loadIntoMainBoard;
    // Remembered folders of the file dialogs.
    std::function<std::u16string(int kind)> initialDir;
    std::function<void(int kind, const std::u16string& folder)> setInitialDir;

    // Kept from one showing to the next.
    int sync = 0;

    ui::BOOL OnInitDialog() override;
    void DestroyWindow() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    bool Modified() const { return modified_ != 0; }
    int Orientation() const { return orientation_; }
    // The entry of the selected row, or -1.
    int SelectedEntry() const;
    int SelectedRow() const;
    ui::CMenu& ContextMenu() { return menu_; }
    // The dialog's scale: its client width over 520 pixels.
    double Scale() const { return scale_; }
    CWndChildBoard& Board() { return board_; }

    void OnNew();
    void OnUpdate();
    void OnSort();
    void OnOrganise();
    void OnInitialise();
    void OnAdd();
    void OnOutput();
    void OnMiniBoard();
    void OnDelete();
    void OnLoadMain();
    void OnUp();
    void OnDown();
    void OnToTop();
    void OnToBottom();

private:
    bool IsListed(int entry) const;
    void FillList();
    void ShowSelected();
    void EnableEditControls();
    void SelectRow(int row);
    MoveList MappedMoves(int entry) const;
    void OnSelChanged(ui::NmHdr& nm);
    void OnEndLabelEdit(ui::NmHdr& nm);
    void OnRightClick(ui::NmHdr& nm);
    bool OnKey(const ui::KeyMessage& key);
    void OpenMenu(int x, int y);
    void OnSyncClicked();
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    void PlaceBoard(bool create);
    // The client height at which the diagram of a dialog this wide fits between
    // the controls above and below it.
    int HeightForBoard(int width) const;
    void OnFirstMoveChanged();
    void Error(std::u16string_view text);
    void Inform(std::u16string_view text);

    CWndChildBoard board_;
    ui::CInputDialog nameInput_; // New's prompt, with the name typed last
    ui::CMenu menu_;
    std::u16string moveText_;
    std::u16string countText_;
    int orientation_ = 37;
    int combo_ = 0;
    int modified_ = 0;
    bool filling_ = false;
    int keyFilter_ = 0;
    int menuX_ = 0, menuY_ = 0;
    bool initialized_ = false;
    double scale_ = 1.0;
    ui::CScaledLayout layout_;
    // At the first size: the client height, the bottom of the controls above the
    // diagram and the top of those below it.
    int firstHeight_ = 0, firstAbove_ = 0, firstBelow_ = 0;
    // The table as the dialog found it, for a Cancel that cannot read the file back.
    COpeningTable::Contents opened_;
    // The openings' mini boards, usable above this modal dialog.
    CMiniBoardKeeper miniBoards_;
};

} // namespace databaseui
