#pragma once
// The player dialog: choose, create, delete and tune the local computer players.
// Changes of a player are written to its file when another player is chosen,
// after the editor and on OK; Cancel does not undo what was written (the caller
// then reloads the players from their files).
#include <functional>
#include <string>
#include <string_view>

#include "game/document/PlayerRoster.h"
#include "game/document/ui/PlayerPictureWnd.h"
#include "platform/ui/Dialog.h"
#include "shared/engine/PlayControlRecord.h"

class DataPaths;
class InitialDirTable;

class CDlgPlayer : public ui::CDialog {
public:
    enum : int {
        IDC_PLAYER = 1276,
        IDC_PERMISSION = 1929,
        IDC_PICTURE = 1609,
        IDC_NEW = 1590,
        IDC_DELETE = 1548,
        IDC_EDIT = 1353,
        IDC_AUTHOR = 1608,
        IDC_DESCRIPTION = 1607,
        IDC_LEVEL = 1539,
        IDC_LEVEL_TEXT = 1610,
        IDC_WAIT = 1417,
        IDC_WAIT_SPIN = 1356,
        IDC_EVAL_DATA = 1154,
        IDC_BOOK_DATA = 1555,
        IDC_VARIATION = 2370,
    };

    CDlgPlayer(PlayerRoster& players, const DataPaths& paths, PlayControlRecord& playControl,
               std::string playControlPath, ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    // Start by creating a default player (the list was empty and the user agreed).
    bool createFirst = false;
    // The player shown; the dialog opens on it (the first one when it is out of
    // the list) and leaves it here when it closes.
    int current = 0;
    // A player the caller follows through the dialog (null for none): it becomes
    // null when that player is deleted, so it never points at a freed player.
    const CPlayerComp* followed = nullptr;
    // The detailed editor, run on a copy of the current player; true on OK
    // (CDlgPlayerMake unless replaced).
    std::function<bool(CPlayerComp& copy, int index)> editPlayer;
    // What the default editor is given: the picture chooser of a slot and the
    // remembered folders of its export.
    std::function<bool(ui::CWnd* owner, int slot, PlayerPicture& picture)> choosePicture;
    InitialDirTable* initialDirs = nullptr;
    CPlayerPictureWnd picture;

private:
    void Fill();
    bool Store();
    void WriteIfChanged(int index);
    void OnPlayerChange();
    ui::LRESULT OnHScroll(ui::WPARAM, ui::LPARAM);
    void OnNew();
    void OnDelete();
    void OnEdit();
    void OnVariation();

    PlayerRoster& players_;
    const DataPaths& paths_;
    PlayControlRecord& playControl_;
    std::string playControlPath_;
    std::vector<bool> changed_;
    int level_ = 1;
    int wait_ = 0;
    int evalData_ = 0;
    int bookData_ = 0;
};

// The player command: with no local player asks whether to create the default
// one (No ends, returning IDNO, and the caller does nothing more), then runs the
// dialog. The caller rebuilds the selectable list on IDOK and reloads the players
// from their files on IDCANCEL.
// caption: the command's short name (empty: the application title).
intptr_t RunPlayerDialog(CDlgPlayer& dlg, const PlayerRoster& players, std::u16string_view caption = {});
