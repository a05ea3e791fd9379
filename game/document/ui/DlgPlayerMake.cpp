/*
 * Edits one player through paired transfers between the controls and player_: StoreBasics for the
 * texts and judging thresholds, StoreLevel for the settings of one level, StoreComments for one
 * list of phrases. The controls show a single level, comment level, category and picture slot at a
 * time, and shownLevel_, commentLevel_, category_ and pictureSlot_ say which part of the player
 * they stand for. A selection handler therefore stores under the old index before it moves the
 * index and loads the new part. Export and OK first store whatever is still in the controls, while
 * phrase and picture changes reach player_ as they are made.
 */
#include "game/document/ui/DlgPlayerMake.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

#include "game/document/DataPaths.h"
#include "platform/base/Path.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "shared/engine/EngineSettings.h"

using namespace ui;

// The position here is the category index: the combo is filled in this order and its selection
// becomes category_, the second index of player_.phrases. Reordering the texts would show existing
// phrases under the wrong situation.
const char16_t* const kCommentCategories[kPhraseCategories] = {
    u"開始の挨拶",           u"評価コメント(定石時)", u"評価コメント(最善手時)",   u"評価コメント(善手時)",
    u"評価コメント(凡手時)", u"評価コメント(悪手時)", u"着手コメント(定石時)",     u"着手コメント(優勢時)",
    u"着手コメント(互角時)", u"着手コメント(劣勢時)", u"着手コメント(勝利確定時)", u"着手コメント(勝利確定後)",
    u"終了の挨拶(勝利時)",   u"終了の挨拶(引分時)",   u"終了の挨拶(敗北時)",
};

namespace {

using D = CDlgPlayerMake;

// The edited thinking settings: control, setting index, range.
struct LevelField {
    int id, setting, low, high;
};
// The order of the rows is tied to the spins array in OnInitDialog, which takes its ranges from
// here by position. DoDataExchange checks typed values against the same low and high, both ends
// included, so a spin and its edit accept the same numbers.
constexpr LevelField kLevelFields[] = {
    {D::IDC_OPENING_TARGET, ES_MARGIN_OPENING, -64, 64},
    {D::IDC_OPENING_END, ES_MARGIN_FROM_MOVE, 0, 60},
    {D::IDC_END_TARGET, ES_MARGIN_ENDGAME, -64, 64},
    {D::IDC_MISTAKES, ES_RANDOM_PERCENT, 0, 100},
    {D::IDC_BOOK_ERROR, ES_NOISE_B, 0, 100},
    {D::IDC_EVAL_ERROR, ES_NOISE_A, 0, 100},
    {D::IDC_DEPTH, ES_MIDGAME_DEPTH, 1, 60},
    {D::IDC_WLD, ES_WLD_EMPTIES, 0, 60},
    {D::IDC_EXACT, ES_EXACT_EMPTIES, 0, 60},
};

// One row makes three controls: label, edit and spin, where the spin's last value names the edit
// it belongs to. Note that y comes before x. With x = 206 the edit starts at 270 and the spin at
// 304, directly after the edit's 34 units.
#define KS_SPIN_ROW(label, id, spin, y, x)                                                                             \
    {Ctl::Static, -1, label, x, y + 2, 62, 9}, {Ctl::Edit, id, u"", x + 64, y, 34, 12}, {                              \
        Ctl::Spin, spin, u"", x + 98, y, 10, 12, kNone, id                                                             \
    }

// clang-format off
const DialogTemplate kPlayerMakeTemplate{
    210, u"プレイヤー編集", 400, 274, 9,
    {
        {Ctl::Static, -1, u"名前(&N)", 7, 9, 40, 9},
        {Ctl::Edit, D::IDC_NAME, u"", 50, 7, 140, 12},
        {Ctl::Static, -1, u"製作者(&C)", 7, 25, 40, 9},
        {Ctl::Edit, D::IDC_AUTHOR, u"", 50, 23, 140, 12},
        {Ctl::Static, -1, u"説明(&P)", 7, 41, 40, 9},
        {Ctl::Edit, D::IDC_DESCRIPTION, u"", 50, 39, 140, 12},

        {Ctl::Group, -1, u"思考", 200, 4, 193, 158},
        {Ctl::Static, -1, u"対象レベル(&T)", 206, 17, 60, 9},
        {Ctl::DropList, D::IDC_LEVEL, u"", 270, 15, 60, 14},
        {Ctl::Check, D::IDC_USE_OPENINGS, u"定石を使用する(&1)", 206, 33, 90, 10},
        {Ctl::Check, D::IDC_USE_BOOK, u"Bookを使用する(&2)", 300, 33, 90, 10},
        KS_SPIN_ROW(u"序盤目標(&3)", D::IDC_OPENING_TARGET, 1364, 47, 206),
        KS_SPIN_ROW(u"序盤終了(&4)", D::IDC_OPENING_END, 1356, 61, 206),
        KS_SPIN_ROW(u"終局目標(&5)", D::IDC_END_TARGET, 1355, 75, 206),
        KS_SPIN_ROW(u"着手ミス(&6)", D::IDC_MISTAKES, 1357, 89, 206),
        KS_SPIN_ROW(u"Book誤差(&7)", D::IDC_BOOK_ERROR, 1365, 103, 206),
        KS_SPIN_ROW(u"評価誤差(&8)", D::IDC_EVAL_ERROR, 1363, 117, 206),
        KS_SPIN_ROW(u"先読み(&M)", D::IDC_DEPTH, 1359, 131, 206),
        // The two reading depths share the last row, each a little narrower.
        {Ctl::Static, -1, u"勝敗読み(&W)", 206, 147, 44, 9},
        {Ctl::Edit, D::IDC_WLD, u"", 252, 145, 30, 12},
        {Ctl::Spin, 1361, u"", 282, 145, 10, 12, kNone, D::IDC_WLD},
        {Ctl::Static, -1, u"完全読み(&E)", 296, 147, 44, 9},
        {Ctl::Edit, D::IDC_EXACT, u"", 342, 145, 30, 12},
        {Ctl::Spin, 1362, u"", 372, 145, 10, 12, kNone, D::IDC_EXACT},

        {Ctl::Group, -1, u"着手の判定", 7, 56, 186, 60},
        KS_SPIN_ROW(u"善手(&G)", D::IDC_GOOD, 1180, 68, 13),
        {Ctl::Static, -1, u"以上", 135, 70, 30, 9},
        KS_SPIN_ROW(u"悪手(&B)", D::IDC_BAD, 1181, 82, 13),
        {Ctl::Static, -1, u"以下", 135, 84, 30, 9},
        {Ctl::Static, -1, u"適用する着手の石差(&D)", 13, 98, 80, 9},
        {Ctl::Edit, D::IDC_SPREAD, u"", 95, 96, 34, 12},
        {Ctl::Spin, 2198, u"", 129, 96, 10, 12, kNone, D::IDC_SPREAD},
        {Ctl::Static, -1, u"石以上", 143, 98, 30, 9},

        // The picture's side is 64/481 of the dialog's width.
        {Ctl::Static, -1, u"画像(&X)", 7, 124, 40, 9},
        {Ctl::DropList, D::IDC_PICTURE_SLOT, u"", 50, 122, 70, 14},
        {Ctl::Button, D::IDC_CHANGE_PICTURE, u"変更(&I)", 50, 140, 70, 14},
        {Ctl::Custom, D::IDC_PICTURE, u"", 140, 120, 53, 53},

        {Ctl::Group, -1, u"コメント", 7, 178, 386, 72},
        {Ctl::Static, -1, u"対象レベル(&L)", 13, 191, 56, 9},
        {Ctl::DropList, D::IDC_COMMENT_LEVEL, u"", 70, 189, 60, 14},
        {Ctl::Static, -1, u"タイプ(&Y)", 13, 209, 56, 9},
        {Ctl::DropList, D::IDC_CATEGORY, u"", 70, 207, 120, 14},
        {Ctl::Static, -1, u"登録リスト(&J)", 200, 189, 60, 9},
        {Ctl::ListView, D::IDC_PHRASES, u"", 200, 199, 130, 46, kEditLabels},
        {Ctl::Button, D::IDC_ADD, u"追加(&A)", 336, 189, 52, 13},
        {Ctl::Button, D::IDC_DELETE, u"削除(&R)", 336, 204, 52, 13},
        {Ctl::Button, D::IDC_COPY, u"他レベルにコピー(&F)", 13, 227, 86, 14},
        {Ctl::Button, D::IDC_APPLY, u"他レベルに適用(&S)", 104, 227, 86, 14},

        {Ctl::Button, D::IDC_EXPORT, u"出力(&O)", 7, 256, 50, 14},
        {Ctl::Check, D::IDC_EXPORT_LOCKED, u"編集禁止出力(&H)", 62, 258, 90, 10},
        {Ctl::DefButton, IDOK, u"OK", 285, 256, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 343, 256, 50, 14},
    }};
// clang-format on

#undef KS_SPIN_ROW

int Box(CWnd* owner, MsgIcon icon, std::u16string_view text, unsigned type) {
    CMyMessageBox box;
    return box.Show(u"", owner, icon, text, type);
}

// Levels count from 0 in the player and from 1 on screen, so level 0 reads as 1. The number is
// built as a single character, which holds for up to nine levels.
std::u16string LevelName(int level) { return u"レベル" + std::u16string(1, char16_t(u'1' + level)); }

} // namespace

// The player and the roster are kept by reference, so both must outlive the dialog, and every
// store writes directly into the caller's object.
CDlgPlayerMake::CDlgPlayerMake(CPlayerComp& player, const PlayerRoster& players, int index, CWnd* parent)
    : CDialog(&kPlayerMakeTemplate, parent), player_(player), players_(players), index_(index) {}

CDlgPlayerMake::~CDlgPlayerMake() {
    // The filter's lambda captures this, so it has to be gone before the object is. A keyFilter_
    // of 0 means OnInitDialog never registered one.
    if (keyFilter_) RemoveKeyFilter(keyFilter_);
}

const MessageMap* CDlgPlayerMake::GetMessageMap() const {
    // The map is built once, on the first call, and shared by all instances. It starts from the
    // base dialog's map, so the base's entries remain in effect.
    static const MessageMap map = MapOf<CDlgPlayerMake>(CDialog::GetMessageMap())
                                      .SelChange(IDC_LEVEL, &CDlgPlayerMake::OnLevelChange)
                                      .SelChange(IDC_COMMENT_LEVEL, &CDlgPlayerMake::OnCommentListChange)
                                      .SelChange(IDC_CATEGORY, &CDlgPlayerMake::OnCommentListChange)
                                      .Clicked(IDC_ADD, &CDlgPlayerMake::OnAddComment)
                                      .Clicked(IDC_DELETE, &CDlgPlayerMake::OnDeleteComments)
                                      .Clicked(IDC_COPY, &CDlgPlayerMake::OnCopyComments)
                                      .Clicked(IDC_APPLY, &CDlgPlayerMake::OnApplyComments)
                                      .Clicked(IDC_EXPORT, &CDlgPlayerMake::OnExport)
                                      .SelChange(IDC_PICTURE_SLOT, &CDlgPlayerMake::OnPictureSlotChange)
                                      .Clicked(IDC_CHANGE_PICTURE, &CDlgPlayerMake::OnChangePicture)
                                      .Notify(IDC_PHRASES, LVN_ENDLABELEDIT, &CDlgPlayerMake::OnEndLabelEdit);
    return &map;
}

BOOL CDlgPlayerMake::OnInitDialog() {
    auto& list = Item<CListCtrl>(IDC_PHRASES);
    // One column as wide as the list, with grid lines.
    list.InsertColumn(0, u"", DluX(126));
    list.Tree()->header()->setStretchLastSection(true);
    list.Tree()->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-bottom: 1px solid palette(mid); border-right: 1px solid palette(mid); }"
        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
    list.SetMultiSelect(true);
    // Both level combos start at entry 0, in step with the zero initial values of shownLevel_ and
    // commentLevel_; the loads further down rely on that match.
    for (int id : {int(IDC_LEVEL), int(IDC_COMMENT_LEVEL)}) {
        auto& combo = Item<CComboBox>(id);
        for (int l = 0; l < kPlayerLevels; ++l) combo.AddString(LevelName(l));
        combo.SetCurSel(0);
    }
    auto& pictureSlots = Item<CComboBox>(IDC_PICTURE_SLOT);
    for (int i = 0; i < kPlayerPictureSlots; ++i)
        pictureSlots.AddString(u"画像" + std::u16string(1, char16_t(u'0' + i)));
    pictureSlots.SetCurSel(0);
    AttachPicture(IDC_PICTURE, picture);
    auto& categories = Item<CComboBox>(IDC_CATEGORY);
    for (const char16_t* c : kCommentCategories) categories.AddString(c);
    categories.SetCurSel(0);
    Item<CSpinButtonCtrl>(1180).SetRange32(0, 100);
    Item<CSpinButtonCtrl>(1181).SetRange32(0, 100);
    Item<CSpinButtonCtrl>(2198).SetRange32(0, 64);
    // Must list the spins in the order of kLevelFields. The first, 1364, gets row 0 and so -64 to
    // 64; the second, 1356, gets row 1 and so 0 to 60.
    const int spins[] = {1364, 1356, 1355, 1357, 1365, 1363, 1359, 1361, 1362};
    for (size_t i = 0; i < std::size(spins); ++i)
        Item<CSpinButtonCtrl>(spins[i]).SetRange32(kLevelFields[i].low, kLevelFields[i].high);
    // The limits stop typing at the same lengths that DoDataExchange checks, so the two places
    // have to change together.
    Item<CEdit>(IDC_NAME).SetLimitText(31);
    Item<CEdit>(IDC_AUTHOR).SetLimitText(63);
    Item<CEdit>(IDC_DESCRIPTION).SetLimitText(63);
    // StoreBasics(false) only fills the member variables; it is the UpdateData(false) inside
    // StoreLevel(false) that puts them on screen. Swapping the two calls would leave the names and
    // thresholds showing their initial values.
    StoreBasics(false);
    StoreLevel(false);
    StoreComments(false);
    // The callbacks are looked at once, here, so the caller has to set them before the dialog
    // opens for the buttons to be enabled.
    EnableItem(IDC_EXPORT, bool(askNewPassword));
    EnableItem(IDC_CHANGE_PICTURE, bool(choosePicture));
    ShowPicture();
    keyFilter_ = AddKeyFilter([this](const KeyMessage& k) { return PreTranslateKey(k); });
    return TRUE;
}

// Returning true swallows the key, false lets it go on to its normal target.
bool CDlgPlayerMake::PreTranslateKey(const KeyMessage& key) {
    if (key.msg != WM_KEYDOWN || (key.vk != VK_INSERT && key.vk != VK_DELETE)) return false;
    // The filter stays registered until the destructor runs, so keys can still arrive after the
    // dialog has ended, when the list must not be touched.
    if (!GetSafeHwnd() || HasEnded()) return false;
    auto& list = Item<CListCtrl>(IDC_PHRASES);
    // Only keys to the list itself: a phrase being typed keeps its own keys.
    const QWidget* focus = QApplication::focusWidget();
    if (key.hwnd != list.GetSafeHwnd() || (focus != list.Tree() && focus != list.Tree()->viewport())) return false;
    if (key.vk == VK_INSERT)
        OnAddComment();
    else
        OnDeleteComments();
    return true;
}

// Runs in both directions and always over the whole dialog. So UpdateData(true) for one part also
// fails on a bad value in another, and UpdateData(false) rewrites every field from the members,
// which is why typed text must be read in before a new level is loaded.
void CDlgPlayerMake::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_NAME, name_);
    DDV_MaxChars(pDX, name_, 31);
    DDX_Text(pDX, IDC_AUTHOR, author_);
    DDV_MaxChars(pDX, author_, 63);
    DDX_Text(pDX, IDC_DESCRIPTION, description_);
    DDV_MaxChars(pDX, description_, 63);
    DDX_Text(pDX, IDC_GOOD, good_);
    DDV_MinMaxInt(pDX, good_, 0, 100);
    DDX_Text(pDX, IDC_BAD, bad_);
    DDV_MinMaxInt(pDX, bad_, 0, 100);
    DDX_Text(pDX, IDC_SPREAD, spread_);
    DDV_MinMaxInt(pDX, spread_, 0, 64);
    // The check boxes go through local 0 or 1 values, so any other nonzero setting, such as 5,
    // becomes 1 in levelValues_.
    int openings = levelValues_[ES_USE_OPENINGS] != 0, book = levelValues_[ES_USE_BOOK] != 0;
    DDX_Check(pDX, IDC_USE_OPENINGS, openings);
    DDX_Check(pDX, IDC_USE_BOOK, book);
    levelValues_[ES_USE_OPENINGS] = openings;
    levelValues_[ES_USE_BOOK] = book;
    for (const LevelField& f : kLevelFields) {
        DDX_Text(pDX, f.id, levelValues_[f.setting]);
        DDV_MinMaxInt(pDX, levelValues_[f.setting], f.low, f.high);
        // Stops at the first bad number, so later fields are neither read nor checked.
        // levelValues_ may then be partly updated, but the player is not, because the store
        // functions copy only after UpdateData has succeeded.
        if (pDX->m_bFailed) return;
    }
}

// Loading fills the members without touching the controls. Storing changes the player only when
// the whole dialog passes its checks; on false the player is as it was.
bool CDlgPlayerMake::StoreBasics(bool store) {
    if (!store) {
        name_ = player_.handle;
        author_ = player_.author;
        description_ = player_.profile;
        good_ = player_.goodMoveThreshold;
        bad_ = player_.badMoveThreshold;
        spread_ = player_.minimumSpread;
        return true;
    }
    if (!UpdateData(true)) return false;
    player_.handle = name_;
    player_.author = author_;
    player_.profile = description_;
    player_.goodMoveThreshold = good_;
    player_.badMoveThreshold = bad_;
    player_.minimumSpread = spread_;
    return true;
}

// Works on the level in shownLevel_, not on the combo's selection, which may already be ahead of
// it. A setting without a control is loaded into levelValues_ and written back unchanged.
bool CDlgPlayerMake::StoreLevel(bool store) {
    int32_t* settings = player_.levelSettings[shownLevel_];
    if (store) {
        if (!UpdateData(true)) return false;
        std::copy(std::begin(levelValues_), std::end(levelValues_), settings);
        return true;
    }
    std::copy(settings, settings + kLevelSettingCount, levelValues_);
    UpdateData(false);
    return true;
}

// Storing replaces the whole phrase list with the rows in their shown order and cannot fail. The
// length limit counts UTF-16 units, so a character outside the basic plane takes two of the 31.
void CDlgPlayerMake::StoreComments(bool store) {
    auto& list = Item<CListCtrl>(IDC_PHRASES);
    std::vector<std::u16string>& phrases = player_.phrases[commentLevel_][category_];
    if (store) {
        phrases.clear();
        for (int i = 0; i < list.GetItemCount(); ++i)
            phrases.push_back(list.GetItemText(i, 0).substr(0, kMaxPhraseChars));
        return;
    }
    list.DeleteAllItems();
    for (const std::u16string& p : phrases) list.InsertItem(list.GetItemCount(), p);
}

void CDlgPlayerMake::OnLevelChange() {
    const int next = Item<CComboBox>(IDC_LEVEL).GetCurSel();
    // shownLevel_ still names the old level here, so its values are saved where they belong. Going
    // from the first entry to the third writes levelSettings[0], then loads levelSettings[2]. If a
    // value is refused, the combo is put back so that it keeps naming the level on screen.
    if (!StoreLevel(true)) {
        Item<CComboBox>(IDC_LEVEL).SetCurSel(shownLevel_);
        return;
    }
    if (next >= 0 && next < kPlayerLevels) shownLevel_ = next;
    StoreLevel(false);
}

// Serves both the comment level and the category combo. The rows are stored under the old pair of
// indexes before either changes; otherwise they would overwrite the newly chosen list. A combo
// with no selection returns -1, which counts as 0.
void CDlgPlayerMake::OnCommentListChange() {
    StoreComments(true);
    commentLevel_ = std::max(0, Item<CComboBox>(IDC_COMMENT_LEVEL).GetCurSel());
    category_ = std::max(0, Item<CComboBox>(IDC_CATEGORY).GetCurSel());
    StoreComments(false);
}

void CDlgPlayerMake::OnAddComment() {
    auto& list = Item<CListCtrl>(IDC_PHRASES);
    // The new row starts empty and opens for typing at once; OnEndLabelEdit brings the finished
    // text into the player.
    const int row = list.InsertItem(list.GetItemCount(), u"");
    list.EditLabel(row);
}

void CDlgPlayerMake::OnEndLabelEdit(NmHdr& nm) {
    auto& list = Item<CListCtrl>(IDC_PHRASES);
    // A null text leaves the row as it was. A longer text is cut to kMaxPhraseChars before it is
    // put in the row.
    if (nm.text && nm.item >= 0 && nm.item < list.GetItemCount()) {
        list.SetItemText(nm.item, 0, std::u16string(nm.text).substr(0, kMaxPhraseChars));
        nm.result = 1;
    }
    // Once the focus is on the Add button, PreTranslateKey lets Insert and Delete pass until the
    // user returns to the list.
    GotoDlgCtrl(IDC_ADD);
    StoreComments(true);
}

void CDlgPlayerMake::OnDeleteComments() {
    auto& list = Item<CListCtrl>(IDC_PHRASES);
    if (list.GetSelectedCount() == 0) {
        Box(this, MsgIcon::Information, u"先にリストから対象を選択して下さい", MB_OK);
        return;
    }
    // Goes from the bottom up because a deletion shifts the rows below it. With rows 1 and 2
    // selected, removing 2 first leaves 1 at its index.
    for (int i = list.GetItemCount() - 1; i >= 0; --i)
        if (list.IsItemSelected(i)) list.DeleteItem(i);
    StoreComments(true);
}

void CDlgPlayerMake::OnCopyComments() {
    if (Box(this, MsgIcon::Information, u"コメントを他レベルにコピーします。\n\n重複するコメントは追加されません。",
            MB_OKCANCEL) != IDOK)
        return;
    // Brings the source list up to date with the rows on screen before it is copied.
    StoreComments(true);
    const auto& source = player_.phrases[commentLevel_][category_];
    for (int l = 0; l < kPlayerLevels; ++l) {
        if (l == commentLevel_) continue;
        auto& target = player_.phrases[l][category_];
        // Missing phrases are added at the end and compared exactly: A, B copied onto B, C gives
        // B, C, A. A phrase that occurs twice in the source is added once.
        for (const std::u16string& p : source)
            if (std::find(target.begin(), target.end(), p) == target.end()) target.push_back(p);
    }
}

// Replaces the shown category's list in each other level and leaves the other categories alone. An
// empty source list empties those lists too.
void CDlgPlayerMake::OnApplyComments() {
    if (Box(this, MsgIcon::Information, u"コメントを他レベルに適用します\n\n他レベルの現在のコメントは消去されます",
            MB_OKCANCEL) != IDOK)
        return;
    StoreComments(true);
    for (int l = 0; l < kPlayerLevels; ++l)
        if (l != commentLevel_) player_.phrases[l][category_] = player_.phrases[commentLevel_][category_];
}

// The edits are stored into player_ before anything is asked, and they stay there if the password
// or file dialog is cancelled; only the writing of the file is then skipped.
void CDlgPlayerMake::OnExport() {
    if (!askNewPassword || !StoreBasics(true) || !StoreLevel(true)) return;
    StoreComments(true);
    // The lock flag and the target path are set on this second copy, so exporting does not lock or
    // redirect the player being edited.
    CPlayerComp out = player_;
    const bool locked = IsDlgButtonChecked(IDC_EXPORT_LOCKED) != 0;
    out.editable = locked ? 0 : 1;
    std::u16string password;
    if (!askNewPassword(password)) return;
    CMyFileDialog save(false, u"zkp", player_.handle + u".zkp", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                       u"プレイヤー (*.zkp)|*.zkp|All Files (*.*)|*.*||");
    save.title = locked ? u"プレイヤー出力 (編集禁止)" : u"プレイヤー出力";
    if (initialDirs) save.initialDir = initialDirs->GetInitialDir(2);
    if (save.DoModal() != IDOK) return;
    // The folder is remembered before the write, so it is kept even when writing fails.
    if (initialDirs) initialDirs->SetInitialDir(2, save.GetPathName());
    out.filePath = save.GetPathName();
    if (out.WriteFile(password.empty() ? nullptr : password.c_str()) != 0)
        Box(this, MsgIcon::Warning, u"プレイヤーファイルを書き込めませんでした\n" + out.filePath, MB_OK);
}

// The edits are in player_ before the name is checked. A refused name keeps the dialog open with
// the focus on that field, and the next OK stores everything again.
void CDlgPlayerMake::OnOK() {
    if (!StoreBasics(true) || !StoreLevel(true)) return;
    StoreComments(true);
    std::u16string message;
    if (player_.handle.empty()) {
        message = u"名称を入力して下さい";
    } else {
        // The comparison is exact, so names that differ only in case do not clash. The player's
        // own entry at index_ is passed over, which lets it keep its name.
        for (size_t i = 0; i < players_.size(); ++i)
            if (int(i) != index_ && players_[i]->handle == player_.handle)
                message = u"同一名の既存登録があります。別の名前にして下さい。";
    }
    if (!message.empty()) {
        Box(this, MsgIcon::Warning, message, MB_OK);
        GotoDlgCtrl(IDC_NAME);
        return;
    }
    EndDialog(IDOK);
}

void CDlgPlayerMake::ShowPicture() { picture.SetPicture(&player_.pictures[size_t(pictureSlot_)]); }

void CDlgPlayerMake::OnPictureSlotChange() {
    // The clamp turns a missing selection, -1, into slot 0, so the index into pictures stays in
    // range.
    pictureSlot_ = std::clamp(Item<CComboBox>(IDC_PICTURE_SLOT).GetCurSel(), 0, kPlayerPictureSlots - 1);
    ShowPicture();
}

void CDlgPlayerMake::OnChangePicture() {
    if (!choosePicture) return;
    // The chooser works on the slot's picture by reference, so its result is not needed here; the
    // slot is simply shown again.
    choosePicture(this, pictureSlot_, player_.pictures[size_t(pictureSlot_)]);
    ShowPicture();
}
