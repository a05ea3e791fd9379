#include "game/document/ui/DlgPlayer.h"

#include <algorithm>

#include "game/document/ui/DlgPlayerMake.h"
#include "game/document/ui/DlgSetupChange.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace {

constexpr char16_t kCannotCreate[] = u"プレイヤー作成ができません";
constexpr char16_t kEditAllowed[] = u"編集は許可されています";
constexpr char16_t kEditForbidden[] = u"編集は禁止されています";

// clang-format off
const DialogTemplate kPlayerTemplate{
    169, u"プレイヤー", 260, 200, 9,
    {
        {Ctl::Static, -1, u"プレイヤー(&L)", 7, 9, 50, 9},
        {Ctl::DropList, CDlgPlayer::IDC_PLAYER, u"", 60, 7, 130, 14},
        {Ctl::Button, CDlgPlayer::IDC_NEW, u"新規(&N)", 196, 6, 57, 14},
        {Ctl::Button, CDlgPlayer::IDC_DELETE, u"削除(&K)", 196, 23, 57, 14},
        {Ctl::Button, CDlgPlayer::IDC_EDIT, u"編集(&E)", 196, 40, 57, 14},
        {Ctl::Static, CDlgPlayer::IDC_PERMISSION, u"", 60, 25, 130, 9},
        // The picture's side is 64/380 of the dialog's width.
        {Ctl::Custom, CDlgPlayer::IDC_PICTURE, u"", 7, 38, 44, 44},
        {Ctl::Static, -1, u"製作者", 60, 40, 40, 9},
        {Ctl::Edit, CDlgPlayer::IDC_AUTHOR, u"", 100, 38, 90, 12, kReadOnly},
        {Ctl::Static, -1, u"説明", 60, 56, 40, 9},
        {Ctl::Edit, CDlgPlayer::IDC_DESCRIPTION, u"", 100, 54, 90, 30, kReadOnly | kMultiline},
        {Ctl::Static, -1, u"レベル(&V)", 7, 98, 50, 9},
        {Ctl::Slider, CDlgPlayer::IDC_LEVEL, u"", 60, 95, 110, 16},
        {Ctl::Static, CDlgPlayer::IDC_LEVEL_TEXT, u"", 176, 98, 20, 9},
        {Ctl::Static, -1, u"強制ウエイト(&W)", 7, 120, 60, 9},
        {Ctl::Edit, CDlgPlayer::IDC_WAIT, u"", 70, 118, 50, 12, kNumber},
        {Ctl::Spin, CDlgPlayer::IDC_WAIT_SPIN, u"", 120, 118, 10, 12, kNone, CDlgPlayer::IDC_WAIT},
        {Ctl::Static, -1, u"ms", 134, 120, 20, 9},
        {Ctl::Static, -1, u"評価データ", 7, 140, 60, 9},
        {Ctl::DropList, CDlgPlayer::IDC_EVAL_DATA, u"", 70, 138, 100, 14},
        {Ctl::Static, -1, u"Bookデータ", 7, 158, 60, 9},
        {Ctl::DropList, CDlgPlayer::IDC_BOOK_DATA, u"", 70, 156, 100, 14},
        {Ctl::Button, CDlgPlayer::IDC_VARIATION, u"変化設定(&C)", 7, 180, 70, 14},
        {Ctl::DefButton, IDOK, u"OK", 145, 180, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 203, 180, 50, 14},
    }};
// clang-format on

int Question(CWnd* owner, const std::u16string& text) {
    CMyMessageBox box;
    return box.Show(u"", owner, MsgIcon::Question, text, MB_YESNO | MB_DEFBUTTON2);
}

void Warn(CWnd* owner, std::u16string_view text) {
    CMyMessageBox box;
    box.Show(u"", owner, MsgIcon::Warning, text, MB_OK);
}

} // namespace

CDlgPlayer::CDlgPlayer(PlayerRoster& players, const DataPaths& paths, PlayControlRecord& playControl,
                       std::string playControlPath, CWnd* parent)
    : CDialog(&kPlayerTemplate, parent), players_(players), paths_(paths), playControl_(playControl),
      playControlPath_(std::move(playControlPath)) {
    editPlayer = [this](CPlayerComp& copy, int index) {
        CDlgPlayerMake editor(copy, players_, index, this);
        editor.choosePicture = choosePicture;
        editor.initialDirs = initialDirs;
        editor.askNewPassword = [&editor](std::u16string& password) { return AskEditPassword(1, password, &editor); };
        return editor.DoModal() == IDOK;
    };
}

const MessageMap* CDlgPlayer::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgPlayer>(CDialog::GetMessageMap())
                                      .SelChange(IDC_PLAYER, &CDlgPlayer::OnPlayerChange)
                                      .Message(WM_HSCROLL, &CDlgPlayer::OnHScroll)
                                      .Clicked(IDC_NEW, &CDlgPlayer::OnNew)
                                      .Clicked(IDC_DELETE, &CDlgPlayer::OnDelete)
                                      .Clicked(IDC_EDIT, &CDlgPlayer::OnEdit)
                                      .Clicked(IDC_VARIATION, &CDlgPlayer::OnVariation);
    return &map;
}

BOOL CDlgPlayer::OnInitDialog() {
    if (createFirst && !CreateNewPlayer(players_, paths_)) {
        Warn(this, kCannotCreate);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    changed_.assign(players_.size(), false);
    AttachPicture(IDC_PICTURE, picture);
    for (int id : {IDC_EVAL_DATA, IDC_BOOK_DATA}) {
        auto& combo = Item<CComboBox>(id);
        combo.AddString(u"基本データを使用");
        combo.AddString(u"拡張データを使用");
        combo.SetCurSel(0);
    }
    Item<CSliderCtrl>(IDC_LEVEL).SetRange(1, 5);
    Item<CSpinButtonCtrl>(IDC_WAIT_SPIN).SetRange32(0, 30000);
    if (current < 0 || current >= int(players_.size())) current = 0;
    Fill();
    GotoDlgCtrl(IDC_PLAYER);
    return FALSE;
}

void CDlgPlayer::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_WAIT, wait_);
    DDV_MinMaxInt(pDX, wait_, 0, 30000);
    DDX_CBIndex(pDX, IDC_EVAL_DATA, evalData_);
    DDX_CBIndex(pDX, IDC_BOOK_DATA, bookData_);
}

void CDlgPlayer::Fill() {
    auto& combo = Item<CComboBox>(IDC_PLAYER);
    combo.ResetContent();
    for (const auto& p : players_) combo.AddString(p->handle);
    if (players_.empty()) {
        picture.SetPicture(nullptr);
        return;
    }
    combo.SetCurSel(current);
    const CPlayerComp& p = *players_[size_t(current)];
    SetDlgItemText(IDC_PERMISSION, p.editable ? kEditAllowed : kEditForbidden);
    EnableItem(IDC_EDIT, p.editable != 0);
    picture.SetPicture(&p.pictures[0]);
    SetDlgItemText(IDC_AUTHOR, p.author);
    SetDlgItemText(IDC_DESCRIPTION, p.profile);
    level_ = std::clamp(p.level, 0, 4) + 1;
    Item<CSliderCtrl>(IDC_LEVEL).SetPos(level_);
    SetDlgItemInt(IDC_LEVEL_TEXT, level_);
    wait_ = p.forcedWait;
    evalData_ = p.evalData == 1 ? 1 : 0;
    bookData_ = p.bookData == 1 ? 1 : 0;
    UpdateData(false);
}

bool CDlgPlayer::Store() {
    if (players_.empty()) return true;
    if (!UpdateData(true)) return false;
    CPlayerComp& p = *players_[size_t(current)];
    p.level = Item<CSliderCtrl>(IDC_LEVEL).GetPos() - 1;
    p.bookData = bookData_;
    p.evalData = evalData_;
    p.forcedWait = wait_;
    changed_[size_t(current)] = true;
    return true;
}

// Write errors of player files are not reported here: the player stays changed
// in memory for this run.
void CDlgPlayer::WriteIfChanged(int index) {
    if (index < 0 || index >= int(players_.size()) || !changed_[size_t(index)]) return;
    players_[size_t(index)]->WriteFile(nullptr);
    changed_[size_t(index)] = false;
}

void CDlgPlayer::OnPlayerChange() {
    const int next = Item<CComboBox>(IDC_PLAYER).GetCurSel();
    if (!Store()) {
        Item<CComboBox>(IDC_PLAYER).SetCurSel(current);
        return;
    }
    WriteIfChanged(current);
    if (next >= 0 && next < int(players_.size())) current = next;
    Fill();
}

LRESULT CDlgPlayer::OnHScroll(WPARAM, LPARAM) {
    level_ = Item<CSliderCtrl>(IDC_LEVEL).GetPos();
    Store();
    SetDlgItemInt(IDC_LEVEL_TEXT, level_);
    return 0;
}

void CDlgPlayer::OnEdit() {
    if (players_.empty() || !Store() || !editPlayer) return;
    CPlayerComp copy = *players_[size_t(current)];
    if (!editPlayer(copy, current)) return;
    *players_[size_t(current)] = copy;
    players_[size_t(current)]->WriteFile(nullptr);
    changed_[size_t(current)] = false;
    Fill();
}

void CDlgPlayer::OnNew() {
    // The player is created first: when that fails, the warning is all that
    // happens and the shown player's entries stay in the dialog, unwritten.
    if (!CreateNewPlayer(players_, paths_)) {
        Warn(this, kCannotCreate);
        return;
    }
    changed_.push_back(false);
    // Only choosing another player in the list stores the shown player's entries;
    // a new player is shown in its place without them.
    current = int(players_.size()) - 1;
    Fill();
    OnEdit();
}

void CDlgPlayer::OnDelete() {
    if (players_.empty()) return;
    const std::u16string& name = players_[size_t(current)]->handle;
    const std::u16string text = players_.size() == 1
                                    ? u"「" + name + u"」は最後のプレイヤーです。\r\n\r\n削除して設定を終了しますか？"
                                    : u"「" + name + u"」を削除します";
    if (Question(this, text) != IDYES) return;
    const bool followedGoes = followed == players_[size_t(current)].get();
    if (!DeletePlayer(players_, size_t(current), paths_)) {
        Warn(this, u"プレイヤーファイルの書き込みに失敗しました。削除を中止しました。");
        return;
    }
    if (followedGoes) followed = nullptr;
    changed_.erase(changed_.begin() + current);
    if (players_.empty()) {
        // Nothing is left to choose; OK is not pressed, so the caller reloads.
        EndDialog(IDCANCEL);
        return;
    }
    if (current >= int(players_.size())) current = int(players_.size()) - 1;
    Fill();
}

void CDlgPlayer::OnVariation() {
    CDlgSetupChange dlg(playControl_, playControlPath_, this);
    dlg.DoModal();
}

void CDlgPlayer::OnOK() {
    if (!Store()) return;
    WriteIfChanged(current);
    EndDialog(IDOK);
}

intptr_t RunPlayerDialog(CDlgPlayer& dlg, const PlayerRoster& players, std::u16string_view caption) {
    if (players.empty()) {
        CMyMessageBox box;
        if (box.Show(caption, dlg.GetParent(), MsgIcon::Question,
                     u"現在プレイヤーは登録されていません。\r\n\r\nデフォルトプレイヤーを作成しますか？",
                     MB_YESNO) != IDYES)
            return IDNO;
        dlg.createFirst = true;
    }
    return dlg.DoModal();
}
