#include "game/learning/ui/DlgEvalDisp.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>

#include "game/boardview/DlgMiniBoard.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageMap.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/Evaluator.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiBoard.h"

using namespace ui;

namespace learning_ui {

namespace {

using EvalDispDlg = CDlgEvalDisp;

// The scale is the client height in pixels over this.
constexpr double kEvalDispScaleHeight = 296.0;

// clang-format off
const DialogTemplate kEvalDispTemplate{
    233, u"評価レポート", 480, 292, 9,
    {
        {Ctl::Static, -1, u"対象(&T)", 7, 9, 36, 9},
        {Ctl::DropList, EvalDispDlg::IDC_TARGET, u"", 44, 7, 110, 200},
        {Ctl::Static, -1, u"評価ポイント:", 7, 26, 60, 9},
        {Ctl::Static, EvalDispDlg::IDC_TOTAL, u"", 68, 26, 86, 9},
        {Ctl::Group, -1, u"評価結果", 7, 40, 233, 234},
        {Ctl::Static, -1, u"最善局面", 14, 52, 60, 9},
        // The board's window is put where its grid belongs to the client height;
        // this is about where that lies.
        {Ctl::Custom, EvalDispDlg::IDC_BOARD, u"", 18, 72, 214, 175},
        {Ctl::Static, EvalDispDlg::IDC_LINE, u"", 14, 250, 144, 20},
        {Ctl::Button, EvalDispDlg::IDC_MINI_BOARD, u"ミニ盤面(&W)", 162, 252, 70, 14},
        {Ctl::Static, -1, u"関数評価(&F)", 248, 7, 80, 9},
        {Ctl::ListView, EvalDispDlg::IDC_FUNCTIONS, u"", 248, 18, 225, 84, kSingleSel},
        {Ctl::Static, -1, u"小計", 380, 106, 34, 9},
        {Ctl::Static, EvalDispDlg::IDC_FUNCTION_TOTAL, u"", 414, 106, 59, 9, kRightAlign},
        {Ctl::Static, -1, u"パターン評価(&P)", 248, 120, 90, 9},
        {Ctl::ListView, EvalDispDlg::IDC_PATTERNS, u"", 248, 131, 225, 120, kSingleSel},
        {Ctl::Static, -1, u"小計", 380, 255, 34, 9},
        {Ctl::Static, EvalDispDlg::IDC_PATTERN_TOTAL, u"", 414, 255, 59, 9, kRightAlign},
        {Ctl::DefButton, IDOK, u"閉じる", 419, 272, 54, 14},
    }};
// clang-format on

std::u16string Wide(const QString& s) { return s.toStdU16String(); }

QString Discs3(std::int32_t value) { return QString::asprintf("%.3f", value * 0.002); }

std::u16string KindText(std::uint8_t kind) {
    if (kind == kCandidateExact) return u"(完全読み)";
    if (kind == kCandidateWinLossDraw) return u"(勝敗読み)";
    return Wide(QString("(%1手読み)").arg(kind));
}

std::u16string FieldText(const char16_t* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::u16string(field, n);
}

int Compare(std::int64_t a, std::int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// The pattern list's focus coming and going, and a left-button release on the
// dialog's own background (not on one of its controls).
class BreakdownInputWatch final : public QObject {
public:
    BreakdownInputWatch(QWidget* list, QWidget* dialog, std::function<void(bool)> focus, std::function<void()> background)
        : list_(list), dialog_(dialog), focus_(std::move(focus)), background_(std::move(background)) {
        list_->installEventFilter(this);
        dialog_->installEventFilter(this);
    }
    ~BreakdownInputWatch() override {
        if (list_) list_->removeEventFilter(this);
        if (dialog_) dialog_->removeEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == list_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            focus_(event->type() == QEvent::FocusIn);
        else if (object == dialog_ && event->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            background_();
        return false;
    }

private:
    QPointer<QWidget> list_, dialog_;
    std::function<void(bool)> focus_;
    std::function<void()> background_;
};

} // namespace

std::u16string SquareName(int square) {
    if (square < 0 || square > 63) return u"--";
    return {static_cast<char16_t>(u'A' + square % 8), static_cast<char16_t>(u'1' + square / 8)};
}

// ---- the board

void CBreakdownBoardWnd::SetPosition(const BoardCells& cells, const std::uint8_t* mask) {
    cells_ = cells;
    std::memcpy(mask_, mask, 64);
    Invalidate();
}

const MessageMap* CBreakdownBoardWnd::GetMessageMap() const {
    static const MessageMap map = MapOf<CBreakdownBoardWnd>(CCustomWnd::GetMessageMap())
                                      .Message(WM_PAINT, &CBreakdownBoardWnd::OnPaint)
                                      .Message(WM_LBUTTONUP, &CBreakdownBoardWnd::OnLButtonUp);
    return &map;
}

void CBreakdownBoardWnd::Place(int left, int top, int cell, int textHeight) {
    cell_ = std::max(1, cell);
    textHeight_ = std::max(1, textHeight);
    const QRect r = SmallBoardGrid::WindowRect(left, top, cell_);
    MoveWindow(r.left(), r.top(), r.width(), r.height());
    Invalidate();
}

// Eight cells and a strip of one cell for the letters and digits.
SmallBoardGrid CBreakdownBoardWnd::Layout() const {
    if (cell_ > 0) return SmallBoardGrid::InWindow(cell_, textHeight_);
    const Rect r = GetClientRect();
    const int cell = std::max(1, std::min(r.Width(), r.Height()) / 9);
    return SmallBoardGrid::InWindow(cell, std::max(1, cell * 2 / 3));
}

Point CBreakdownBoardWnd::SquareCentre(int square) const {
    const QPoint c = Layout().SquareCentre(square);
    return {c.x(), c.y()};
}

LRESULT CBreakdownBoardWnd::OnPaint(WPARAM, LPARAM lp) {
    QImage& buffer = *reinterpret_cast<PaintContext*>(lp)->buffer;
    // Around the grid shows what lies behind the window: the group it stands in.
    const QPalette colours = Widget() ? Widget()->palette() : QPalette();
    PaintBackdrop(Widget(), buffer);
    const SmallBoardGrid g = Layout();
    QPainter p(&buffer);
    g.DrawLinesAndLabels(p, colours.color(QPalette::WindowText));
    for (int sq = 0; sq < 64; ++sq) {
        const QRect box = g.SquareBox(sq);
        const bool inside = mask_[sq] != 0;
        p.fillRect(box, inside ? QColor(32, 128, 128) : QColor(128, 128, 128));
        const int c = cells_[static_cast<size_t>(sq)];
        if (c != 1 && c != 2) continue;
        const QColor disc = inside ? (c == 1 ? QColor(Qt::black) : QColor(Qt::white))
                                   : (c == 1 ? QColor(96, 96, 96) : QColor(160, 160, 160));
        p.setPen(disc);
        p.setBrush(disc);
        p.drawEllipse(box.adjusted(1, 1, -2, -2));
    }
    return 0;
}

LRESULT CBreakdownBoardWnd::OnLButtonUp(WPARAM, LPARAM) {
    if (onClick) onClick();
    return 0;
}

// ---- the dialog

CDlgEvalDisp::CDlgEvalDisp(CWnd* parent)
    : CDialog(&kEvalDispTemplate, parent), evaluator_(std::make_unique<CEvaluator>()) {
    SetResizable(true);
    std::memset(line_, 255, sizeof line_);
    std::memset(mask_, 1, sizeof mask_);
    board_.onClick = [this] { ClearHighlight(); };
}

CDlgEvalDisp::~CDlgEvalDisp() {
    inputWatch_.reset();
    ReleaseMiniBoards();
}

void CDlgEvalDisp::SetPosition(const BoardCells& cells, int side) {
    start_ = cells;
    startSide_ = side == COLOR_WHITE ? COLOR_WHITE : COLOR_BLACK;
    int discs = 0;
    for (std::uint8_t c : cells.cell) discs += c == 1 || c == 2;
    startMove_ = std::max(0, discs - 4);
    cells_ = start_;
    side_ = startSide_;
    move_ = startMove_;
}

const MessageMap* CDlgEvalDisp::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgEvalDisp>(CDialog::GetMessageMap())
                                      .SelChange(IDC_TARGET, &CDlgEvalDisp::OnTargetChange)
                                      .Clicked(IDC_MINI_BOARD, &CDlgEvalDisp::OnMiniBoard)
                                      .Message(WM_SIZE, &CDlgEvalDisp::OnSize)
                                      .Notify(IDC_FUNCTIONS, LVN_COLUMNCLICK, &CDlgEvalDisp::OnFunctionHeader)
                                      .Notify(IDC_PATTERNS, LVN_COLUMNCLICK, &CDlgEvalDisp::OnPatternHeader)
                                      // A click or the focus coming in moves the highlight;
                                      // the arrow keys only move the selection.
                                      .Notify(IDC_PATTERNS, NM_CLICK, &CDlgEvalDisp::OnPatternClick);
    return &map;
}

BOOL CDlgEvalDisp::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDarkTitleBar(this);
    if (!caption.empty()) SetWindowText(caption);
    AttachCustom(IDC_BOARD, board_);
    layout_.Capture(Widget());
    scale_ = GetClientRect().Height() / kEvalDispScaleHeight;
    PlaceBoard();
    evaluator_->AttachEvalFunctions();
    BuildColumns();
    auto& targets = Item<CComboBox>(IDC_TARGET);
    targets.AddString(Wide(QString("局面 - %1手目").arg(startMove_ + 1)));
    const int candidates = std::min<int>(record_.candidateCount, kMaxCandidates);
    for (int i = 0; i < candidates; ++i) targets.AddString(u"着手 - " + SquareName(record_.squares[i]));
    targets.SetCurSel(initialTarget < 0 || initialTarget >= candidates ? 0 : initialTarget + 1);
    OnTargetChange();
    if (QWidget* list = Item<CListCtrl>(IDC_PATTERNS).Tree(); list && Widget())
        inputWatch_ = std::make_unique<BreakdownInputWatch>(
            list, Widget(), [this](bool in) { OnPatternFocus(in); }, [this] { OnBackgroundClick(); });
    ready_ = 1;
    return TRUE;
}

void CDlgEvalDisp::BuildColumns() {
    static constexpr const char16_t* kFunctionColumns[] = {u"評価項目", u"項目値", u"評価値"};
    static constexpr const char16_t* kPatternColumns[] = {u"パターン", u"項目値", u"評価値"};
    for (int id : {int(IDC_FUNCTIONS), int(IDC_PATTERNS)}) {
        auto& list = Item<CListCtrl>(id);
        const auto& titles = id == IDC_FUNCTIONS ? kFunctionColumns : kPatternColumns;
        for (int c = 0; c < 3; ++c) {
            list.InsertColumn(c, titles[c], 0);
            list.SetColumnRightAligned(c);
        }
    }
    SizeColumns();
}

// The columns follow the scale (60, 50 and 50 pixels at the scale of 1); a new
// size starts both lists' sorting afresh.
void CDlgEvalDisp::SizeColumns() {
    for (int id : {int(IDC_FUNCTIONS), int(IDC_PATTERNS)}) {
        auto& list = Item<CListCtrl>(id);
        for (int c = 0; c < 3; ++c) list.SetColumnWidth(c, int(scale_ * (c == 0 ? 60 : 50)));
    }
    std::fill(std::begin(functionDescending_), std::end(functionDescending_), 0);
    std::fill(std::begin(patternDescending_), std::end(patternDescending_), 0);
}

// The controls grow with the dialog; the lists get their columns again and are
// filled anew for the current target, in their first order. The board grows with
// the height alone, so the dialog is kept at least as much wider as it is taller:
// the lists beside the board then stay clear of it.
LRESULT CDlgEvalDisp::OnSize(WPARAM, LPARAM lp) {
    const int width = int(lp & 0xFFFF), height = int((lp >> 16) & 0xFFFF);
    layout_.Apply(width, height);
    scale_ = height / kEvalDispScaleHeight;
    PlaceBoard();
    if (QWidget* dialog = Widget(); dialog && layout_.Captured()) {
        const int first = DluX(Template()->width);
        const int wideEnough = std::max(first, int(double(first) * layout_.ScaleY(height) + 0.5));
        if (dialog->minimumWidth() != wideEnough) {
            // Set once this resize is over: a new minimum resizes the window at once.
            QPointer<QWidget> keep = dialog;
            QMetaObject::invokeMethod(
                dialog,
                [keep, wideEnough] {
                    if (keep) keep->setMinimumWidth(wideEnough);
                },
                Qt::QueuedConnection);
        }
    }
    if (ready_) {
        SizeColumns();
        Fill();
    }
    return 0;
}

// The grid's corner lies at (35, 93) and its cells are 20 wide, the letters 12
// high, in parts of a client height of 296.
void CDlgEvalDisp::PlaceBoard() {
    board_.Place(int(35 * scale_), int(93 * scale_), int(20 * scale_), int(12 * scale_));
}

int CDlgEvalDisp::Target() const { return Item<CComboBox>(IDC_TARGET).GetCurSel() - 1; }

void CDlgEvalDisp::OnTargetChange() {
    cells_ = start_;
    side_ = startSide_;
    move_ = startMove_;
    std::memset(line_, 255, sizeof line_);
    std::memset(mask_, 1, sizeof mask_);
    std::u16string lineText;
    const int t = Target();
    if (t < 0 || t >= std::min<int>(record_.candidateCount, kMaxCandidates)) {
        EnableItem(IDC_MINI_BOARD, false);
    } else {
        // The candidate's line is played from the position; a move that is not
        // legal there is skipped but still counts in the move number.
        CReversiBoard board;
        board.SetCells(start_);
        board.SetSideToMove(startSide_);
        std::u16string names;
        const MoveList& line = record_.lines[t];
        for (int i = 0; i < 60 && line[static_cast<size_t>(i)] != 255; ++i) {
            const int square = line[static_cast<size_t>(i)] & 0x7F;
            if (i < 8) names += SquareName(square) + u" ";
            if (i == 8) names += u"....";
            const int side = board.GetSideToMove();
            if (square < 64 && side != 0 && board.IsLegalMove(square, side))
                board.PlayMove(static_cast<std::uint8_t>(square), static_cast<std::uint8_t>(side));
            ++move_;
        }
        board.GetCells(cells_);
        side_ = board.GetSideToMove();
        std::memcpy(line_, line.move, sizeof line_);
        lineText = u"最善手 " + names;
        EnableItem(IDC_MINI_BOARD, true);
    }
    SetDlgItemText(IDC_LINE, lineText);
    Fill();
    board_.SetPosition(cells_, mask_);
}

void CDlgEvalDisp::Fill() {
    const EvalProfile& prof = g_EvalProfiles[0];
    const int m = std::min(move_, 59);
    // The function terms are those of the evaluated position's side to move; the
    // pattern terms below stay those of the given position's side. A finished
    // line has no side to move: its functions are seen from the given side.
    const int colour = side_ == COLOR_BLACK || side_ == COLOR_WHITE ? side_ : startSide_;
    functions_.clear();
    std::int32_t functionTotal = 0;
    for (int i = 0; i < std::min(prof.featureCount, kMaxFeatureRows); ++i) {
        if (prof.features[i].stageCount == 0) continue;
        std::int32_t raw = 0;
        const std::int32_t term = evaluator_->ComputeFeatureValue(cells_.cell, m, colour, i, &raw);
        functions_.push_back({i, raw, term});
        functionTotal += term;
    }
    patterns_.clear();
    std::int32_t patternTotal = 0;
    for (int p = 0; p < std::min(prof.patternCount, kMaxPatterns); ++p) {
        if (prof.patterns[p].stageCount <= 0) continue;
        for (int j = 0; j < prof.patterns[p].instanceCount; ++j) {
            std::int32_t index = 0;
            std::int32_t term = LookupPatternWeight(cells_.cell, m, p, j, &index);
            if (startSide_ == COLOR_WHITE) term = -term;
            patterns_.push_back({p, j, index, term});
            patternTotal += term;
        }
    }
    auto& fl = Item<CListCtrl>(IDC_FUNCTIONS);
    fl.DeleteAllItems();
    for (size_t r = 0; r < functions_.size(); ++r) {
        const FunctionRow& f = functions_[r];
        const int item = fl.InsertItem(fl.GetItemCount(), FieldText(prof.features[f.row].name, 32));
        fl.SetItemText(item, 1, Wide(QString::number(f.raw)));
        fl.SetItemText(item, 2, Wide(Discs3(f.term)));
        fl.SetItemData(item, static_cast<intptr_t>(r));
    }
    auto& pl = Item<CListCtrl>(IDC_PATTERNS);
    pl.DeleteAllItems();
    for (size_t r = 0; r < patterns_.size(); ++r) {
        const PatternRow& pr = patterns_[r];
        const int item = pl.InsertItem(pl.GetItemCount(), FieldText(prof.patterns[pr.pattern].name, 32) +
                                                              Wide(QString("-%1").arg(pr.placement)));
        pl.SetItemText(item, 1, Wide(QString::number(pr.index)));
        pl.SetItemText(item, 2, Wide(Discs3(pr.term)));
        pl.SetItemData(item, static_cast<intptr_t>(r));
    }
    SetDlgItemText(IDC_FUNCTION_TOTAL, Wide(Discs3(functionTotal)));
    SetDlgItemText(IDC_PATTERN_TOTAL, Wide(Discs3(patternTotal)));
    const int t = Target();
    if (t < 0 || t >= std::min<int>(record_.candidateCount, kMaxCandidates))
        SetDlgItemText(IDC_TOTAL, Wide(QString::asprintf("%.1f", (patternTotal + functionTotal) * 0.002)));
    else
        SetDlgItemText(IDC_TOTAL,
                       Wide(QString::asprintf("%.1f ", record_.values[t] * 0.002)) + KindText(record_.flags[t]));
}

// The first click on a column sorts descending, the next ascending; both lists
// share the sort column and keep their own directions.
void CDlgEvalDisp::OnFunctionHeader(NmHdr& nm) {
    if (nm.column < 0 || nm.column > 2) return;
    sortColumn_ = nm.column;
    const int sign = (functionDescending_[nm.column] ^= 1) ? -1 : 1;
    const int column = sortColumn_;
    Item<CListCtrl>(IDC_FUNCTIONS).SortItems([this, sign, column](intptr_t a, intptr_t b) {
        const FunctionRow& x = functions_[static_cast<size_t>(a)];
        const FunctionRow& y = functions_[static_cast<size_t>(b)];
        const int c = column == 0   ? Compare(x.row, y.row)
                      : column == 1 ? Compare(x.raw, y.raw)
                                    : Compare(x.term, y.term);
        return c * sign;
    });
}

void CDlgEvalDisp::OnPatternHeader(NmHdr& nm) {
    if (nm.column < 0 || nm.column > 2) return;
    sortColumn_ = nm.column;
    const int sign = (patternDescending_[nm.column] ^= 1) ? -1 : 1;
    const int column = sortColumn_;
    Item<CListCtrl>(IDC_PATTERNS).SortItems([this, sign, column](intptr_t a, intptr_t b) {
        const PatternRow& x = patterns_[static_cast<size_t>(a)];
        const PatternRow& y = patterns_[static_cast<size_t>(b)];
        const int c = column == 0   ? Compare(x.pattern * 256 + x.placement, y.pattern * 256 + y.placement)
                      : column == 1 ? Compare(x.index, y.index)
                                    : Compare(x.term, y.term);
        return c * sign;
    });
}

// A pattern row shows only its placement's squares in colour.
// A click beside the rows, with none selected, makes the mask whole again without
// drawing the board anew, as the focus coming in does.
void CDlgEvalDisp::OnPatternClick(NmHdr&) {
    if (!HighlightSelectedPattern()) std::memset(mask_, 1, sizeof mask_);
}

// The list taking the focus highlights its selected row; losing it shows the
// whole board again.
void CDlgEvalDisp::OnPatternFocus(bool in) {
    if (!ready_ || HasEnded()) return;
    if (in) {
        if (!HighlightSelectedPattern()) std::memset(mask_, 1, sizeof mask_);
        return;
    }
    std::memset(mask_, 1, sizeof mask_);
    board_.SetPosition(cells_, mask_);
}

// A click on the dialog's background ends a highlight: the focus goes to the
// target list.
void CDlgEvalDisp::OnBackgroundClick() {
    if (ready_ && !HasEnded()) GotoDlgCtrl(IDC_TARGET);
}

bool CDlgEvalDisp::HighlightSelectedPattern() {
    const auto& list = Item<CListCtrl>(IDC_PATTERNS);
    const int item = list.GetNextSelected();
    if (item < 0) return false;
    const auto r = static_cast<size_t>(list.GetItemData(item));
    if (r >= patterns_.size()) return false;
    const PatternDef& d = g_EvalProfiles[0].patterns[patterns_[r].pattern];
    std::memset(mask_, 0, sizeof mask_);
    if (d.squares)
        for (int k = 0; k < d.squareCount; ++k) {
            const std::uint8_t sq = d.squares[static_cast<size_t>(patterns_[r].placement * d.squareCount + k)];
            if (sq < 64) mask_[sq] = 1;
        }
    board_.SetPosition(cells_, mask_);
    return true;
}

void CDlgEvalDisp::ClearHighlight() {
    std::memset(mask_, 1, sizeof mask_);
    board_.SetPosition(cells_, mask_);
    GotoDlgCtrl(IDC_TARGET);
}

void CDlgEvalDisp::OnMiniBoard() {
    const int t = Target();
    if (t < 0 || line_[0] == 255) return;
    // The line as a move list, black's moves marked, up to its first move that
    // cannot be played.
    CReversiBoard board;
    board.SetCells(start_);
    board.SetSideToMove(startSide_);
    MoveList moves;
    std::memset(moves.move, 255, sizeof moves.move);
    int n = 0;
    for (int i = 0; i < 63 && line_[i] != 255; ++i) {
        const int square = line_[i] & 0x7F;
        const int side = board.GetSideToMove();
        if (square >= 64 || side == 0 || !board.IsLegalMove(square, side)) break;
        moves[static_cast<size_t>(n++)] = static_cast<std::uint8_t>(square | (side == COLOR_BLACK ? 0x80 : 0));
        board.PlayMove(static_cast<std::uint8_t>(square), static_cast<std::uint8_t>(side));
    }
    auto* mini = new CDlgMiniBoard;
    const Rect r = GetWindowRect();
    mini->Create(u"着手 - " + SquareName(line_[0] & 0x7F), r.right, r.top);
    // A window of this (modal) dialog's own while it is open, so that it stays usable.
    miniBoards_.Adopt(*this, *mini);
    mini->SetGame(start_, startSide_, moves);
    mini->ShowMove(100);
    mini->SetRecordMode(1);
    mini->ShowWindow(true);
}

CDlgMiniBoard* CDlgEvalDisp::LastMiniBoard() const { return miniBoards_.Last(); }

// The mini boards live on after the dialog: they become windows of their own.
void CDlgEvalDisp::ReleaseMiniBoards() { miniBoards_.Release(); }

void CDlgEvalDisp::OnOK() {
    inputWatch_.reset();
    ReleaseMiniBoards();
    EndDialog(IDOK);
}

void CDlgEvalDisp::OnCancel() {
    inputWatch_.reset();
    ReleaseMiniBoards();
    EndDialog(IDCANCEL);
}

} // namespace learning_ui
