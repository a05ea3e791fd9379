#include "game/database/ui/DlgStdMove.h"

#include <QCursor>
#include <QHeaderView>
#include <QPoint>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numeric>
#include <vector>

#include "game/boardview/DlgMiniBoard.h"
#include "game/book/ReversiBook.h"
#include "game/database/OpeningTable.h"
#include "game/document/ui/DlgDataInfo.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowMessages.h"
#include "shared/engine/MoveGen.h"

using namespace ui;

namespace databaseui {

namespace {

// A few controls sit some units left of where their row would put them (the sync
// check box, the first-move combo, ソート): this font's texts need the room.
// clang-format off
const DialogTemplate kStdMoveTemplate{
    279, u"定石", 297, 210, 9,
    {
        {Ctl::Group, -1, u"登録リスト", 7, 7, 149, 176},
        {Ctl::Static, -1, u"登録数(&L)", 12, 24, 34, 9},
        {Ctl::Static, CDlgStdMove::IDC_COUNT, u"", 46, 24, 30, 9},
        {Ctl::Button, CDlgStdMove::IDC_SORT, u"ソート(&T)", 78, 21, 37, 14},
        {Ctl::Button, CDlgStdMove::IDC_NEW, u"新規(&R)", 117, 21, 34, 14},
        {Ctl::ListView, CDlgStdMove::IDC_LIST, u"", 14, 37, 135, 125, kSingleSel | kEditLabels},
        {Ctl::Check, CDlgStdMove::IDC_SYNC, u"メイン盤面と同期(&X)", 60, 168, 92, 10},
        {Ctl::Group, -1, u"プロパティ", 162, 7, 128, 176},
        {Ctl::Static, -1, u"開始手(&S)", 167, 22, 37, 9},
        {Ctl::DropList, CDlgStdMove::IDC_FIRST_MOVE, u"", 205, 20, 33, 60},
        {Ctl::Button, CDlgStdMove::IDC_MINI_BOARD, u"ミニ盤面(&W)", 240, 19, 48, 14},
        {Ctl::Static, -1, u"着手進行(&M)", 168, 152, 50, 9},
        {Ctl::Button, CDlgStdMove::IDC_UPDATE, u"更新(&U)", 248, 149, 38, 14},
        {Ctl::Edit, CDlgStdMove::IDC_MOVES, u"", 170, 165, 115, 12},
        {Ctl::Button, CDlgStdMove::IDC_INITIALISE, u"初期化(&I)", 7, 189, 40, 14},
        {Ctl::Button, CDlgStdMove::IDC_ORGANISE, u"整理(&A)", 50, 189, 40, 14},
        {Ctl::Button, CDlgStdMove::IDC_ADD, u"追加(&N)", 93, 189, 40, 14},
        {Ctl::Button, CDlgStdMove::IDC_OUTPUT, u"出力(&D)", 136, 189, 40, 14},
        {Ctl::DefButton, IDOK, u"OK", 186, 189, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 240, 189, 50, 14},
    }};
// clang-format on

constexpr int kFirstMoves[4] = {37, 44, 19, 26}; // F5, E6, D3, C4: the combo's order
constexpr const char16_t* kFirstMoveTexts[4] = {u"F5", u"E6", u"D3", u"C4"};
constexpr const char16_t* kFormats[2] = {u"標準バイナリ形式", u"テキスト形式"};
constexpr const char16_t* kOpeningsFilter = u"定石 (*.zkm)|*.zkm|All Files (*.*)|*.*||";
constexpr const char16_t* kTextFilter = u"テキストデータ (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr int kOpeningsFolder = 3;
// The client width, in pixels, at which the diagram has its first size: cells of
// 16 pixels with its corner at (300, 60); a wider dialog scales all three.
constexpr double kScaleWidth = 520.0;
constexpr int kBoardLeft = 300, kBoardTop = 60, kBoardCell = 16;

std::u16string MoveText(const MoveList& moves) {
    std::u16string s;
    for (int i = 0; i < 64 && moves[static_cast<size_t>(i)] != kMoveListEnd; ++i) {
        const int sq = moves[static_cast<size_t>(i)] & 0x7F;
        if (sq > 63) break;
        s += static_cast<char16_t>(u'A' + sq % 8);
        s += static_cast<char16_t>(u'1' + sq / 8);
    }
    return s;
}

// The move text as the named openings read it (separators dropped), then the
// colours of a legal game from the standard start; false for anything else, a
// text without moves included: an update takes the view's orientation from the
// typed first move, and an empty text has none to give, so it is asked again
// (the entry keeps its moves) rather than leaving the orientation undefined.
bool ParseOpeningText(const std::u16string& text, MoveList& coloured) {
    uint8_t squares[65];
    std::fill(std::begin(squares), std::end(squares), kMoveListEnd);
    if (ParseOpeningMoveText(text, squares) <= 0) return false;
    std::fill(std::begin(coloured.move), std::end(coloured.move), kMoveListEnd);
    return ReplayAndColourMoves(squares, coloured.data());
}

std::u16string Number(long long v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

} // namespace

CDlgStdMove::CDlgStdMove(CWnd* parent) : CDialog(&kStdMoveTemplate, parent) {
    SetResizable(true);
    menu_.AppendMenu(ID_TO_TOP, u"最初へ(&T)");
    menu_.AppendMenu(ID_UP, u"上へ(&U)");
    menu_.AppendMenu(ID_DOWN, u"下へ(&D)");
    menu_.AppendMenu(ID_TO_BOTTOM, u"最後へ(&B)");
    menu_.AppendSeparator();
    menu_.AppendMenu(ID_DELETE, u"削除(&E)");
    menu_.AppendSeparator();
    menu_.AppendMenu(ID_LOAD_MAIN, u"メイン盤面に読込(&L)");
}

const MessageMap* CDlgStdMove::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgStdMove>(CDialog::GetMessageMap())
                                      .Notify(IDC_LIST, LVN_ITEMCHANGED, &CDlgStdMove::OnSelChanged)
                                      .Notify(IDC_LIST, LVN_ENDLABELEDIT, &CDlgStdMove::OnEndLabelEdit)
                                      .Notify(IDC_LIST, NM_RCLICK, &CDlgStdMove::OnRightClick)
                                      .Clicked(IDC_NEW, &CDlgStdMove::OnNew)
                                      .Clicked(IDC_UPDATE, &CDlgStdMove::OnUpdate)
                                      .Clicked(IDC_SORT, &CDlgStdMove::OnSort)
                                      .Clicked(IDC_ORGANISE, &CDlgStdMove::OnOrganise)
                                      .Clicked(IDC_INITIALISE, &CDlgStdMove::OnInitialise)
                                      .Clicked(IDC_ADD, &CDlgStdMove::OnAdd)
                                      .Clicked(IDC_OUTPUT, &CDlgStdMove::OnOutput)
                                      .Clicked(IDC_MINI_BOARD, &CDlgStdMove::OnMiniBoard)
                                      .Clicked(IDC_SYNC, &CDlgStdMove::OnSyncClicked)
                                      .SelChange(IDC_FIRST_MOVE, &CDlgStdMove::OnFirstMoveChanged)
                                      .Command(ID_DELETE, &CDlgStdMove::OnDelete)
                                      .Command(ID_LOAD_MAIN, &CDlgStdMove::OnLoadMain)
                                      .Command(ID_UP, &CDlgStdMove::OnUp)
                                      .Command(ID_DOWN, &CDlgStdMove::OnDown)
                                      .Command(ID_TO_TOP, &CDlgStdMove::OnToTop)
                                      .Command(ID_TO_BOTTOM, &CDlgStdMove::OnToBottom)
                                      .Message(WM_SIZE, &CDlgStdMove::OnSize);
    return &map;
}

void CDlgStdMove::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_MOVES, moveText_);
    DDV_MaxChars(pDX, moveText_, 120);
    DDX_Text(pDX, IDC_COUNT, countText_);
    DDX_Check(pDX, IDC_SYNC, sync);
    DDX_CBIndex(pDX, IDC_FIRST_MOVE, combo_);
}

BOOL CDlgStdMove::OnInitDialog() {
    SetDarkTitleBar(this);
    if (!keyFilter_) keyFilter_ = AddKeyFilter([this](const KeyMessage& k) { return OnKey(k); });
    auto& combo = Item<CComboBox>(IDC_FIRST_MOVE);
    for (const char16_t* t : kFirstMoveTexts) combo.AddString(t);
    layout_.Capture(Widget());
    firstHeight_ = Widget()->height();
    firstAbove_ = std::max(GetDlgItem(IDC_MINI_BOARD)->Widget()->geometry().bottom(),
                           GetDlgItem(IDC_FIRST_MOVE)->Widget()->geometry().bottom());
    firstBelow_ =
        std::min(GetDlgItem(IDC_UPDATE)->Widget()->geometry().top(), GetDlgItem(IDC_MOVES)->Widget()->geometry().top());
    scale_ = GetClientRect().Width() / kScaleWidth;
    PlaceBoard(true);
    auto& list = Item<CListCtrl>(IDC_LIST);
    list.InsertColumn(0, u"", list.GetClientRect().Width());
    // One column as wide as the list, without a heading.
    list.Tree()->setHeaderHidden(true);
    list.Tree()->header()->setStretchLastSection(true);
    list.Tree()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    orientation_ = 37;
    combo_ = 0;
    modified_ = 0;
    opened_ = Openings().TakeContents();
    CDialog::OnInitDialog();
    EnableEditControls();
    FillList();
    SelectRow(0);
    ShowSelected();
    initialized_ = true;
    return TRUE;
}

void CDlgStdMove::DestroyWindow() {
    initialized_ = false;
    CDialog::DestroyWindow();
}

// The controls grow with the dialog; the board is made again at the new scale
// and the list is filled again from its first row. A wider dialog grows taller
// where the diagram, which follows the width, needs the room.
LRESULT CDlgStdMove::OnSize(WPARAM, LPARAM lp) {
    const int width = int(lp & 0xFFFF), height = int((lp >> 16) & 0xFFFF);
    if (layout_.Captured()) {
        const int least = std::max(firstHeight_, HeightForBoard(width));
        if (Widget()->minimumHeight() != least) {
            Widget()->setMinimumHeight(least);
            // Made taller at once: that resize has laid the dialog out.
            if (Widget()->height() != height) return 0;
        }
    }
    layout_.Apply(width, height);
    scale_ = width / kScaleWidth;
    if (!initialized_) return 0;
    FillList();
    PlaceBoard(false);
    ShowSelected();
    return 0;
}

int CDlgStdMove::HeightForBoard(int width) const {
    if (firstBelow_ <= firstAbove_ || firstBelow_ <= 0) return 0;
    const double s = width / kScaleWidth;
    const int cell = int(kBoardCell * s), top = int(kBoardTop * s);
    // The controls move with the height's ratio: room below the scaled corner,
    // and room between the controls when they push the corner down.
    const double ratio =
        std::max(double(top + 10 * cell + 4) / firstBelow_, double(10 * cell + 7) / double(firstBelow_ - firstAbove_));
    return int(std::ceil(firstHeight_ * ratio)) + 1;
}

// The diagram's corner and cells follow the client width. Its top comes down
// only where the controls above it reach further: they are laid out in dialog
// units of this font, which are taller than the pixels the corner was set for
// (at the first size the corner would cover the lower edge of ミニ盤面 and of
// the first-move list). The dialog keeps the room below it (OnSize); the cells
// give way only when the window cannot be made that tall.
void CDlgStdMove::PlaceBoard(bool create) {
    int top = int(kBoardTop * scale_);
    int cell = int(kBoardCell * scale_);
    const QRect above = GetDlgItem(IDC_MINI_BOARD)->Widget()->geometry();
    const int below =
        std::min(GetDlgItem(IDC_UPDATE)->Widget()->geometry().top(), GetDlgItem(IDC_MOVES)->Widget()->geometry().top());
    top = std::max(top, above.bottom() + 3);
    // The board is ten cells high with its frame.
    cell = std::max(1, std::min(cell, (below - 2 - top) / 10));
    if (create)
        board_.Create(this, int(kBoardLeft * scale_), top, cell, cell);
    else
        board_.Recreate(int(kBoardLeft * scale_), top, cell, cell);
}

// ---- list ----

bool CDlgStdMove::IsListed(int entry) const {
    if (!sync) return true;
    int discs = 0;
    for (uint8_t c : mainPosition.cell) discs += c != 0;
    const int a = std::max(0, discs - 4);
    const MoveList moves = Openings().OpeningMoves(entry);
    MoveList first;
    std::fill(std::begin(first.move), std::end(first.move), kMoveListEnd);
    for (int i = 0; i < a && i < 64; ++i) {
        if (moves[static_cast<size_t>(i)] == kMoveListEnd) return false;
        first[static_cast<size_t>(i)] = moves[static_cast<size_t>(i)];
    }
    BoardCells cells;
    MovesToCells(nullptr, first, cells);
    uint64_t b, w, mb, mw;
    CellsToBitboards(cells, b, w);
    CellsToBitboards(mainPosition, mb, mw);
    for (int s = 0; s < 4; ++s)
        if (MapBitboard(s, b) == mb && MapBitboard(s, w) == mw) return true;
    return false;
}

void CDlgStdMove::FillList() {
    auto& list = Item<CListCtrl>(IDC_LIST);
    filling_ = true;
    list.DeleteAllItems();
    const int n = Openings().GetOpeningCount();
    int rows = 0;
    for (int e = 0; e < n; ++e) {
        if (!IsListed(e)) continue;
        list.InsertItem(rows, Openings().OpeningName(e));
        list.SetItemData(rows, e);
        ++rows;
    }
    filling_ = false;
    if (rows > 0) SelectRow(0);
    list.SetColumnWidth(0, list.GetClientRect().Width());
    countText_ = Number(rows);
    UpdateData(false);
}

void CDlgStdMove::SelectRow(int row) {
    auto& list = Item<CListCtrl>(IDC_LIST);
    if (row < 0 || row >= list.GetItemCount()) return;
    filling_ = true;
    for (int r = 0; r < list.GetItemCount(); ++r)
        if (r != row && list.IsItemSelected(r)) list.SetItemSelected(r, false);
    list.SetItemSelected(row, true);
    list.SetItemFocused(row);
    list.EnsureVisible(row);
    filling_ = false;
}

int CDlgStdMove::SelectedRow() const { return Item<CListCtrl>(IDC_LIST).GetNextSelected(); }

int CDlgStdMove::SelectedEntry() const {
    const int row = SelectedRow();
    return row < 0 ? -1 : static_cast<int>(Item<CListCtrl>(IDC_LIST).GetItemData(row));
}

MoveList CDlgStdMove::MappedMoves(int entry) const {
    MoveList moves = Openings().OpeningMoves(entry);
    for (int i = 0; i < 64 && moves[static_cast<size_t>(i)] != kMoveListEnd; ++i)
        moves[static_cast<size_t>(i)] = MapSquareByFirstMove(orientation_, moves[static_cast<size_t>(i)]);
    return moves;
}

void CDlgStdMove::ShowSelected() {
    UpdateData(true);
    const int entry = SelectedEntry();
    if (entry < 0) {
        EnableItem(IDC_UPDATE, false);
        EnableItem(IDC_MOVES, false);
        EnableItem(IDC_MINI_BOARD, false);
        moveText_.clear();
        UpdateData(false);
        MoveList none;
        std::fill(std::begin(none.move), std::end(none.move), kMoveListEnd);
        board_.DrawPosition(nullptr, none);
        return;
    }
    EnableItem(IDC_UPDATE, !sync);
    EnableItem(IDC_MOVES, !sync);
    EnableItem(IDC_MINI_BOARD, true);
    const MoveList moves = MappedMoves(entry);
    moveText_ = MoveText(moves);
    UpdateData(false);
    board_.DrawPosition(nullptr, moves);
}

void CDlgStdMove::EnableEditControls() {
    for (int id : {int(IDC_NEW), int(IDC_UPDATE), int(IDC_INITIALISE), int(IDC_ADD), int(IDC_OUTPUT), int(IDC_ORGANISE),
                   int(IDC_SORT), int(IDC_MOVES)})
        EnableItem(id, !sync);
}

void CDlgStdMove::OnSelChanged(NmHdr&) {
    if (!filling_) ShowSelected();
}

// The list's menu opens at the pointer for a right click, and below the list's
// corner for the context-menu key.
void CDlgStdMove::OnRightClick(NmHdr&) {
    const QPoint cursor = QCursor::pos();
    OpenMenu(cursor.x(), cursor.y());
}

void CDlgStdMove::OpenMenu(int x, int y) {
    menuX_ = x;
    menuY_ = y;
    menu_.TrackPopupMenu(x, y, this);
}

bool CDlgStdMove::OnKey(const KeyMessage& key) {
    CWnd* list = GetDlgItem(IDC_LIST);
    return list && TakeMenuKey(key, *list, [this](int x, int y) { OpenMenu(x, y); });
}

CDlgStdMove::~CDlgStdMove() {
    if (keyFilter_) RemoveKeyFilter(keyFilter_);
}

void CDlgStdMove::Error(std::u16string_view text) {
    CMyMessageBox box;
    box.Show(u"", this, MsgIcon::Warning, text, MB_OK);
}

void CDlgStdMove::Inform(std::u16string_view text) {
    CMyMessageBox box;
    box.Show(u"", this, MsgIcon::Information, text, MB_OK);
}

// ---- commands ----

void CDlgStdMove::OnNew() {
    // The prompt keeps the name typed last: a refused name comes back to be
    // corrected, and the next New starts from the last name.
    CInputDialog& input = nameInput_;
    input.title = u"定石の新規登録";
    input.prompt = u"新規登録する定石名称を入力して下さい";
    input.label = u"名称(&N)";
    input.maxChars = 63;
    for (;;) {
        if (input.DoModal() != IDOK) return;
        modified_ = 1;
        const int r = Openings().AppendOpening(input.value);
        if (r == -4) {
            Error(u"登録数が仕様を超えます。これ以上は登録できません。");
            return;
        }
        if (r == -1) {
            Error(u"同一名の既存登録があります。別の名前にして下さい。");
            continue;
        }
        FillList();
        auto& list = Item<CListCtrl>(IDC_LIST);
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (list.GetItemText(row, 0) == input.value) SelectRow(row);
        ShowSelected();
        GotoDlgCtrl(IDC_MOVES);
        return;
    }
}

void CDlgStdMove::OnUpdate() {
    const int entry = SelectedEntry();
    if (entry < 0) return;
    if (!UpdateData(true)) return;
    MoveList coloured;
    if (!ParseOpeningText(moveText_, coloured)) {
        Error(u"着手を入力し直してください");
        GotoDlgCtrl(IDC_MOVES);
        return;
    }
    MoveList normalised;
    std::fill(std::begin(normalised.move), std::end(normalised.move), kMoveListEnd);
    const int first = NormalizeOpeningMoves(coloured.data(), normalised.data());
    const int other = Openings().FindOpeningByMoves(normalised, entry);
    if (other >= 0) {
        Error(u"着手は「" + Openings().OpeningName(other) + u"」として登録されています。着手を入力し直してください。");
        GotoDlgCtrl(IDC_MOVES);
        return;
    }
    Openings().SetOpeningMoves(entry, normalised);
    orientation_ = first;
    for (int i = 0; i < 4; ++i)
        if (kFirstMoves[i] == first) combo_ = i;
    Item<CComboBox>(IDC_FIRST_MOVE).SetCurSel(combo_);
    ShowSelected();
    modified_ = 1;
}

void CDlgStdMove::OnEndLabelEdit(NmHdr& nm) {
    nm.result = 0;
    // A cancelled edit, or one that ends with no text, keeps the old name.
    if (!nm.text || !*nm.text) return;
    const int row = nm.item;
    auto& list = Item<CListCtrl>(IDC_LIST);
    if (row < 0 || row >= list.GetItemCount()) return;
    const std::u16string name(nm.text);
    if (Openings().OpeningNameExists(name) != 0) {
        Error(u"同一名の既存登録があります。別の名前にして下さい。");
        return;
    }
    Openings().SetOpeningName(static_cast<int>(list.GetItemData(row)), name);
    nm.result = 1;
    modified_ = 1;
}

void CDlgStdMove::OnInitialise() {
    CMyMessageBox box;
    if (box.Show(u"", nullptr, MsgIcon::Question, u"現在の全データが破棄されます。\n\n初期化を実行しますか？",
                 MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    const int n = Openings().GetOpeningCount();
    for (int e = n - 1; e >= 0; --e) Openings().DeleteOpening(e);
    FillList();
    ShowSelected();
    modified_ = 1;
}

void CDlgStdMove::OnDelete() {
    const int entry = SelectedEntry();
    const int row = SelectedRow();
    if (entry < 0) return;
    CMyMessageBox box;
    if (box.Show(u"", this, MsgIcon::Question, u"「" + Openings().OpeningName(entry) + u"」を削除します",
                 MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    Openings().DeleteOpening(entry);
    FillList();
    // The rows shown, not the table's entries: with the list restricted to the
    // board's position the deleted last row is followed by the row before it,
    // as it is in the whole list.
    const int rows = Item<CListCtrl>(IDC_LIST).GetItemCount();
    SelectRow(row < rows ? row : rows - 1);
    ShowSelected();
    GetDlgItem(IDC_LIST)->SetFocus();
    modified_ = 1;
}

void CDlgStdMove::OnUp() {
    const int e = SelectedEntry(), r = SelectedRow();
    if (e <= 0) return;
    Openings().SwapOpenings(e - 1, e);
    FillList();
    SelectRow(r - 1);
    ShowSelected();
    modified_ = 1;
}

void CDlgStdMove::OnDown() {
    const int e = SelectedEntry(), r = SelectedRow();
    if (e < 0 || e >= Openings().GetOpeningCount() - 1) return;
    Openings().SwapOpenings(e, e + 1);
    FillList();
    SelectRow(r + 1);
    ShowSelected();
    modified_ = 1;
}

void CDlgStdMove::OnToTop() {
    const int e = SelectedEntry(), r = SelectedRow();
    if (e <= 0) return;
    Openings().MoveOpening(e, 0);
    FillList();
    SelectRow(r);
    ShowSelected();
    modified_ = 1;
}

void CDlgStdMove::OnToBottom() {
    const int e = SelectedEntry(), r = SelectedRow();
    if (e < 0 || e >= Openings().GetOpeningCount() - 1) return;
    Openings().MoveOpening(e, Openings().GetOpeningCount() - 1);
    FillList();
    SelectRow(r);
    ShowSelected();
    modified_ = 1;
}

void CDlgStdMove::OnSort() {
    auto& list = Item<CListCtrl>(IDC_LIST);
    std::vector<int32_t> order;
    for (int r = 0; r < list.GetItemCount(); ++r) order.push_back(static_cast<int32_t>(list.GetItemData(r)));
    // Entries the list leaves out keep their place after the sorted ones.
    std::vector<bool> shown(static_cast<size_t>(Openings().GetOpeningCount()), false);
    for (int32_t e : order) shown[static_cast<size_t>(e)] = true;
    std::stable_sort(order.begin(), order.end(), [](int32_t a, int32_t b) {
        return MoveText(Openings().OpeningMoves(a)) < MoveText(Openings().OpeningMoves(b));
    });
    for (size_t e = 0; e < shown.size(); ++e)
        if (!shown[e]) order.push_back(static_cast<int32_t>(e));
    Openings().ReorderOpenings(order);
    FillList();
    ShowSelected();
    modified_ = 1;
}

void CDlgStdMove::OnOrganise() {
    CMyMessageBox box;
    if (box.Show(u"", this, MsgIcon::Information, u"同一棋譜の登録を削除します", MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    const int removed = Openings().RemoveDuplicateOpenings();
    FillList();
    ShowSelected();
    if (removed == 0) {
        Inform(u"同一棋譜の登録はありませんでした");
        return;
    }
    Inform(Number(removed) + u"件の登録を削除しました");
    modified_ = 1;
}

void CDlgStdMove::OnAdd() {
    CDlgFileMode mode(u"定石の追加", u"ファイル形式を選択して下さい", u"形式(&F)", {kFormats[0], kFormats[1]}, this);
    if (mode.DoModal() != IDOK || mode.choice < 0 || mode.choice > 1) return;
    const bool text = mode.choice == 1;
    CMyFileDialog file(true, text ? u"txt" : u"zkm", u"", OFN_HIDEREADONLY, text ? kTextFilter : kOpeningsFilter);
    file.title = std::u16string(u"定石の追加 - ") + kFormats[mode.choice];
    if (initialDir) file.initialDir = initialDir(kOpeningsFolder);
    if (file.DoModal() != IDOK) return;
    if (setInitialDir) setInitialDir(kOpeningsFolder, file.GetFolder());
    const std::u16string path = file.GetPathName();
    const int before = Openings().GetOpeningCount();
    int r = 0;
    if (text) {
        r = Openings().ImportOpeningsText(path.c_str()) == 1 ? 0 : -1;
    } else {
        r = Openings().LoadOpenings(path.c_str(), nullptr, 1);
        if (r == -2) {
            std::u16string password;
            if (AskEditPassword(0, password, this)) r = Openings().LoadOpenings(path.c_str(), password.c_str(), 1);
        }
    }
    if (r == 0) {
        Inform(Number(Openings().GetOpeningCount() - before) + u"件が追加登録されました");
        modified_ = 1;
    } else if (r == -3) {
        Inform(u"指定ファイルは編集禁止のため追加できません");
    } else {
        Inform(u"ファイルからの追加登録に失敗しました");
        if (Openings().GetOpeningCount() != before) modified_ = 1; // what was added stays
    }
    FillList();
    ShowSelected();
}

void CDlgStdMove::OnOutput() {
    CDlgFileMode mode(u"定石の出力", u"ファイル形式を選択して下さい", u"形式(&F)", {kFormats[0], kFormats[1]}, this);
    if (mode.DoModal() != IDOK || mode.choice < 0 || mode.choice > 1) return;
    const bool text = mode.choice == 1;
    std::u16string password;
    int editAllowed = 1;
    if (!text) {
        CDlgDataInfo info(this);
        info.nameAndVersion = Openings().NameAndVersion();
        info.author = Openings().Author();
        if (info.DoModal() != IDOK) return;
        if (info.nameAndVersion != Openings().NameAndVersion() || info.author != Openings().Author()) modified_ = 1;
        Openings().SetInformation(info.nameAndVersion.substr(0, 63), info.author.substr(0, 63), Openings().Time());
        editAllowed = info.editProhibited ? 0 : 1;
        if (!AskEditPassword(1, password, this)) return;
    }
    CMyFileDialog file(false, text ? u"txt" : u"zkm", text ? u"新しい定石.txt" : u"新しい定石.zkm", OFN_OVERWRITEPROMPT,
                       text ? kTextFilter : kOpeningsFilter);
    file.title = std::u16string(u"定石の出力 - ") + kFormats[mode.choice];
    if (initialDir) file.initialDir = initialDir(kOpeningsFolder);
    if (file.DoModal() != IDOK) return;
    if (setInitialDir) setInitialDir(kOpeningsFolder, file.GetFolder());
    const std::u16string path = file.GetPathName();
    // A file that could not be written is said so: passed over in silence, the
    // user would take the openings for saved and find the file missing or cut short.
    const int ok =
        text ? Openings().ExportOpeningsText(path.c_str())
             : Openings().SaveOpenings(path.c_str(), password.empty() ? nullptr : password.c_str(), editAllowed);
    if (ok != 1) Error(u"ファイル保存に失敗しました");
}

void CDlgStdMove::OnMiniBoard() {
    const int entry = SelectedEntry();
    if (entry < 0) return;
    const MoveList moves = MappedMoves(entry);
    auto* mini = new CDlgMiniBoard;
    const Rect r = GetWindowRect();
    if (!mini->Create(Openings().OpeningName(entry), r.left + 40, r.top + 40)) {
        delete mini;
        return;
    }
    BoardCells start;
    BitboardsToCells(kStartBlack, kStartWhite, start);
    miniBoards_.Adopt(*this, *mini);
    mini->SetGame(start, COLOR_BLACK, moves);
    mini->SetRecordMode(0);
    mini->ShowMove(100);
    mini->ShowWindow(true);
}

void CDlgStdMove::OnLoadMain() {
    const int entry = SelectedEntry();
    if (entry < 0 || !loadIntoMainBoard) return;
    uint8_t block[129];
    block[0] = COLOR_BLACK;
    BoardCells start;
    BitboardsToCells(kStartBlack, kStartWhite, start);
    std::copy(start.cell, start.cell + 64, block + 1);
    const MoveList moves = MappedMoves(entry);
    std::copy(moves.move, moves.move + 64, block + 65);
    loadIntoMainBoard(block);
}

void CDlgStdMove::OnSyncClicked() {
    UpdateData(true);
    EnableEditControls();
    FillList();
    if (sync) {
        const int first = mainMoveCount > 0 ? (mainMoves[0] & 0x7F) : 37;
        orientation_ = first;
        for (int i = 0; i < 4; ++i)
            if (kFirstMoves[i] == first) combo_ = i;
        Item<CComboBox>(IDC_FIRST_MOVE).SetCurSel(combo_);
    }
    ShowSelected();
}

void CDlgStdMove::OnFirstMoveChanged() {
    const int i = Item<CComboBox>(IDC_FIRST_MOVE).GetCurSel();
    if (i < 0 || i > 3) return;
    combo_ = i;
    orientation_ = kFirstMoves[i];
    ShowSelected();
}

// ---- closing ----

void CDlgStdMove::OnOK() {
    if (modified_) {
        CMyMessageBox box;
        if (box.Show(u"", this, MsgIcon::Question, u"設定内容は変更されています。更新して終了しますか？",
                     MB_YESNO | MB_DEFBUTTON2) != IDYES)
            return;
        Openings().SetInformation(Openings().NameAndVersion(), Openings().Author(),
                                  static_cast<int32_t>(std::time(nullptr)));
        if (Openings().SaveOpenings(standardPath.c_str(), nullptr, 1) != 1) {
            // The table keeps the changes and the dialog stays open: nothing is lost.
            Error(u"ファイル保存に失敗しました");
            return;
        }
        modified_ = 0;
    }
    opened_ = {};
    EndDialog(IDOK);
}

void CDlgStdMove::OnCancel() {
    if (modified_) {
        CMyMessageBox box;
        if (box.Show(u"", this, MsgIcon::Question, u"設定内容は変更されています。元に戻して終了しますか？",
                     MB_YESNO | MB_DEFBUTTON2) != IDYES)
            return;
        // Without a file to read back (none saved yet, or one that cannot be read)
        // the changes are undone all the same: the table goes back to what it held
        // when the dialog opened.
        if (Openings().LoadOpenings(standardPath.c_str(), nullptr, 0) < 0) Openings().PutContents(opened_);
        modified_ = 0;
    }
    opened_ = {};
    EndDialog(IDCANCEL);
}

} // namespace databaseui
