#pragma once
// The player editor: names and texts, its ten pictures, the thinking settings of each of the five
// levels, the thresholds for judging moves and the comment phrases per level and
// situation. Runs on a copy of a player; IDOK means the copy holds the edits.
#include <functional>
#include <string>

#include "game/document/PlayerRoster.h"
#include "game/document/ui/PlayerPictureWnd.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyFilter.h"

class InitialDirTable;

// The fifteen comment categories in the order of the phrase lists.
extern const char16_t* const kCommentCategories[kPhraseCategories];
constexpr int kMaxPhraseChars = 31;

class CDlgPlayerMake : public ui::CDialog {
public:
    enum : int {
        IDC_NAME = 1581,
        IDC_AUTHOR = 1279,
        IDC_DESCRIPTION = 1278,
        IDC_PICTURE_SLOT = 1276,
        IDC_CHANGE_PICTURE = 1582,
        IDC_PICTURE = 1609,
        IDC_GOOD = 1174,
        IDC_BAD = 1175,
        IDC_SPREAD = 2199,
        IDC_LEVEL = 1583,
        IDC_USE_OPENINGS = 1587,
        IDC_USE_BOOK = 1584,
        IDC_OPENING_TARGET = 1589,
        IDC_OPENING_END = 1579,
        IDC_END_TARGET = 1578,
        IDC_MISTAKES = 1580,
        IDC_BOOK_ERROR = 1577,
        IDC_EVAL_ERROR = 1586,
        IDC_DEPTH = 1573,
        IDC_WLD = 1574,
        IDC_EXACT = 1575,
        IDC_COMMENT_LEVEL = 2202,
        IDC_CATEGORY = 1553,
        IDC_PHRASES = 1571,
        IDC_ADD = 1570,
        IDC_DELETE = 1576,
        IDC_COPY = 2201,
        IDC_APPLY = 2203,
        IDC_EXPORT = 1558,
        IDC_EXPORT_LOCKED = 1559,
    };

    // players and index: the local players and the edited one's place among
    // them (its own name is not a clash).
    CDlgPlayerMake(CPlayerComp& player, const PlayerRoster& players, int index, ui::CWnd* parent = nullptr);
    ~CDlgPlayerMake() override;

    // Export of the player to a file of the user's choice: the new password is
    // asked here (entered twice; false when cancelled). Without it the export
    // button is disabled.
    std::function<bool(std::u16string& password)> askNewPassword;
    // The remembered folders; the export's folder is kept as the players' folder.
    InitialDirTable* initialDirs = nullptr;
    // The picture chooser on one picture slot (its number and picture, which it
    // updates on OK), owned by this dialog; true on OK. Without it the change
    // button is disabled.
    std::function<bool(ui::CWnd* owner, int slot, PlayerPicture& picture)> choosePicture;
    // The selected slot's picture.
    CPlayerPictureWnd picture;

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    // true: controls into the player; false: the player into the controls.
    bool StoreBasics(bool store);
    bool StoreLevel(bool store);
    void StoreComments(bool store);
    void OnLevelChange();
    void OnCommentListChange();
    void OnAddComment();
    void OnDeleteComments();
    void OnCopyComments();
    void OnApplyComments();
    void OnEndLabelEdit(ui::NmHdr& nm);
    // Insert and Delete on the phrase list add and delete phrases.
    bool PreTranslateKey(const ui::KeyMessage& key);
    void OnExport();
    void OnPictureSlotChange();
    void OnChangePicture();
    void ShowPicture();

    CPlayerComp& player_;
    const PlayerRoster& players_;
    int index_;
    int shownLevel_ = 0;
    int commentLevel_ = 0;
    int category_ = 0;
    int pictureSlot_ = 0;
    std::u16string name_, author_, description_;
    int good_ = 0, bad_ = 0, spread_ = 0;
    int levelValues_[12] = {};
    int keyFilter_ = 0;
};
