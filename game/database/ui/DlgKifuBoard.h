#pragma once
// The entry of a game or a position as a numbered diagram: an 8 by 8 grid of small
// edit cells holding the start discs ("*" black, "O" white) and, in record mode,
// the number of the move played on every other square. OK checks the entry,
// rebuilds the move order from the numbers and replays it from the entered start,
// so only a playable game comes back.
#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/KeyFilter.h"
#include "shared/engine/BoardTypes.h"

class CDlgKifuBoard : public ui::CDialog {
public:
    enum : int {
        // The cell of square s is IDC_FIRST_CELL + s (A1 first, H8 last), clear of
        // the ids of OK and Cancel.
        IDC_FIRST_CELL = 3001,
        IDC_LAST_CELL = 3064,
        IDC_FIRST_LABEL = 3065, // "A" to "H", then "1" to "8"
        IDC_SIDE_LABEL = 3081,
        IDC_SIDE_BLACK = 2220,
        IDC_SIDE_WHITE = 2221,
        IDC_CLEAR_ALL = 2248,
        IDC_AUTO_ADVANCE = 1587,
    };

    // The cell values of cell-values mode.
    static constexpr int32_t kBlackDisc = -1;
    static constexpr int32_t kWhiteDisc = -2;

    explicit CDlgKifuBoard(ui::CWnd* parent = nullptr);
    ~CDlgKifuBoard() override;

    intptr_t DoModal() override;
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    static constexpr int CellId(int square) { return square + IDC_FIRST_CELL; }
    // Width of the client area over the layout's units (pixels per unit).
    double LayoutScale() const { return scale_; }

    // Set by the caller before DoModal.
    std::u16string caption;
    int positionMode = 0;                 // nonzero: discs only
    int cellValuesMode = 0;               // 1: the grid is filled from cellValues
    std::array<int32_t, 64> cellValues{}; // kBlackDisc, kWhiteDisc, 0 empty, n > 0 move n
    // Radio index: 0 black moves first, 1 white (COLOR_BLACK / COLOR_WHITE less one).
    int sideToMove = 0;
    int autoAdvance = 0;
    // In: the discs shown. Out after IDOK: the start discs entered.
    BoardCells startBoard{};
    // In (record mode): moves numbered 1, 2, ... on their squares, ended by 255
    // (bit 7 ignored). Out after IDOK: the squares in playing order, ended by 255.
    MoveList moves{};
    int moveCount = 0; // out after IDOK

private:
    void FillCells();
    void SetCellText(int id, std::u16string_view text);
    void OnCellChanged(int id);
    void OnClearAll();
    void OnAutoAdvance();
    ui::LRESULT OnSize(ui::WPARAM wp, ui::LPARAM lp);
    void Layout();
    bool PreTranslateKey(const ui::KeyMessage& key);
    int CellOf(ui::HWND hwnd) const;
    void Refuse(std::u16string_view text, int focusId);
    void RemoveKeys();

    double scale_ = 1.0;
    bool refilling_ = false;
    bool initialised_ = false;
    int keyFilter_ = 0;
    int bandTop_ = 0; // template's units: where the controls below the grid start
};
