/*
 * Edits evaluation profile 0 in place through three panes: pattern weights with a clickable board,
 * feature function weights, and pruning errors by move and precision. Choosing an entry refills
 * the fields that depend on it; the store buttons write straight into the profile's tables and set
 * modified_. In the pattern pane index_ is a position in the chosen order, and RealIndex turns it
 * into the index the weight table uses. Fields the dialog writes itself are covered by filling_,
 * so the edit handlers do not take them for typing. Closing only asks and passes on OK or Cancel;
 * it neither saves nor restores the tables.
 */
#include "game/learning/ui/DlgSetupPara.h"

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "game/document/ui/DlgDataInfo.h"
#include "game/learning/EvalTableEdit.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/DecimalExchange.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"

using namespace ui;

namespace learning_ui {

namespace {

using SetupParaDlg = CDlgSetupPara;

// clang-format off
const DialogTemplate kSetupParaTemplate{
    265, u"評価データ", 403, 284, 9,
    {
        {Ctl::Group, -1, u"パターン値(&P)", 7, 4, 236, 272},
        {Ctl::DropList, SetupParaDlg::IDC_PATTERN, u"", 14, 16, 100, 200},
        {Ctl::Static, -1, u"領域(&R)", 120, 18, 40, 9},
        {Ctl::DropList, SetupParaDlg::IDC_PATTERN_RANGE, u"", 162, 16, 74, 200},
        {Ctl::Static, -1, u"インデックス(&X)", 14, 36, 76, 9},
        {Ctl::Edit, SetupParaDlg::IDC_INDEX, u"", 92, 34, 46, 12},
        {Ctl::Spin, SetupParaDlg::IDC_INDEX_SPIN, u"", 138, 34, 10, 12},
        {Ctl::Radio, SetupParaDlg::IDC_INDEX_ORDER, u"構成順(&N)", 92, 50, 60, 10, kGroupStart},
        {Ctl::Radio, SetupParaDlg::IDC_VALUE_ORDER, u"値順(&D)", 156, 50, 54, 10},
        {Ctl::Static, -1, u"検索(&S)", 14, 66, 76, 9},
        {Ctl::Edit, SetupParaDlg::IDC_SEARCH_VALUE, u"", 92, 64, 46, 12},
        {Ctl::Button, SetupParaDlg::IDC_SEARCH, u"実行(&1)", 152, 63, 50, 14},
        {Ctl::Static, -1, u"重み係数(&W)", 14, 242, 76, 9},
        {Ctl::Edit, SetupParaDlg::IDC_PATTERN_WEIGHT, u"", 92, 240, 46, 12},
        {Ctl::Button, SetupParaDlg::IDC_PATTERN_STORE, u"更新(&2)", 152, 239, 50, 14},
        {Ctl::Static, -1, u"表示(&V)", 14, 260, 76, 9},
        {Ctl::DropList, SetupParaDlg::IDC_PLACEMENT, u"", 92, 258, 70, 200},
        // The board's window is put where its grid belongs to the client width;
        // this is about where that lies.
        {Ctl::Custom, SetupParaDlg::IDC_BOARD, u"", 13, 82, 190, 155},

        {Ctl::Group, -1, u"関数値(&F)", 250, 4, 146, 84},
        {Ctl::DropList, SetupParaDlg::IDC_FUNCTION, u"", 257, 16, 132, 200},
        {Ctl::Static, -1, u"領域(&Z)", 257, 34, 40, 9},
        {Ctl::DropList, SetupParaDlg::IDC_FUNCTION_RANGE, u"", 300, 32, 89, 200},
        {Ctl::Static, -1, u"重み係数(&T)", 257, 52, 56, 9},
        {Ctl::Edit, SetupParaDlg::IDC_FUNCTION_WEIGHT, u"", 316, 50, 34, 12},
        {Ctl::Button, SetupParaDlg::IDC_FUNCTION_STORE, u"更新(&3)", 354, 49, 35, 14},

        {Ctl::Group, -1, u"予測誤差値(&C)", 250, 92, 146, 124},
        {Ctl::DropList, SetupParaDlg::IDC_MPC_ENTRY, u"", 257, 104, 132, 200},
        {Ctl::Static, -1, u"局面(&G)", 257, 122, 40, 9},
        {Ctl::Edit, SetupParaDlg::IDC_MOVE, u"", 316, 120, 34, 12},
        {Ctl::Spin, SetupParaDlg::IDC_MOVE_SPIN, u"", 350, 120, 10, 12, kNone, SetupParaDlg::IDC_MOVE},
        {Ctl::Static, -1, u"精度(&A)", 257, 138, 40, 9},
        {Ctl::Edit, SetupParaDlg::IDC_PRECISION, u"", 316, 136, 34, 12},
        {Ctl::Spin, SetupParaDlg::IDC_PRECISION_SPIN, u"", 350, 136, 10, 12, kNone, SetupParaDlg::IDC_PRECISION},
        {Ctl::Static, -1, u"%", 364, 138, 12, 9},
        {Ctl::Static, SetupParaDlg::IDC_PRUNING, u"(枝狩り無し)", 257, 154, 132, 9},
        {Ctl::Static, -1, u"誤差石数(&E)", 257, 172, 56, 9},
        {Ctl::Edit, SetupParaDlg::IDC_ERROR, u"", 316, 170, 34, 12},
        {Ctl::Button, SetupParaDlg::IDC_MPC_STORE, u"更新(&4)", 354, 169, 35, 14},

        {Ctl::Button, SetupParaDlg::IDC_INITIALISE, u"初期化(&I)", 250, 222, 70, 14},
        {Ctl::Button, SetupParaDlg::IDC_EXPORT, u"出力(&O)", 326, 222, 70, 14},
        {Ctl::DefButton, IDOK, u"OK", 286, 262, 52, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 342, 262, 54, 14},
    }};
// clang-format on

std::u16string ParaWide(const QString& s) { return s.toStdU16String(); }

// Stages count from 0 in the profile and from 1 on screen: first 0 and last 9 read 局面1-10.
std::u16string RangeText(int first, int last) { return ParaWide(QString("局面%1-%2").arg(first + 1).arg(last + 1)); }

// The field may be full with no ending zero, so the scan stops at size too.
std::u16string ParaFieldText(const char16_t* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::u16string(field, n);
}

// The panes work on the live profile and not on a copy: what a store button writes is in the table
// at once.
EvalProfile& Profile() { return g_EvalProfiles[0]; }

} // namespace

// ---- the small board

void CPatternBoardWnd::SetSquares(const std::uint8_t* mask, const std::uint8_t* states) {
    // Both arrays must hold 64 entries, one per square. They are copied, so the dialog may go on
    // changing its own without altering what is painted until the next call.
    std::memcpy(mask_, mask, 64);
    std::memcpy(states_, states, 64);
    Invalidate();
}

const MessageMap* CPatternBoardWnd::GetMessageMap() const {
    static const MessageMap map = MapOf<CPatternBoardWnd>(CCustomWnd::GetMessageMap())
                                      .Message(WM_PAINT, &CPatternBoardWnd::OnPaint)
                                      .Message(WM_LBUTTONDOWN, &CPatternBoardWnd::OnLButtonDown)
                                      // The board takes no double clicks: a quick second
                                      // click steps the square once more.
                                      .Message(WM_LBUTTONDBLCLK, &CPatternBoardWnd::OnLButtonDown);
    return &map;
}

void CPatternBoardWnd::Place(int left, int top, int cell, int textHeight) {
    // Layout takes a cell_ above 0 as the sign that the board has been placed, so even a very
    // narrow window keeps at least 1 here.
    cell_ = std::max(1, cell);
    textHeight_ = std::max(1, textHeight);
    const QRect r = SmallBoardGrid::WindowRect(left, top, cell_);
    MoveWindow(r.left(), r.top(), r.width(), r.height());
    Invalidate();
}

// Eight cells and a strip of one cell for the letters and digits.
SmallBoardGrid CPatternBoardWnd::Layout() const {
    if (cell_ > 0) return SmallBoardGrid::InWindow(cell_, textHeight_);
    const Rect r = GetClientRect();
    // Until Place has run, the grid is derived from the client area: 200 by 180 pixels give cells
    // of 20 and letters 13 high.
    const int cell = std::max(1, std::min(r.Width(), r.Height()) / 9);
    return SmallBoardGrid::InWindow(cell, std::max(1, cell * 2 / 3));
}

int CPatternBoardWnd::SquareAt(int x, int y) const { return Layout().SquareAt(x, y); }

Point CPatternBoardWnd::SquareCentre(int square) const {
    const QPoint c = Layout().SquareCentre(square);
    return {c.x(), c.y()};
}

LRESULT CPatternBoardWnd::OnPaint(WPARAM, LPARAM lp) {
    // The paint message carries its drawing buffer in lp; everything is drawn into that image.
    QImage& buffer = *reinterpret_cast<PaintContext*>(lp)->buffer;
    // Around the grid shows what lies behind the window: the group it stands in.
    const QPalette colours = Widget() ? Widget()->palette() : QPalette();
    PaintBackdrop(Widget(), buffer);
    const SmallBoardGrid g = Layout();
    QPainter p(&buffer);
    g.DrawLinesAndLabels(p, colours.color(QPalette::WindowText));
    for (int sq = 0; sq < 64; ++sq) {
        const QRect box = g.SquareBox(sq);
        // A square outside the pattern is painted grey and its state is not looked at.
        if (!mask_[sq]) {
            p.fillRect(box, QColor(128, 128, 128));
            continue;
        }
        p.fillRect(box, QColor(0, 128, 64));
        // The states are 0 for empty, 1 for a black disc and anything else for a white one.
        if (states_[sq] == 0) continue;
        const QColor disc = states_[sq] == 1 ? Qt::black : Qt::white;
        p.setPen(disc);
        p.setBrush(disc);
        // The disc fills the square's box: its outline takes the box's last
        // column and row too, so the box is given one pixel smaller.
        p.drawEllipse(box.adjusted(0, 0, -1, -1));
    }
    return 0;
}

LRESULT CPatternBoardWnd::OnLButtonDown(WPARAM, LPARAM lp) {
    const int square = SquareAt(LoWord(lp), HiWord(lp));
    // The board does not change its own squares on a click. The dialog steps the state, works out
    // the new index and hands the squares back through SetSquares.
    if (square >= 0 && onClick) onClick(square);
    return 0;
}

// ---- the dialog

CDlgSetupPara::CDlgSetupPara(CWnd* parent) : CDialog(&kSetupParaTemplate, parent) {
    SetResizable(true);
    board_.onClick = [this](int square) { OnBoardClick(square); };
}

const MessageMap* CDlgSetupPara::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgSetupPara>(CDialog::GetMessageMap())
                                      .SelChange(IDC_PATTERN, &CDlgSetupPara::OnSelectPattern)
                                      .SelChange(IDC_PATTERN_RANGE, &CDlgSetupPara::OnChangeRange)
                                      .SelChange(IDC_PLACEMENT, &CDlgSetupPara::RefreshPattern)
                                      .Changed(IDC_INDEX, &CDlgSetupPara::OnIndexEdited)
                                      .Notify(IDC_INDEX_SPIN, UDN_DELTAPOS, &CDlgSetupPara::OnIndexStep)
                                      .Clicked(IDC_INDEX_ORDER, &CDlgSetupPara::OnIndexOrder)
                                      .Clicked(IDC_VALUE_ORDER, &CDlgSetupPara::OnValueOrder)
                                      .Clicked(IDC_SEARCH, &CDlgSetupPara::OnSearch)
                                      .Clicked(IDC_PATTERN_STORE, &CDlgSetupPara::OnStorePattern)
                                      .SelChange(IDC_FUNCTION, &CDlgSetupPara::OnSelectFunction)
                                      .SelChange(IDC_FUNCTION_RANGE, &CDlgSetupPara::OnFunctionRange)
                                      .Clicked(IDC_FUNCTION_STORE, &CDlgSetupPara::OnStoreFunction)
                                      .SelChange(IDC_MPC_ENTRY, &CDlgSetupPara::RefreshMpc)
                                      .Changed(IDC_MOVE, &CDlgSetupPara::OnMpcChanged)
                                      .Changed(IDC_PRECISION, &CDlgSetupPara::OnMpcChanged)
                                      .Clicked(IDC_MPC_STORE, &CDlgSetupPara::OnStoreMpc)
                                      .Clicked(IDC_INITIALISE, &CDlgSetupPara::OnInitialise)
                                      .Clicked(IDC_EXPORT, &CDlgSetupPara::OnExport)
                                      .Message(WM_SIZE, &CDlgSetupPara::OnSize);
    return &map;
}

BOOL CDlgSetupPara::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDarkTitleBar(this);
    AttachCustom(IDC_BOARD, board_);
    // The layout is captured while the controls stand where the template put them; only then is
    // the board moved to its own place.
    layout_.Capture(Widget());
    PlaceBoard(GetClientRect().Width());
    // While this is 0 the edit handlers return at once and CheckFields reads nothing, so
    // half-filled panes bring no range messages.
    ready_ = 0;
    FillMpc();
    FillPatterns();
    FillFunctions();
    ready_ = 1;
    modified_ = 0;
    return TRUE;
}

// The controls keep their places in proportion to the client width, as the small
// board does; the dialog is kept at least as tall as that puts them, so that none
// is pushed off its bottom by a window made only wider.
LRESULT CDlgSetupPara::OnSize(WPARAM, LPARAM lp) {
    const int width = int(lp & 0xFFFF);
    layout_.ApplyWidth(width);
    scale_ = layout_.ScaleX(width);
    PlaceBoard(width);
    // A size message that comes before the layout is captured leaves the minimum height alone.
    if (QWidget* dialog = Widget(); dialog && layout_.Captured()) {
        const int first = DluY(Template()->height);
        // With a template height of 500 pixels and a scale of 1.5 the minimum becomes 750; at a
        // scale below 1 it stays at 500.
        const int tallEnough = std::max(first, int(double(first) * scale_ + 0.5));
        // Raising the minimum can resize the window and so bring another size message. That one
        // finds the minimum already set for the same width, and the chain ends here.
        if (dialog->minimumHeight() != tallEnough) {
            // Set once this resize is over: a new minimum resizes the window at once.
            QPointer<QWidget> keep = dialog;
            // The call runs later from the event queue; the guarded pointer turns null if the
            // window has been destroyed by then.
            QMetaObject::invokeMethod(
                dialog,
                [keep, tallEnough] {
                    if (keep) keep->setMinimumHeight(tallEnough);
                },
                Qt::QueuedConnection);
        }
    }
    return 0;
}

// The grid's corner lies at (30, 105) and its cells are 18 wide, the letters 12
// high, in parts of a client width of 348.
void CDlgSetupPara::PlaceBoard(int clientWidth) {
    // A client width of 696 gives a factor of 2: corner at (60, 210), cells of 36 and letters 24
    // high. Fractions of a pixel are dropped.
    const double s = clientWidth / 348.0;
    board_.Place(int(30 * s), int(105 * s), int(18 * s), int(12 * s));
}

// ---- field helpers

void CDlgSetupPara::SetText(int id, std::u16string_view text) {
    // A count and not a flag, so that fills may nest: the edit handlers stay quiet until the
    // outermost one is done. It covers only change notices that arrive during the write itself.
    ++filling_;
    if (GetDlgItemText(id) != text) SetDlgItemText(id, text);
    --filling_;
}

void CDlgSetupPara::SetDecimal(int id, double value) { SetText(id, FormatDecimal(value)); }

// Quiet reading tests the number and refuses it without a message, for fields CheckFields has
// already reported on; otherwise the data exchange brings its own message. In both cases value is
// written only on success, so the caller's number survives a refused field.
bool CDlgSetupPara::ReadInt(int id, int lo, int hi, int& value, bool quiet) {
    if (quiet) {
        bool ok = false;
        const int v = GetDlgItemInt(id, &ok);
        if (!ok || v < lo || v > hi) return false;
        value = v;
        return true;
    }
    CDataExchange dx(this, true);
    int v = value;
    DDX_Text(&dx, id, v);
    DDV_MinMaxInt(&dx, v, lo, hi);
    if (dx.m_bFailed) return false;
    value = v;
    return true;
}

// Reads every field as the dialog's data exchange does: the first one that is no
// number or lies outside its range brings the message, and the fields after it
// are not checked. A disabled field holds the dialog's own value and is passed
// over. Returns the refused field's id, or 0.
int CDlgSetupPara::CheckFields() {
    if (!ready_) return 0;
    CDataExchange dx(this, true);
    // A pane switched off for want of entries is thus passed over as a whole, and so are the
    // precision and error fields while the move has no pruning range.
    const auto enabled = [this](int id) {
        const CWnd* c = GetDlgItem(id);
        return c && c->IsWindowEnabled();
    };
    const auto integer = [&](int id, int lo, int hi) {
        if (!enabled(id)) return;
        int v = 0;
        DDX_Text(&dx, id, v);
        DDV_MinMaxInt(&dx, v, lo, hi);
    };
    const auto decimal = [&](int id, double lo, double hi, bool ranged) {
        if (!enabled(id)) return;
        double v = 0;
        DDX_Decimal(&dx, id, v);
        if (ranged) DDV_MinMaxDecimal(&dx, v, lo, hi);
    };
    // The upper bound is only the largest 32-bit integer. Whether the index exists in the selected
    // pattern is not checked here; OnIndexEdited clamps it to that.
    integer(IDC_INDEX, 0, 2147483647);
    // The two weights must be numbers but have no range here, so the zeros are not used. A pattern
    // weight is limited to 32 discs either way when it is stored.
    decimal(IDC_PATTERN_WEIGHT, 0, 0, false);
    decimal(IDC_SEARCH_VALUE, -64, 64, true);
    decimal(IDC_FUNCTION_WEIGHT, 0, 0, false);
    integer(IDC_MOVE, 1, 60);
    integer(IDC_PRECISION, 0, 100);
    decimal(IDC_ERROR, 0, 128, true);
    return dx.m_bFailed ? dx.m_idLastControl : 0;
}

// A field the handler goes on with after the fields were checked: no second message.
bool CDlgSetupPara::ParseField(int id, double& value) const {
    // On text that is no number the caller's value stays as it was and false is returned; the
    // store and search handlers then give up without writing.
    double v = 0;
    if (!ParseDecimal(GetDlgItemText(id), v)) return false;
    value = v;
    return true;
}

// ---- pattern pane

int CDlgSetupPara::PatternSel() const {
    // FillPatterns adds the patterns in order and without gaps, so the list position is the
    // pattern number. -1 stands for no selection or one outside the profile's table.
    const int p = Item<CComboBox>(IDC_PATTERN).GetCurSel();
    return p >= 0 && p < std::min(Profile().patternCount, kMaxPatterns) ? p : -1;
}

int CDlgSetupPara::PatternRangeSel() const {
    const int p = PatternSel();
    if (p < 0) return -1;
    const int r = Item<CComboBox>(IDC_PATTERN_RANGE).GetCurSel();
    return r >= 0 && r < std::min(Profile().patterns[p].stageCount, kMaxStages) ? r : -1;
}

std::int32_t CDlgSetupPara::IndexCount() const {
    const int p = PatternSel();
    // A negative count is taken as none. Callers test for 0 before they clamp to count - 1, as the
    // upper bound would otherwise fall below the lower.
    return p < 0 ? 0 : std::max(Profile().patterns[p].stateCount, 0);
}

// Turns the shown position into the index of the weight table. In index order the two are the
// same; in value order, with valueOrder_ starting 40, 7, 12, position 1 means index 7. The list
// has to belong to the selected pattern and range, which is why it is rebuilt whenever either
// changes.
std::int32_t CDlgSetupPara::RealIndex() const {
    const std::int32_t count = IndexCount();
    if (count == 0) return 0;
    const std::int32_t i = std::clamp(index_, 0, count - 1);
    if (order_ == 0) return i;
    return static_cast<size_t>(i) < valueOrder_.size() ? valueOrder_[static_cast<size_t>(i)] : 0;
}

void CDlgSetupPara::ShowIndex() {
    SetText(IDC_INDEX, ParaWide(QString::number(index_)));
    // The two order handlers test filling_ as well, so setting the button here does not count as a
    // click.
    ++filling_;
    CheckRadioButton(IDC_INDEX_ORDER, IDC_VALUE_ORDER, order_ == 0 ? IDC_INDEX_ORDER : IDC_VALUE_ORDER);
    --filling_;
}

// Takes a table index as RealIndex gives it, not a position. Without a weight table or with an
// index past its end the field shows 0.
void CDlgSetupPara::ShowPatternWeight(std::int32_t index) {
    const int p = PatternSel();
    const std::int16_t* w = p < 0 ? nullptr : evaledit::RangeWeights(Profile().patterns[p], PatternRangeSel());
    SetDecimal(IDC_PATTERN_WEIGHT, w && index < IndexCount() ? evaledit::ValueToDiscs(w[index]) : 0.0);
}

// Lists the indices of the selected range by rising weight. It is kept up in index order too,
// because OnSearch walks it in either order, and must be built again after a change of pattern,
// range or weight. Without a weight table it becomes empty.
void CDlgSetupPara::BuildValueOrder() {
    const int p = PatternSel();
    const std::int16_t* w = p < 0 ? nullptr : evaledit::RangeWeights(Profile().patterns[p], PatternRangeSel());
    valueOrder_ = w ? evaledit::BuildValueOrder(w, IndexCount()) : std::vector<std::int32_t>{};
}

void CDlgSetupPara::FillPatterns() {
    auto& list = Item<CComboBox>(IDC_PATTERN);
    list.ResetContent();
    const int count = std::min(Profile().patternCount, kMaxPatterns);
    for (int p = 0; p < count; ++p) list.AddString(ParaFieldText(Profile().patterns[p].name, 32));
    // Filling starts in index order, so no position has to be looked up in a value order not yet
    // built.
    order_ = 0;
    const bool any = count > 0;
    for (int id : {IDC_PATTERN, IDC_PATTERN_RANGE, IDC_PLACEMENT, IDC_INDEX, IDC_INDEX_SPIN, IDC_SEARCH_VALUE,
                   IDC_PATTERN_WEIGHT, IDC_SEARCH, IDC_PATTERN_STORE, IDC_INDEX_ORDER, IDC_VALUE_ORDER})
        EnableItem(id, any);
    SetDecimal(IDC_SEARCH_VALUE, 0);
    // With no patterns the handlers below are not reached, so the board and the fields are cleared
    // here.
    if (!any) {
        std::memset(mask_, 0, sizeof mask_);
        std::memset(states_, 0, sizeof states_);
        board_.SetSquares(mask_, states_);
        ShowIndex();
        SetDecimal(IDC_PATTERN_WEIGHT, 0);
        return;
    }
    list.SetCurSel(0);
    // Selecting an item from code sends no selection notice, so the handler is called directly to
    // fill the ranges, placements and board.
    OnSelectPattern();
}

void CDlgSetupPara::OnSelectPattern() {
    const int p = PatternSel();
    if (p < 0) return;
    const PatternDef& d = Profile().patterns[p];
    auto& ranges = Item<CComboBox>(IDC_PATTERN_RANGE);
    ranges.ResetContent();
    for (int r = 0; r < std::min(d.stageCount, kMaxStages); ++r)
        ranges.AddString(RangeText(d.stageFrom[r], d.stageTo[r]));
    if (ranges.GetCount() > 0) ranges.SetCurSel(0);
    auto& placements = Item<CComboBox>(IDC_PLACEMENT);
    placements.ResetContent();
    for (int i = 1; i <= d.instanceCount; ++i)
        placements.AddString(ParaWide(QString("盤面%1/%2").arg(i).arg(d.instanceCount)));
    if (placements.GetCount() > 0) placements.SetCurSel(0);
    // Position 0 in whichever order is chosen: index 0, or the index with the lowest weight. The
    // value order has to be rebuilt before the refresh, because RealIndex would otherwise look the
    // position up in the former pattern's list.
    index_ = 0;
    ShowIndex();
    BuildValueOrder();
    RefreshPattern();
}

// The check comes first because ShowPattern overwrites the index and weight fields: a refused
// number would be gone before its message. Callers that have already checked the fields call
// ShowPattern alone, so that the message does not come twice.
void CDlgSetupPara::RefreshPattern() {
    CheckFields();
    ShowPattern();
}

void CDlgSetupPara::ShowPattern() {
    const int p = PatternSel();
    if (p < 0) return;
    const PatternDef& d = Profile().patterns[p];
    const int placement = Item<CComboBox>(IDC_PLACEMENT).GetCurSel();
    std::memset(mask_, 0, sizeof mask_);
    std::memset(states_, 0, sizeof states_);
    if (placement >= 0 && placement < d.instanceCount && d.squares)
        for (int k = 0; k < d.squareCount; ++k) {
            // The squares lie in one flat table, squareCount to a placement: with 8 squares,
            // placement 2 starts at entry 16. An entry of 64 or more names no square and is
            // skipped, as the mask has only 64.
            const std::uint8_t sq = d.squares[static_cast<size_t>(placement * d.squareCount + k)];
            if (sq < 64) mask_[sq] = 1;
        }
    const std::int32_t r = RealIndex();
    ShowIndex();
    ShowPatternWeight(r);
    // The index is spread into one state per square of the chosen placement; OnBoardClick goes the
    // other way with PlacementIndex.
    evaledit::PlacementStates(d, placement, static_cast<std::uint32_t>(r), states_);
    board_.SetSquares(mask_, states_);
}

void CDlgSetupPara::OnChangeRange() {
    // The same index stays shown; in value order the field follows it.
    const std::int32_t r =
        order_ == 0 ? std::clamp(index_, 0, std::max(IndexCount() - 1, 0))
                    : (static_cast<size_t>(index_) < valueOrder_.size() ? valueOrder_[static_cast<size_t>(index_)] : 0);
    // The index was read through the old list above. Rebuilding first would make the same position
    // stand for another index, as the new range has other weights.
    BuildValueOrder();
    if (order_ == 1) index_ = evaledit::PositionOf(valueOrder_, r);
    // The index and the placement are unchanged, so the board needs no new squares; only the
    // position and the weight can differ.
    ShowIndex();
    ShowPatternWeight(r);
}

void CDlgSetupPara::OnIndexEdited() {
    // The dialog's own writes to the field are left out here, and so is a pattern without indices,
    // where the clamp below would have an upper bound of -1.
    if (!ready_ || filling_ || IndexCount() == 0) return;
    bool ok = false;
    const long long typed = QString::fromStdU16String(GetDlgItemText(IDC_INDEX)).trimmed().toLongLong(&ok);
    // A number outside what the field holds brings the range message when the
    // pane is refreshed; the index is clamped into the pattern's indices all the
    // same. A text that is no integer (emptied, a lone sign) brings the integer
    // message there and the index stays; either way the field shows the index
    // again, which the filling guard keeps from coming back here.
    if (ok) index_ = static_cast<std::int32_t>(std::clamp<long long>(typed, 0, IndexCount() - 1));
    RefreshPattern();
}

void CDlgSetupPara::OnIndexStep(NmHdr& nm) {
    nm.result = 0;
    if (IndexCount() == 0 || nm.delta == 0) return;
    // Only the sign of the step counts: each notice moves by one position and stops at either end.
    // In value order this walks through the indices by weight.
    index_ = std::clamp(index_ + (nm.delta > 0 ? 1 : -1), 0, IndexCount() - 1);
    RefreshPattern();
}

void CDlgSetupPara::OnIndexOrder() {
    if (filling_ || order_ == 0) return;
    CheckFields();
    // Has to be read while order_ still says value order: if position 5 shows index 812, the field
    // goes on with 812. With the order switched first it would stay at 5.
    index_ = RealIndex();
    order_ = 0;
    ShowIndex();
}

void CDlgSetupPara::OnValueOrder() {
    if (filling_ || order_ == 1) return;
    CheckFields();
    // The reverse of OnIndexOrder: the index is read under the old order, the list is built, and
    // only then is the index's position looked up. The board and the weight stay as they are.
    const std::int32_t r = RealIndex();
    BuildValueOrder();
    order_ = 1;
    index_ = evaledit::PositionOf(valueOrder_, r);
    ShowIndex();
}

void CDlgSetupPara::OnSearch() {
    const int p = PatternSel();
    const std::int16_t* w = p < 0 ? nullptr : evaledit::RangeWeights(Profile().patterns[p], PatternRangeSel());
    if (!w || valueOrder_.empty()) return;
    // A value outside -64..64 brings the range message, and the search goes on
    // with it: above every weight it walks to the last position, below every
    // weight it stays at the first. Text that is no number searches nothing.
    CheckFields();
    double value = 0;
    if (!ParseField(IDC_SEARCH_VALUE, value)) return;
    // Weights are 16-bit: a target bounded beyond them walks as far.
    const auto target = static_cast<std::int32_t>(std::clamp(std::trunc(value * 500), -65536.0, 65536.0));
    // Weights count 500 to a disc, so 1.5 gives a target of 750. The result is a position in the
    // value order, not an index.
    const std::int32_t q = evaledit::NearestPosition(w, valueOrder_, target);
    // In index order the position found has to be turned into the index standing there; in value
    // order it is what index_ holds.
    index_ = order_ == 0 ? valueOrder_[static_cast<size_t>(q)] : q;
    // The fields were checked above, so the pane is shown without a second check.
    ShowPattern();
}

void CDlgSetupPara::OnStorePattern() {
    const int p = PatternSel();
    const int range = PatternRangeSel();
    if (p < 0 || range < 0) return;
    CheckFields();
    double discs = 0;
    if (!ParseField(IDC_PATTERN_WEIGHT, discs)) return;
    // An entry of 40 is stored as 32, and the field shows the limited number before the table is
    // written.
    discs = std::clamp(discs, -32.0, 32.0);
    SetDecimal(IDC_PATTERN_WEIGHT, discs);
    const std::int32_t r = RealIndex();
    if (!evaledit::StorePatternWeight(Profile().patterns[p], range, static_cast<std::uint32_t>(r),
                                      evaledit::DiscsToValue(discs, 32)))
        return;
    // Reached only when the weight was stored; a refused store leaves the dialog unmodified.
    modified_ = 1;
    // The new weight can move the index to another place in the value order. The list is rebuilt
    // and the position looked up again, so that the same index stays selected.
    BuildValueOrder();
    if (order_ == 1) index_ = evaledit::PositionOf(valueOrder_, r);
    ShowIndex();
}

void CDlgSetupPara::OnBoardClick(int square) {
    const int p = PatternSel();
    if (p < 0 || square < 0 || square > 63) return;
    // Each click steps the square from empty to black to white and back to empty. The array is
    // only a way to the new index here: ShowPattern clears it and fills it again from that index.
    states_[square] = static_cast<std::uint8_t>((states_[square] + 1) % 3);
    const std::int32_t r = static_cast<std::int32_t>(
        evaledit::PlacementIndex(Profile().patterns[p], Item<CComboBox>(IDC_PLACEMENT).GetCurSel(), states_));
    index_ = order_ == 0 ? r : evaledit::PositionOf(valueOrder_, r);
    RefreshPattern();
}

// For weights changed all at once: the same index stays selected, unlike after a change of
// pattern. It is read before the rebuild, while valueOrder_ still matches the shown position.
void CDlgSetupPara::AfterTableChange() {
    const std::int32_t r = RealIndex();
    BuildValueOrder();
    if (order_ == 1) index_ = evaledit::PositionOf(valueOrder_, r);
    ShowIndex();
    ShowPatternWeight(r);
}

// ---- feature-function pane

int CDlgSetupPara::FunctionRow() const {
    const auto& list = Item<CComboBox>(IDC_FUNCTION);
    const int sel = list.GetCurSel();
    if (sel < 0) return -1;
    // The list leaves out features without stages, so an item's position is not its row. If row 1
    // is left out, the second item carries row 2 in its data.
    const auto row = static_cast<int>(list.GetItemData(sel));
    return row >= 0 && row < std::min(Profile().featureCount, kMaxFeatureRows) ? row : -1;
}

void CDlgSetupPara::FillFunctions() {
    auto& list = Item<CComboBox>(IDC_FUNCTION);
    list.ResetContent();
    for (int i = 0; i < std::min(Profile().featureCount, kMaxFeatureRows); ++i) {
        const FeatureFunctionDef& f = Profile().features[i];
        if (f.stageCount == 0) continue;
        const int item = list.AddString(ParaFieldText(f.name, 32));
        list.SetItemData(item, i);
    }
    // With no feature to show the whole pane is switched off, and CheckFields then passes over its
    // weight field.
    if (list.GetCount() == 0) {
        for (int id : {IDC_FUNCTION, IDC_FUNCTION_RANGE, IDC_FUNCTION_WEIGHT, IDC_FUNCTION_STORE})
            EnableItem(id, false);
        return;
    }
    list.SetCurSel(0);
    OnSelectFunction();
}

void CDlgSetupPara::OnSelectFunction() {
    const int row = FunctionRow();
    if (row < 0) return;
    const FeatureFunctionDef& f = Profile().features[row];
    auto& ranges = Item<CComboBox>(IDC_FUNCTION_RANGE);
    ranges.ResetContent();
    for (int r = 0; r < std::clamp(f.stageCount, 0, kMaxStages); ++r)
        ranges.AddString(RangeText(f.stageFrom[r], f.stageTo[r]));
    if (ranges.GetCount() > 0) ranges.SetCurSel(0);
    OnFunctionRange();
}

void CDlgSetupPara::OnFunctionRange() {
    const int row = FunctionRow();
    const int range = Item<CComboBox>(IDC_FUNCTION_RANGE).GetCurSel();
    // Without a valid row and range the weight field keeps what it shows.
    if (row < 0 || range < 0 || range >= std::min(Profile().features[row].stageCount, kMaxStages)) return;
    SetDecimal(IDC_FUNCTION_WEIGHT, evaledit::ValueToDiscs(Profile().features[row].weight[range]));
}

void CDlgSetupPara::OnStoreFunction() {
    const int row = FunctionRow();
    const int range = Item<CComboBox>(IDC_FUNCTION_RANGE).GetCurSel();
    if (row < 0 || range < 0 || range >= std::min(Profile().features[row].stageCount, kMaxStages)) return;
    CheckFields();
    double discs = 0;
    if (!ParseField(IDC_FUNCTION_WEIGHT, discs)) return;
    std::int16_t& weight = Profile().features[row].weight[range];
    weight = evaledit::DiscsToValue(discs, 64);
    modified_ = 1;
    // The field is filled again from the stored 16-bit weight, so it shows what the table holds
    // and not what was typed.
    SetDecimal(IDC_FUNCTION_WEIGHT, evaledit::ValueToDiscs(weight));
}

// ---- pruning-error pane

void CDlgSetupPara::FillMpc() {
    auto& list = Item<CComboBox>(IDC_MPC_ENTRY);
    list.ResetContent();
    for (int j = 0; j < kMpcEntries; ++j) {
        // Entries without a range are not listed, so the entry number goes into the item's data.
        // Entry 0 is labelled 読切 and the others one above their number: entry 4 reads 5手.
        if (Profile().mpc[j].rangeCount <= 0) continue;
        const int item = list.AddString(j == 0 ? std::u16string(u"読切") : ParaWide(QString("%1手").arg(j + 1)));
        list.SetItemData(item, j);
    }
    move_ = 1;
    precision_ = 0;
    SetText(IDC_MOVE, u"1");
    SetText(IDC_PRECISION, u"0");
    SetDecimal(IDC_ERROR, 0);
    if (list.GetCount() == 0) {
        // With this at 0 ShowMpc and OnStoreMpc return at once, so no entry is looked up from an
        // empty list.
        mpcPane_ = 0;
        for (int id :
             {IDC_MOVE_SPIN, IDC_PRECISION_SPIN, IDC_MPC_ENTRY, IDC_MOVE, IDC_PRECISION, IDC_ERROR, IDC_MPC_STORE})
            EnableItem(id, false);
        return;
    }
    list.SetCurSel(0);
    // The arrows are held to the same ranges that CheckFields asks of the typed move and
    // precision.
    Item<CSpinButtonCtrl>(IDC_MOVE_SPIN).SetRange32(1, 60);
    Item<CSpinButtonCtrl>(IDC_PRECISION_SPIN).SetRange32(0, 100);
    mpcPane_ = 1;
    RefreshMpc();
}

void CDlgSetupPara::OnMpcChanged() {
    // ShowMpc writes to the move and precision fields itself; without the filling guard each such
    // write would start another refresh.
    if (!ready_ || filling_) return;
    RefreshMpc();
}

// The move is switched apart from the rest: on a move without a range it has to stay open, as
// changing it is the way back to one that has a range.
void CDlgSetupPara::EnableMpc(bool fields, bool store) {
    EnableItem(IDC_MOVE, fields);
    EnableItem(IDC_PRECISION, store);
    EnableItem(IDC_ERROR, store);
    EnableItem(IDC_MPC_STORE, store);
}

// Reads the fields, every one checked with its range message, and shows the
// pane for the entry, move and precision read.
void CDlgSetupPara::RefreshMpc() {
    CheckFields();
    ShowMpc();
}

// A move outside 1..60 lies in no range and a precision outside 0..99 reads as
// 64 discs: the table is never indexed past it. Such a number has had its range
// message when the fields were read, and is taken as it stands. A field that is
// no integer has had the integer message there: it keeps the number it last had
// and shows it again (the filling guard keeps that from being an edit change).
void CDlgSetupPara::ShowMpc() {
    const auto& list = Item<CComboBox>(IDC_MPC_ENTRY);
    const int sel = list.GetCurSel();
    if (!mpcPane_ || sel < 0) return;
    const auto entry = static_cast<int>(list.GetItemData(sel));
    if (entry < 0 || entry >= kMpcEntries) return;
    bool moveRead = false, precisionRead = false;
    const int move = GetDlgItemInt(IDC_MOVE, &moveRead);
    const int precision = GetDlgItemInt(IDC_PRECISION, &precisionRead);
    if (moveRead)
        move_ = move;
    else
        SetText(IDC_MOVE, ParaWide(QString::number(move_)));
    if (precisionRead)
        precision_ = precision;
    else
        SetText(IDC_PRECISION, ParaWide(QString::number(precision_)));
    MpcEntry& e = Profile().mpc[entry];
    // From here on the pane follows move_ and precision_, which hold either the numbers just read
    // or the last good ones.
    const int range = evaledit::MpcRangeOf(e, move_);
    if (range < 0) {
        SetText(IDC_PRUNING, u"(枝狩り無し)");
        EnableMpc(true, false);
        // A move without a range also resets the precision, so the next move that has one starts
        // at 0 and not at the former precision.
        precision_ = 0;
        SetText(IDC_PRECISION, u"0");
        SetDecimal(IDC_ERROR, 0);
        return;
    }
    SetText(IDC_PRUNING, ParaWide(QString("(枝狩り%1手)").arg(e.predictionDepth[range])));
    EnableMpc(true, true);
    const std::int16_t* cell = evaledit::MpcErrorCell(e, move_, precision_);
    // The cell is read as unsigned: a stored value with its top bit set shows as a large error and
    // not as a negative one.
    SetDecimal(IDC_ERROR, cell ? evaledit::ValueToDiscs(static_cast<std::uint16_t>(*cell)) : 64.0);
}

void CDlgSetupPara::OnStoreMpc() {
    const auto& list = Item<CComboBox>(IDC_MPC_ENTRY);
    const int sel = list.GetCurSel();
    if (!mpcPane_ || sel < 0) return;
    const auto entry = static_cast<int>(list.GetItemData(sel));
    if (entry < 0 || entry >= kMpcEntries) return;
    // A refused field of the pane stops the store: nothing is written. The
    // check of every field has already told about it.
    CheckFields();
    int move = move_, precision = precision_;
    double discs = 0;
    // The fields are read quietly, since their messages have already been given. The bounds repeat
    // those of CheckFields, because its result is not used here.
    if (!ReadInt(IDC_MOVE, 1, 60, move, true) || !ReadInt(IDC_PRECISION, 0, 100, precision, true) ||
        !ParseField(IDC_ERROR, discs) || discs < 0 || discs > 128)
        return;
    MpcEntry& e = Profile().mpc[entry];
    // A move that lies in no range has no cell to write, and move_ and precision_ keep their
    // former numbers.
    if (evaledit::MpcRangeOf(e, move) < 0) return;
    move_ = move;
    precision_ = precision;
    modified_ = 1;
    std::int16_t* cell = evaledit::MpcErrorCell(e, move, precision);
    if (!cell) {
        SetDecimal(IDC_ERROR, 64.0); // precision 100 always means 64 discs
        return;
    }
    *cell = evaledit::DiscsToValue(discs, 64);
    SetDecimal(IDC_ERROR, evaledit::ValueToDiscs(static_cast<std::uint16_t>(*cell)));
}

// ---- initialise, export, close

void CDlgSetupPara::OnInitialise() {
    // The second button, No, is the default, so pressing Enter leaves the tables as they are.
    CMyMessageBox box;
    // The question belongs to the main window (a box without an owner goes there).
    if (box.Show(ui::AppTitle(), nullptr, MsgIcon::Question,
                 u"現在の全データが破棄されます。\n\n初期化を実行しますか？", MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    // Only the weights and errors are set to 0. Names, stage ranges, pattern squares and pruning
    // depths stay, so the lists need no refill.
    EvalProfile& prof = Profile();
    for (int p = 0; p < std::min(prof.patternCount, kMaxPatterns); ++p) {
        PatternDef& d = prof.patterns[p];
        // The weights of a pattern are one block with all its ranges one after another: 10 ranges
        // of 6561 indices make 65610 numbers. Both counts are widened first so that the product is
        // not formed in int.
        if (d.weights && d.stageCount > 0 && d.stateCount > 0)
            std::fill_n(d.weights.get(), static_cast<size_t>(d.stageCount) * static_cast<size_t>(d.stateCount), 0);
    }
    for (int i = 0; i < std::min(prof.featureCount, kMaxFeatureRows); ++i)
        std::fill(std::begin(prof.features[i].weight), std::end(prof.features[i].weight), 0);
    for (MpcEntry& e : prof.mpc) std::memset(e.error, 0, sizeof e.error);
    // One check serves all three panes and comes before their fields are overwritten; the calls
    // after it only display.
    CheckFields();
    if (PatternSel() >= 0) AfterTableChange();
    OnFunctionRange();
    ShowMpc(); // the fields were read above
    modified_ = 1;
}

void CDlgSetupPara::OnExport() {
    EvalProfileHeader& header = Profile().header;
    CDlgDataInfo info(this);
    info.nameAndVersion = ParaFieldText(header.name, 64);
    info.author = ParaFieldText(header.creator, 64);
    info.editProhibited = 0;
    // Leaving this dialog without OK ends the export with the profile's names untouched.
    if (info.DoModal() != IDOK) return;
    // The header fields hold 64 characters; cutting at 63 leaves room for the ending zero.
    const std::u16string name = info.nameAndVersion.substr(0, 63), author = info.author.substr(0, 63);
    // The cut names are compared with the stored ones, so confirming them unchanged does not bring
    // the question on closing.
    if (name != ParaFieldText(header.name, 64) || author != ParaFieldText(header.creator, 64)) modified_ = 1;
    // The names go into the live profile before the password and the file are asked for. Giving up
    // at either of those keeps the new names, and modified_ tells of it on closing.
    SetFieldText(header.name, name);
    SetFieldText(header.creator, author);
    std::u16string password;
    if (!AskEditPassword(1, password, this)) return;
    CMyFileDialog file(false, u"zke", u"新しい評価データ", OFN_OVERWRITEPROMPT,
                       u"評価データ(*.zke)|*.zke|All Files (*.*)|*.*||");
    if (initialDir) file.initialDir = initialDir(kEvalDirKind);
    const bool chosen = file.DoModal() == IDOK;
    const std::u16string path = chosen ? file.GetPathName() : std::u16string{};
    // The folder is remembered once a file is chosen, whether or not the write then succeeds.
    if (chosen && setInitialDir) setInitialDir(kEvalDirKind, file.GetFolder());
    // Nothing is written unless a file was chosen. An empty password is passed as null, and the
    // last argument is the reverse of the dialog's flag: 0 when editing is prohibited, otherwise
    // 1.
    const bool saved = chosen && SaveEvalProfile(0, path.c_str(), password.empty() ? nullptr : password.c_str(),
                                                 info.editProhibited ? 0 : 1) == 1;
    // The password lives only for the write.
    std::fill(password.begin(), password.end(), u'\0');
    // A cancelled file dialog is no failure and brings no message.
    if (chosen && !saved) {
        CMyMessageBox box;
        box.Show(ui::AppTitle(), this, MsgIcon::Warning, u"ファイル保存に失敗しました", MB_OK);
    }
}

// True lets the dialog close. Without changes nothing is asked; otherwise only Yes closes it, and
// No, the default button, goes back to editing. The wording alone depends on ok.
bool CDlgSetupPara::CloseAsked(bool ok) {
    if (!modified_) return true;
    CMyMessageBox box;
    const char16_t* text = ok ? u"設定内容は変更されています。更新して終了しますか？"
                              : u"設定内容は変更されています。元に戻して終了しますか？";
    return box.Show(ui::AppTitle(), this, MsgIcon::Question, text, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void CDlgSetupPara::OnOK() {
    if (CloseAsked(true)) EndDialog(IDOK);
}

void CDlgSetupPara::OnCancel() {
    // The stored values are still in the profile's tables at this point; the result code is what
    // tells the opener that they were not wanted.
    if (CloseAsked(false)) EndDialog(IDCANCEL);
}

} // namespace learning_ui
