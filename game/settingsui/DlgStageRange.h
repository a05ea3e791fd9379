#pragma once
// The two small dialogs of the stage-range commands: the bounds of one range
// (refused when they overlap another range of the list) and the number of moves
// per part when a range is split.
#include <array>
#include <cstdint>
#include <string>

#include "game/settingsui/StageRanges.h"
#include "platform/ui/Dialog.h"

namespace settingsui {

class CDlgArea : public ui::CDialog {
public:
    enum : int { IDD = 374, IDC_START = 1417, IDC_END = 1278, IDC_START_SPIN = 1355, IDC_END_SPIN = 1356 };
    explicit CDlgArea(ui::CWnd* parent = nullptr);

    // Set before DoModal: the title, the proposal (moves from 1) and the moves the
    // other ranges cover. On IDOK start and end hold the new bounds.
    std::u16string title;
    int start = 1;
    int end = 60;
    std::array<int32_t, kStageMoves> coverage{};

    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    void OnOK() override;
};

class CDlgDivide : public ui::CDialog {
public:
    enum : int { IDD = 243, IDC_MOVES = 1417, IDC_MOVES_SPIN = 1355 };
    explicit CDlgDivide(ui::CWnd* parent = nullptr);

    std::u16string title;
    int largest = 60; // the range's length
    int moves = 1;    // on IDOK: moves per part

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
};

// "%s - %s" from a button's and a group box's labels, each without its mnemonic.
std::u16string StageDialogTitle(std::u16string_view button, std::u16string_view group);

} // namespace settingsui
