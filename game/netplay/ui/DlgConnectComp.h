#pragma once
// The settings of playing on the network as one of the program's computer players:
// which player represents the program, and how requests are answered meanwhile.
#include <string>
#include <vector>

#include "game/document/Player.h"
#include "game/gameplay/NetGame.h"
#include "platform/ui/Dialog.h"

namespace netplayui {

// What the dialog edits: the chosen player's handle and the answer policies
// (-1 the user is asked, 0 refused, 1 accepted, 2 standard games only), and the
// seconds of the forced end (-1 none).
struct NetComputerChoice {
    std::u16string player;
    // The chosen item of the player list (several players may share a handle);
    // -1 when none was chosen.
    int playerIndex = -1;
    int gameRequests = -1;
    int undo = -1;
    int turnChange = -1;
    int rematch = -1;
    int forcedEnd = -1;
};

class CDlgConnectComp final : public ui::CDialog {
public:
    enum : int {
        IDC_PLAYER = 1276,
        IDC_GAMES = 1277,
        IDC_UNDO = 1355,
        IDC_TURN = 1356,
        IDC_FORCED_END = 1357,
        IDC_REMATCH = 1358,
    };
    // players: the handles of the computer players, in list order; pictures: their
    // first picture slots in the same order (an empty slot, or none given, shows
    // a blank icon).
    CDlgConnectComp(std::vector<std::u16string> players, const NetComputerChoice& choice, std::u16string caption,
                    std::vector<PlayerPicture> pictures = {});
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    const ui::MessageMap* GetMessageMap() const override;

    // The player icons are 16 of the 306 units of the client width square.
    static constexpr int kLayoutUnits = 306;
    static constexpr int kIconUnits = 16;

    NetComputerChoice choice;

private:
    // Fills the player list with icons of side pixels and selects item select.
    void FillPlayers(int side, int select);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);

    bool initialised_ = false;
    std::vector<std::u16string> players_;
    std::vector<PlayerPicture> pictures_;
    std::u16string caption_;
};

} // namespace netplayui
