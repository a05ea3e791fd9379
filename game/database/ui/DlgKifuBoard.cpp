/*
 * Runs a modal dialog in which a game or a position is typed into an 8 by 8 grid of edit cells.
 * The template supplies the controls, FillCells turns the caller's members into cell text, and
 * Layout places everything again on each size change. While the user types, cell changes and a key
 * filter move the focus. OnOK turns the text back into start discs and a move order, replays the
 * moves on a board and writes the results to the public members only if every check passes. Two
 * flags, initialised_ and refilling_, keep early messages and the dialog's own text changes from
 * being handled as user input.
 */
#include "game/database/ui/DlgKifuBoard.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WindowMessages.h"
#include "shared/engine/ReversiBoard.h"

using namespace ui;

namespace {

using KifuDlg = CDlgKifuBoard;

// The grid in layout units: the client width is 257 of them.
constexpr double kUnitsWide = 257;
constexpr double kGridUnitsHigh = 270; // the last row ends at 262, then a margin
constexpr int kColumnPitch = 28;
constexpr int kRowPitch = 30;
constexpr int kFirstRowTop = 30;
constexpr int kCellHeight = 22;
// Both modes centre a column on the same point: 20 + 24 / 2 and 24 + 16 / 2 are both 32, so
// switching the mode changes the cell width but not the column centres.
constexpr int kRecordLeft = 20, kRecordCellWidth = 24;
constexpr int kPositionLeft = 24, kPositionCellWidth = 16;
constexpr int kLabelOffset = 10;

// Where the controls below the grid start in the template (dialog units).
constexpr int kTemplateWidth = 170;
// Layout separates the controls by this value: a template entry with y of 132 or more belongs to
// the band below the grid. The lowest cell ends at 14 + 14 * 7 + 12 = 124, so a control added to
// the band must start at 132 or lower down.
constexpr int kBandTop = 132;
constexpr int kTemplateHeight = 187;

constexpr char16_t kColumnNames[8][2] = {u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H"};
constexpr char16_t kRowNames[8][2] = {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"};

constexpr char16_t kNeedDisc[] = u"*またはOを入力するか消去して下さい";
constexpr char16_t kNeedDiscOrNumber[] = u"初期石(*/O)または着手順（数字）を入力するか消去して下さい";
constexpr char16_t kBadValue[] = u"入力値に問題があります。再入力して下さい。";

// Marks a move number nobody entered. It must stay outside the squares 0 to 63.
constexpr uint8_t kMissing = 254;

// The template: the cells and labels (placed again on every size change), then the
// controls below the grid.
DialogTemplate MakeTemplate() {
    std::vector<ControlDef> controls;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            controls.push_back(
                {Ctl::Edit, KifuDlg::CellId(row * 8 + col), u"", 12 + 14 * col, 14 + 14 * row, 12, 12, kCenter});
    for (int col = 0; col < 8; ++col)
        controls.push_back(
            {Ctl::Static, KifuDlg::IDC_FIRST_LABEL + col, kColumnNames[col], 15 + 14 * col, 4, 6, 8, kCenter});
    for (int row = 0; row < 8; ++row)
        controls.push_back({Ctl::Static, KifuDlg::IDC_FIRST_LABEL + 8 + row, kRowNames[row], 3, 16 + 14 * row, 7, 8});
    // clang-format off
    const ControlDef band[] = {
        {Ctl::Static, KifuDlg::IDC_SIDE_LABEL, u"手番", 7, 134, 20, 9},
        {Ctl::Radio, KifuDlg::IDC_SIDE_BLACK, u"先手[*](&B)", 30, 133, 52, 10, kGroupStart},
        {Ctl::Radio, KifuDlg::IDC_SIDE_WHITE, u"後手[O](&W)", 84, 133, 52, 10},
        {Ctl::Check, KifuDlg::IDC_AUTO_ADVANCE, u"カーソルの自動移動(&A)", 7, 149, 100, 10},
        {Ctl::Button, KifuDlg::IDC_CLEAR_ALL, u"全消去(&C)", 113, 147, 50, 14},
        {Ctl::DefButton, IDOK, u"OK", 56, 166, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 113, 166, 50, 14},
    };
    // clang-format on
    controls.insert(controls.end(), std::begin(band), std::end(band));
    return DialogTemplate(352, u"", kTemplateWidth, kTemplateHeight, 9, std::move(controls));
}

// Layout reads this list again to place the band, so a control added there needs no layout code of
// its own unless it is to follow the right edge.
const DialogTemplate kKifuBoardTemplate = MakeTemplate();

// The buttons that keep their distance to the right edge.
bool RightAnchored(int id) { return id == KifuDlg::IDC_CLEAR_ALL || id == IDOK || id == IDCANCEL; }

// A small o counts as white here and in OnOK, though FillCells writes the capital.
bool IsDiscChar(char16_t c) { return c == u'*' || c == u'O' || c == u'o'; }

// A decimal number at the start of text as "%d" reads it: blanks, a sign, digits;
// what follows is ignored. False when no digit starts it.
bool LeadingNumber(const std::u16string& text, long long& value) {
    // "12a" gives 12 and " -3" gives -3, while "-" or "*5" gives false and leaves value untouched.
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
    long long n = 0;
    // The cap keeps a long run of digits from overflowing; a capped number is still far above
    // kMaxMoves, so OnOK refuses it.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        n = std::min(n * 10 + (text[i] - u'0'), 1000000LL);
    value = negative ? -n : n;
    return true;
}

std::u16string Number(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

} // namespace

CDlgKifuBoard::CDlgKifuBoard(CWnd* parent) : CDialog(&kKifuBoardTemplate, parent) {
    // Zero is a real square (A1), so a zeroed list would read as moves on A1; filled with end
    // marks it is empty.
    std::fill(std::begin(moves.move), std::end(moves.move), kMoveListEnd);
    SetResizable(true);
}

// The key filter's lambda holds this object's pointer, so it must not outlive the object.
CDlgKifuBoard::~CDlgKifuBoard() { RemoveKeys(); }

const MessageMap* CDlgKifuBoard::GetMessageMap() const {
    static const MessageMap map =
        MapOf<KifuDlg>(CDialog::GetMessageMap())
            .CommandRange(IDC_FIRST_CELL, IDC_LAST_CELL, EN_CHANGE, [](KifuDlg* d, int id) { d->OnCellChanged(id); })
            .Clicked(IDC_CLEAR_ALL, &KifuDlg::OnClearAll)
            .Clicked(IDC_AUTO_ADVANCE, &KifuDlg::OnAutoAdvance)
            .Message(WM_SIZE, &KifuDlg::OnSize);
    return &map;
}

intptr_t CDlgKifuBoard::DoModal() {
    // Reset for each run, so that messages arriving before OnInitDialog has finished are ignored
    // even when the same object is shown a second time.
    initialised_ = false;
    const intptr_t result = CDialog::DoModal();
    RemoveKeys();
    initialised_ = false;
    return result;
}

void CDlgKifuBoard::RemoveKeys() {
    if (keyFilter_) RemoveKeyFilter(keyFilter_);
    // Zero means no filter is registered, which lets DoModal and the destructor both call this.
    keyFilter_ = 0;
}

void CDlgKifuBoard::DoDataExchange(CDataExchange* pDX) {
    DDX_Radio(pDX, IDC_SIDE_BLACK, sideToMove);
    DDX_Check(pDX, IDC_AUTO_ADVANCE, autoAdvance);
}

BOOL CDlgKifuBoard::OnInitDialog() {
    SetDarkTitleBar(this);
    // Any value but 1 becomes 0, so one of the two radio buttons is always chosen and sideToMove +
    // 1 in OnOK is a valid colour.
    sideToMove = sideToMove == 1 ? 1 : 0;
    CDialog::OnInitDialog();
    FillCells();
    SetWindowText(caption);
    // The letters sit just above their columns, the digits level with their rows.
    for (int i = 0; i < 16; ++i)
        if (auto* label = qobject_cast<QLabel*>(GetDlgItem(IDC_FIRST_LABEL + i)->Widget()))
            label->setAlignment(i < 8 ? Qt::AlignHCenter | Qt::AlignBottom : Qt::AlignLeft | Qt::AlignVCenter);
    // The width holds the grid and its margins; the height follows from it.
    QWidget* w = Widget();
    const int width = DluX(kTemplateWidth);
    // The same formula as in Layout, so the first size already has the height the grid and band
    // need: a width of 514 pixels gives a grid part of 540.
    const int height =
        static_cast<int>(std::lround(kGridUnitsHigh * width / kUnitsWide)) + DluY(kTemplateHeight - kBandTop);
    w->setMinimumSize(width, height);
    w->resize(width, height);
    // Set only after the resize above, whose WM_SIZE is therefore ignored; the explicit Layout
    // call does the first placing.
    initialised_ = true;
    Layout();
    keyFilter_ = AddKeyFilter([this](const KeyMessage& k) { return PreTranslateKey(k); });
    GetDlgItem(CellId(0))->SetFocus();
    // FALSE by the Windows convention: the focus was set here and is to stay on the first cell.
    return FALSE;
}

void CDlgKifuBoard::SetCellText(int id, std::u16string_view text) {
    // The flag makes OnCellChanged ignore the change caused here. The former value is restored
    // rather than false, so a call made during another refill does not end that one's protection.
    const bool was = refilling_;
    refilling_ = true;
    SetDlgItemText(id, text);
    refilling_ = was;
}

void CDlgKifuBoard::FillCells() {
    std::array<std::u16string, 64> texts;
    // Cell values replace the other source entirely: startBoard and moves are not read in this
    // mode.
    if (cellValuesMode == 1) {
        for (size_t s = 0; s < 64; ++s) {
            const int32_t v = cellValues[s];
            texts[s] = v == kBlackDisc ? u"*" : v == kWhiteDisc ? u"O" : v == 0 ? u"" : Number(v);
        }
    } else {
        for (size_t s = 0; s < 64; ++s)
            texts[s] = startBoard[s] == COLOR_BLACK ? u"*" : startBoard[s] == COLOR_WHITE ? u"O" : u"";
        if (!positionMode) {
            // The end mark is tested before bit 7 is masked off, since 255 would otherwise become
            // 127. Move k gets the number k + 1, so a list starting with 37 shows "1" on F5. A
            // number replaces a disc on the same square.
            for (size_t k = 0; k < 64 && moves[k] != kMoveListEnd; ++k) {
                const int square = moves[k] & 0x7F;
                if (square < 64) texts[static_cast<size_t>(square)] = Number(static_cast<int>(k) + 1);
            }
        }
    }
    for (int s = 0; s < 64; ++s) SetCellText(CellId(s), texts[static_cast<size_t>(s)]);
}

LRESULT CDlgKifuBoard::OnSize(WPARAM, LPARAM) {
    if (initialised_) Layout();
    return 0;
}

void CDlgKifuBoard::Layout() {
    const Rect client = GetClientRect();
    const int width = client.right - client.left, height = client.bottom - client.top;
    const int band = DluY(kTemplateHeight - kBandTop);
    // The grid scales with the width alone. The controls below it follow the
    // grid down, and the dialog is kept tall enough to show them: a wider dialog
    // grows taller as well.
    scale_ = std::max(0.1, width / kUnitsWide);
    const double s = scale_;
    const int needed = static_cast<int>(std::lround(kGridUnitsHigh * s)) + band;
    // Raising the minimum can enlarge the window and bring another WM_SIZE. That is harmless,
    // because the positions below depend on the width alone. The second condition also lowers the
    // minimum again when the dialog gets narrower.
    if (height < needed || Widget()->minimumHeight() != needed) Widget()->setMinimumHeight(needed);
    // Each position is rounded from its own unit value, not added up from rounded pitches, so
    // rounding errors do not grow across the grid.
    auto px = [s](double units) { return static_cast<int>(std::lround(units * s)); };
    const int left = positionMode ? kPositionLeft : kRecordLeft;
    const int cellWidth = positionMode ? kPositionCellWidth : kRecordCellWidth;
    for (int row = 0; row < 8; ++row) {
        const int y = px(kFirstRowTop + kRowPitch * row);
        for (int col = 0; col < 8; ++col)
            GetDlgItem(CellId(row * 8 + col))
                ->MoveWindow(px(left + kColumnPitch * col), y, px(cellWidth), px(kCellHeight));
        GetDlgItem(IDC_FIRST_LABEL + 8 + row)->MoveWindow(px(kLabelOffset), y, px(kLabelOffset), px(kCellHeight));
    }
    for (int col = 0; col < 8; ++col)
        GetDlgItem(IDC_FIRST_LABEL + col)
            ->MoveWindow(px(left + kColumnPitch * col), px(kLabelOffset), px(cellWidth),
                         px(kFirstRowTop - kLabelOffset));
    const int top = px(kGridUnitsHigh);
    for (const ControlDef& def : kKifuBoardTemplate.controls) {
        if (def.y < kBandTop) continue;
        CWnd* c = GetDlgItem(def.id);
        // A right-anchored control keeps its distance to the right edge: OK, at x 56 of 170,
        // always starts 114 dialog units before it.
        const int x = RightAnchored(def.id) ? width - DluX(kTemplateWidth - def.x) : DluX(def.x);
        c->MoveWindow(x, top + DluY(def.y - kBandTop), DluX(def.w), DluY(def.h));
    }
}

void CDlgKifuBoard::OnCellChanged(int id) {
    if (refilling_ || !initialised_) return;
    const std::u16string text = GetDlgItemText(id);
    if (text.empty()) return;
    const auto advance = [&] {
        // The last cell must not advance, because the next id belongs to a label.
        if (autoAdvance && id != IDC_LAST_CELL) GetDlgItem(id + 1)->SetFocus();
    };
    const bool singleDisc = text.size() == 1 && IsDiscChar(text[0]);
    // A leading space empties the square and moves on, which lets the user skip squares with the
    // space bar.
    if (text[0] == u' ') {
        SetCellText(id, u"");
        advance();
    } else if (positionMode) {
        // Text that starts with a disc but goes on, such as "*5", is left in place here; OnOK
        // refuses it.
        if (singleDisc)
            advance();
        else if (!IsDiscChar(text[0]))
            SetCellText(id, u"");
    } else if (singleDisc || text.size() >= 2) {
        // A single digit waits, as it may be the start of a number like 12. Typing a space after
        // it makes two characters and advances; LeadingNumber ignores that trailing space.
        advance();
    }
}

void CDlgKifuBoard::OnClearAll() {
    for (int id = IDC_FIRST_CELL; id <= IDC_LAST_CELL; ++id) SetCellText(id, u"");
    GetDlgItem(CellId(0))->SetFocus();
}

// OnCellChanged reads the member, not the check box, so the new state is fetched at once.
void CDlgKifuBoard::OnAutoAdvance() { UpdateData(true); }

int CDlgKifuBoard::CellOf(HWND hwnd) const {
    // Zero means "not a cell", which no cell id can be. A null handle is turned away first so that
    // it cannot match a cell without a window.
    if (!hwnd) return 0;
    for (int id = IDC_FIRST_CELL; id <= IDC_LAST_CELL; ++id)
        if (GetDlgItem(id)->GetSafeHwnd() == hwnd) return id;
    return 0;
}

bool CDlgKifuBoard::PreTranslateKey(const KeyMessage& key) {
    if (!initialised_ || HasEnded()) return false;
    const int id = CellOf(key.hwnd);
    if (!id) return false;
    if (key.msg == WM_KEYUP) return true;
    // Alt with a letter stays the dialog's mnemonic.
    if (key.alt) return false;
    const auto focus = [this](int target) { GetDlgItem(target)->SetFocus(); };
    // Tab follows the cell ids and stops at A1 and H8. It is consumed even there, so it does not
    // leave the grid.
    if (key.vk == VK_TAB) {
        if (key.shift) {
            if (id > IDC_FIRST_CELL) focus(id - 1);
        } else if (id < IDC_LAST_CELL) {
            focus(id + 1);
        }
        return true;
    }
    // Arrows move between cells only in position mode; in record mode they are not consumed. Id
    // 3012 is square 11, row 1, column 3: Left goes to 3011 and Up to 3004. The edge tests stop
    // Left in column A from wrapping to the row above.
    if (positionMode) {
        const int square = id - IDC_FIRST_CELL, row = square / 8, col = square % 8;
        switch (key.vk) {
        case VK_LEFT:
            if (col > 0) focus(id - 1);
            return true;
        case VK_RIGHT:
            if (col < 7) focus(id + 1);
            return true;
        case VK_UP:
            if (row > 0) focus(id - 8);
            return true;
        case VK_DOWN:
            if (row < 7) focus(id + 8);
            return true;
        default: break;
        }
    }
    // Every other key is the cell's alone: Enter and Esc neither end nor cancel
    // the dialog while a cell has the focus.
    return key.vk == VK_RETURN || key.vk == VK_ESCAPE;
}

void CDlgKifuBoard::Refuse(std::u16string_view text, int focusId) {
    CMyMessageBox box;
    box.Show(u"", this, MsgIcon::Warning, text, MB_OK);
    // Focus is set after the box has closed, on the cell to be corrected. Callers return right
    // afterwards, so the dialog stays open.
    GetDlgItem(focusId)->SetFocus();
}

void CDlgKifuBoard::OnOK() {
    // This already updates sideToMove and autoAdvance, even if the entry is refused later. The
    // board and moves are collected in locals until all checks have passed.
    if (!UpdateData(true)) return;
    std::array<std::u16string, 64> texts;
    for (int s = 0; s < 64; ++s) texts[static_cast<size_t>(s)] = GetDlgItemText(CellId(s));

    // The start discs.
    BoardCells start{};
    for (int s = 0; s < 64; ++s) {
        const std::u16string& t = texts[static_cast<size_t>(s)];
        // Longer texts are left for the number loop below, and so is a single digit in record
        // mode.
        if (t.size() != 1) continue;
        if (t[0] == u'*') {
            start[static_cast<size_t>(s)] = COLOR_BLACK;
        } else if (t[0] == u'O' || t[0] == u'o') {
            start[static_cast<size_t>(s)] = COLOR_WHITE;
        } else if (positionMode) {
            Refuse(kNeedDisc, CellId(s));
            return;
        }
    }

    // The move numbers: square n of the order is the cell numbered n. The order has
    // room for one position more than any entry can number, so a count above 60
    // (repeated numbers) is refused below without writing past it.
    std::array<uint8_t, kMaxMoves + 1> order;
    order.fill(kMissing);
    // Counts the numbered cells, not the highest number, which exposes both gaps and repeats.
    // Cells 1, 2, 4 give a count of 3 with no 3 entered; cells 1, 2, 2 also give 3, the later cell
    // overwriting the earlier one. Either way the replay reports 3 as missing.
    int count = 0;
    for (int s = 0; s < 64; ++s) {
        const std::u16string& t = texts[static_cast<size_t>(s)];
        if (start[static_cast<size_t>(s)] != 0 || t.empty()) continue;
        long long n = 0;
        if (!LeadingNumber(t, n)) {
            Refuse(kNeedDiscOrNumber, CellId(s));
            return;
        }
        if (n > kMaxMoves || n < 0) {
            Refuse(kBadValue, CellId(s));
            return;
        }
        // A typed 0 is treated like an empty cell.
        if (n == 0) continue;
        order[static_cast<size_t>(n - 1)] = static_cast<uint8_t>(s);
        ++count;
    }

    // The replay from the entered start.
    CReversiBoard board;
    board.SetCells(start);
    int colour = sideToMove + 1;
    for (int k = 1; k <= count; ++k) {
        // The count can reach 64, so the index is checked before the order is read.
        const uint8_t square = k <= kMaxMoves ? order[static_cast<size_t>(k - 1)] : kMissing;
        if (square == kMissing) {
            Refuse(u"「" + Number(k) + u"」が入力されていません", CellId(0));
            return;
        }
        // A colour of 0 means nobody is to move, so any further number is refused.
        if (colour == 0 || !board.IsLegalMove(square, colour)) {
            Refuse(u"「" + Number(k) + u"」へは着手できません", CellId(square));
            return;
        }
        board.PlayMove(square, static_cast<uint8_t>(colour));
        // The next colour is asked of the board instead of being flipped here, so the turn order
        // is the board's decision.
        colour = board.GetSideToMove();
    }

    startBoard = start;
    std::fill(std::begin(moves.move), std::end(moves.move), kMoveListEnd);
    // The replay has passed, so count is at most kMaxMoves and the end marks filled in above still
    // close the list.
    std::copy_n(order.begin(), count, moves.move);
    moveCount = count;
    EndDialog(IDOK);
}
