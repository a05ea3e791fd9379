#pragma once
// The conditions of book learning of played games: the look-ahead of the best-move
// check, the empties at which the win/loss/draw and the exact reads start, and
// whether positions with book values are learnt too and the added lines also go
// to the game database. OK writes them into the play-control record.
#include "platform/ui/Dialog.h"
#include "shared/engine/PlayControlRecord.h"

class CDlgBookLearn : public ui::CDialog {
public:
    enum : int {
        IDC_DEPTH = 1417,
        IDC_WLD = 1576,
        IDC_EXACT = 1278,
        IDC_DEPTH_SPIN = 1355,
        IDC_WLD_SPIN = 1363,
        IDC_EXACT_SPIN = 1356,
        IDC_BOOK_POSITIONS = 1966,
        IDC_TO_DATABASE = 2274
    };

    CDlgBookLearn(PlayControlRecord& record, ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    // Set before each showing: whether the game database may take the lines.
    int databaseAllowed = 1;

private:
    PlayControlRecord& record_;
    int depth_ = 24, wld_ = 28, exact_ = 26, bookPositions_ = 0, toDatabase_ = 0;
};
