/*
 * Runs a property page that edits the pattern tables of one evaluation profile in place: there is
 * no working copy, so an edit lands in g_EvalProfiles as it is made. Commands arrive through
 * OnCommand, act on the entry picked in the pattern list, set changeLevel and then refill the
 * controls from the table. The squares on the grid live in shown_, which is loaded from the table
 * by ShowPlacement and stored again by WriteBack. Choosing squares is a mode held in placing_:
 * OnChoose starts it, grid clicks advance it or take steps back, and the table gets the new
 * squares only after the last one. Meanwhile the lists and other commands stay locked, because the
 * stored place is looked up from the current selections.
 */
#include "game/settingsui/PageEvalPattern.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>

#include "game/settingsui/DlgStageRange.h"
#include "game/settingsui/PatternEdits.h"
#include "game/settingsui/SheetGeometry.h"
#include "game/settingsui/StageRanges.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowMessages.h"
#include "shared/engine/EvalProfile.h"

using namespace ui;

namespace settingsui {

namespace {

// These four captions are named because the range commands also pass them to StageDialogTitle, so
// a dialog's title follows the text of the group and button that opened it.
constexpr std::u16string_view kPatternRangeGroup = u"適用局面(&S)";
constexpr std::u16string_view kPatternAddRange = u"追加(&N)";
constexpr std::u16string_view kPatternChangeRange = u"変更(&E)";
constexpr std::u16string_view kPatternSplitRange = u"分割(&D)";

// clang-format off
// The grid is drawn on the page itself, from 60 units left and 100 (150 on a page
// over 400 pixels high) units down of the page's 369 (PatternGridOf): its group
// takes the left of the page below the pattern's name, the commands the right.
const DialogTemplate kPageEvalPatternTemplate{CPageEvalPattern::IDD,
                               u"パターン",
                               310,
                               226,
                               9,
                               {
                                   {Ctl::Static, -1, u"対象(&T)", 7, 10, 36, 9},
                                   {Ctl::DropList, CPageEvalPattern::IDC_PATTERN, u"", 45, 8, 140, 13},
                                   {Ctl::Button, CPageEvalPattern::IDC_ADD_PATTERN, u"追加(&A)", 45, 26, 50, 14},
                                   {Ctl::Button, CPageEvalPattern::IDC_DELETE_PATTERN, u"削除(&K)", 100, 26, 50, 14},
                                   {Ctl::Group, CPageEvalPattern::IDC_RANGE_GROUP, kPatternRangeGroup, 196, 4, 107, 72},
                                   {Ctl::DropList, CPageEvalPattern::IDC_RANGE, u"", 202, 16, 95, 13},
                                   {Ctl::Button, CPageEvalPattern::IDC_ADD_RANGE, kPatternAddRange, 202, 34, 46, 14},
                                   {Ctl::Button, CPageEvalPattern::IDC_DELETE_RANGE, u"削除(&I)", 251, 34, 46, 14},
                                   {Ctl::Button, CPageEvalPattern::IDC_CHANGE_RANGE, kPatternChangeRange, 202, 54, 46, 14},
                                   {Ctl::Button, CPageEvalPattern::IDC_SPLIT_RANGE, kPatternSplitRange, 251, 54, 46, 14},
                                   {Ctl::Group, CPageEvalPattern::IDC_BOARD_GROUP, u"盤面(&B)", 7, 46, 183, 174},
                                   {Ctl::Custom, CPageEvalPattern::IDC_GRID, u"", 40, 58, 146, 158},
                                   {Ctl::DropList, CPageEvalPattern::IDC_PLACEMENT, u"", 196, 84, 107, 13},
                                   {Ctl::Button, CPageEvalPattern::IDC_ADD_PLACEMENT, u"追加(&1)", 196, 102, 52, 14},
                                   {Ctl::Button, CPageEvalPattern::IDC_DELETE_PLACEMENT, u"削除(&2)", 251, 102, 52, 14},
                                   {Ctl::Button, CPageEvalPattern::IDC_CHOOSE, u"位置指定(&3)", 196, 120, 107, 14},
                                   {Ctl::Button, CPageEvalPattern::IDC_ROTATE, u"90度回転(&4)", 196, 138, 52, 14},
                                   {Ctl::Button, CPageEvalPattern::IDC_MIRROR, u"左右反転(&5)", 251, 138, 52, 14},
                                   {Ctl::Static, -1, u"構成石数", 196, 162, 50, 9},
                                   {Ctl::Static, CPageEvalPattern::IDC_SQUARE_COUNT, u"", 250, 162, 30, 9},
                                   {Ctl::Static, -1, u"対称セット", 196, 176, 50, 9},
                                   {Ctl::Static, CPageEvalPattern::IDC_PAIR_COUNT, u"", 250, 176, 30, 9},
                                   {Ctl::Button, CPageEvalPattern::IDC_DEFAULTS, u"デフォルトに戻す(&Z)", 196, 204, 107, 14},
                               }};
// clang-format on

// The buttons that choosing squares locks (the defaults button stays: it ends the
// choosing as part of its own work).
constexpr int kCommandButtons[] = {CPageEvalPattern::IDC_ADD_PATTERN,   CPageEvalPattern::IDC_DELETE_PATTERN,
                                   CPageEvalPattern::IDC_ADD_RANGE,     CPageEvalPattern::IDC_DELETE_RANGE,
                                   CPageEvalPattern::IDC_CHANGE_RANGE,  CPageEvalPattern::IDC_SPLIT_RANGE,
                                   CPageEvalPattern::IDC_ADD_PLACEMENT, CPageEvalPattern::IDC_DELETE_PLACEMENT,
                                   CPageEvalPattern::IDC_CHOOSE,        CPageEvalPattern::IDC_ROTATE,
                                   CPageEvalPattern::IDC_MIRROR};
// Locked together with the buttons while squares are chosen: WriteBack finds its target from the
// pattern and placement selections, so these must not move between the first square and the last.
constexpr int kLists[] = {CPageEvalPattern::IDC_PATTERN, CPageEvalPattern::IDC_PLACEMENT, CPageEvalPattern::IDC_RANGE};

// Widening char by char is enough here, since std::to_string of an int gives only ASCII digits and
// perhaps a minus sign.
std::u16string PatternNumber(int v) {
    std::u16string out;
    for (char c : std::to_string(v)) out += char16_t(c);
    return out;
}

// The list holds pointers into the pattern, not a copy: range edits made through it change the
// count and the bounds of the live table directly. It is built afresh for each call and must not
// outlive the pattern's place in the table.
StageList ListOf(PatternDef& d) { return StageList{&d.stageCount, d.stageFrom, d.stageTo}; }

constexpr std::u16string_view kWarning = u"設定をデフォルト状態に戻します。現在の設定は破棄されます。";

// Presses beside the grid: on the page's own background (and what its labels pass
// on to it), and on the controls that choosing squares has disabled. A disabled
// button keeps every press to itself (the toolkit spares the window under it a
// click meant for the button), so those are taken from the control itself and go
// no further; an enabled control keeps its own.
class BackgroundClicks : public QObject {
public:
    // The page's widget becomes the parent, so the filter dies with the window at the latest. The
    // two callbacks run for a left press and a right release.
    BackgroundClicks(QWidget* page, std::function<void()> left, std::function<void()> right)
        : QObject(page), page_(page), left_(std::move(left)), right_(std::move(right)) {}

protected:
    // A press on an enabled label is let through here first and is acted on only once it reaches
    // the page, so one click does not run a callback twice.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        // isEnabled is also false for a widget inside a disabled parent, so the inner parts of a
        // locked control count as disabled too.
        const bool disabledControl = widget != page_ && !widget->isEnabled();
        if (widget != page_ && !disabledControl) return false;
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        // Left acts on the press and right on the release, matching the grid's onLeftDown and
        // onRightUp. A double click runs neither callback, yet it is still swallowed below on a
        // disabled control.
        if (type == QEvent::MouseButtonPress && button == Qt::LeftButton)
            left_();
        else if (type == QEvent::MouseButtonRelease && button == Qt::RightButton)
            right_();
        // True stops the event at the disabled control; for the page itself false lets normal
        // handling go on after the callback.
        return disabledControl;
    }

private:
    QWidget* page_;
    std::function<void()> left_, right_;
};

} // namespace

// The grid's handlers capture this page, so they rely on it staying at one address. Since grid_ is
// a member, it does not outlive the page it calls.
CPageEvalPattern::CPageEvalPattern(int profileSlot)
    : CPropertyPage(&kPageEvalPatternTemplate), slot_(profileSlot), addPattern_(this), divide_(this) {
    grid_.onLeftDown = [this](int square) { OnGridLeft(square); };
    grid_.onRightUp = [this](int square) { OnGridRight(square); };
}

// The pointer is a QPointer, so it is already null if the window went first and took its child
// along; deleting null does nothing. Otherwise the delete removes the filter, whose callbacks hold
// this page, before the page is gone.
CPageEvalPattern::~CPageEvalPattern() { delete backgroundClicks_; }

// Prepares each opening anew: the grid is attached first, so that the search for child widgets
// further down finds its window too, and the lists are filled last, once there are controls to
// fill.
BOOL CPageEvalPattern::OnInitDialog() {
    if (GetSheet() && GetSheet()->Widget()) SetDarkTitleBar(GetSheet());
    CPropertyPage::OnInitDialog();
    layout_ = CScaledLayout{}; // the controls are new at every opening
    // The grid is part of the page's own face, not a control: a click on it leaves
    // the keyboard where it was, so Esc and Enter still reach the sheet.
    AttachPicture(IDC_GRID, grid_);
    grid_.SetSeeThrough();
    if (QWidget* w = Widget()) {
        // A filter left from an earlier opening is dropped before a new one is made, so a click is
        // not reported by two of them.
        delete backgroundClicks_;
        backgroundClicks_ = new BackgroundClicks(
            w, [this] { OnGridLeft(-1); }, [this] { OnGridRight(-1); });
        w->installEventFilter(backgroundClicks_);
        // The filter is installed on the controls that exist now; one created later would need it
        // installed as well, or its presses would be missed while it is disabled.
        for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(backgroundClicks_);
    }
    // Closing the sheet in the middle of choosing leaves placing_ set, so it is cleared before the
    // lists are filled; otherwise grid clicks would still count as choosing and ShowPlacement
    // would keep the delete button off.
    placing_ = -1;
    RefillPatterns(0);
    return TRUE;
}

// The map is built once, on first use, and shared by all pages of this class. It extends the
// base's map, so messages other than WM_SIZE still reach the base handlers.
const MessageMap* CPageEvalPattern::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CPageEvalPattern>(CPropertyPage::GetMessageMap()).Message(WM_SIZE, &CPageEvalPattern::OnSize);
    return &map;
}

// The controls keep their places in proportion to the client width; the grid is
// placed by its rule on the page's width and height, its window just large enough
// for the grid and its labels.
LRESULT CPageEvalPattern::OnSize(WPARAM, LPARAM lp) {
    QWidget* page = Widget();
    // A size message can come before OnInitDialog has attached the grid; there is nothing to place
    // then.
    if (!page || !grid_.Widget()) return 0;
    const int width = LoWord(uintptr_t(lp)), height = HiWord(uintptr_t(lp));
    // The reference positions are taken once per opening, against the template's size in pixels,
    // so later sizes scale from the original layout and rounding does not add up from one resize
    // to the next.
    if (!layout_.Captured()) layout_.Capture(page, DluX(Template()->width), DluY(Template()->height));
    layout_.ApplyWidth(width);
    const PatternGridPlace place = PatternGridOf(width, height);
    // At least 1, because QFont::setPixelSize does not accept zero or less, which a very narrow
    // page could give.
    const int fontPixels = std::max(1, WidthScale(width, 369.0)(12));
    QFont font = page->font();
    font.setPixelSize(fontPixels);
    const QFontMetrics metrics(font);
    // The margin for the labels is measured on the same scaled font the grid is given, with one
    // pixel to spare in each direction.
    const int labelW = metrics.horizontalAdvance(QChar('A')) + 1, labelH = metrics.height() + 1;
    // The window starts one label margin before the grid, so the squares and not the labels land
    // on the computed place. With place.left 60 and labelW 10 the window is at 50, and the squares
    // begin 10 pixels into it, at 60 again. The width for a cell of 30 is 10 + 8 * 30 + 1 = 251.
    const int x = place.left - labelW, y = place.top - labelH;
    grid_.MoveWindow(x, y, labelW + 8 * place.cell + 1, labelH + 8 * place.cell + 1);
    grid_.SetGeometry({labelW, labelH, place.cell}, fontPixels);
    return 0;
}

// Choosing another pattern reloads everything below it, choosing another placement only the
// squares. A new selection in the range list needs no handler, since the range commands read it
// when they run. Whatever is not handled here goes on to the base page.
bool CPageEvalPattern::OnCommand(int id, int code) {
    if (code == CBN_SELCHANGE) {
        if (id == IDC_PATTERN) {
            Refresh();
            return true;
        }
        if (id == IDC_PLACEMENT) {
            ShowPlacement();
            return true;
        }
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_ADD_PATTERN: OnAddPattern(); return true;
        case IDC_DELETE_PATTERN: OnDeletePattern(); return true;
        case IDC_DEFAULTS: OnDefaults(); return true;
        case IDC_ADD_RANGE: OnAddRange(); return true;
        case IDC_DELETE_RANGE: OnDeleteRange(); return true;
        case IDC_CHANGE_RANGE: OnChangeRange(); return true;
        case IDC_SPLIT_RANGE: OnSplitRange(); return true;
        case IDC_CHOOSE: OnChoose(); return true;
        case IDC_ADD_PLACEMENT: OnAddPlacement(); return true;
        case IDC_DELETE_PLACEMENT: OnDeletePlacement(); return true;
        case IDC_ROTATE: OnTurn(&RotatedSquare); return true;
        case IDC_MIRROR: OnTurn(&MirroredSquare); return true;
        default: break;
        }
    }
    return CPropertyPage::OnCommand(id, code);
}

// The combo is filled in table order, so its index is the pattern's index. Both an empty selection
// and an index beyond the count give -1, which callers must test before they index the table.
int CPageEvalPattern::Selected() const {
    const int sel = Item<CComboBox>(IDC_PATTERN).GetCurSel();
    return sel >= 0 && sel < g_EvalProfiles[slot_].patternCount ? sel : -1;
}

// Rebuilds the pattern list after the table changed. A wanted index that no longer exists falls
// back to the first pattern: with 4 patterns left, wanted 4 selects 0. Refresh runs even for an
// empty table, so that the controls are locked and cleared.
void CPageEvalPattern::RefillPatterns(int wanted) {
    EvalProfile& p = g_EvalProfiles[slot_];
    auto& combo = Item<CComboBox>(IDC_PATTERN);
    combo.ResetContent();
    for (int i = 0; i < p.patternCount; ++i) combo.AddString(p.patterns[i].name);
    if (p.patternCount > 0) combo.SetCurSel(wanted >= 0 && wanted < p.patternCount ? wanted : 0);
    Refresh();
}

void CPageEvalPattern::Refresh() {
    EvalProfile& p = g_EvalProfiles[slot_];
    const int sel = Selected();
    // With no pattern everything is switched off first and the two commands that still make sense
    // are switched on after it; the other order would lose them again, as the add button is in
    // kCommandButtons.
    if (sel < 0) {
        for (int id : kCommandButtons) EnableItem(id, false);
        for (int id : kLists) EnableItem(id, false);
        Item<CComboBox>(IDC_RANGE).ResetContent();
        Item<CComboBox>(IDC_PLACEMENT).ResetContent();
        SetDlgItemText(IDC_SQUARE_COUNT, u"");
        SetDlgItemText(IDC_PAIR_COUNT, u"");
        shown_.clear();
        grid_.SetSquares({}, 0);
        EnableItem(IDC_ADD_PATTERN, CanAddPattern(p));
        EnableItem(IDC_DEFAULTS, true);
        return;
    }
    EnableCommands(true);
    // Both the range and the placement list return to their first entry here, so a caller that
    // wants another one must select it afterwards.
    RefreshRanges(0);
    PatternDef& d = p.patterns[sel];
    auto& placements = Item<CComboBox>(IDC_PLACEMENT);
    placements.ResetContent();
    for (int k = 0; k < d.instanceCount; ++k)
        placements.AddString(u"盤面" + PatternNumber(k + 1) + u"/" + PatternNumber(d.instanceCount));
    if (d.instanceCount > 0) placements.SetCurSel(0);
    ShowPlacement();
}

// Switching off is unconditional, apart from the defaults button. Switching on first enables
// everything and then narrows it to what the tables allow, so a rule for a single button must come
// after the loops.
void CPageEvalPattern::EnableCommands(bool enable) {
    for (int id : kCommandButtons) EnableItem(id, enable);
    for (int id : kLists) EnableItem(id, enable);
    EnableItem(IDC_DEFAULTS, true);
    if (!enable) return;
    // What the tables allow: room for a pattern or a placement, and a range list
    // that is neither full nor a single range.
    const EvalProfile& p = g_EvalProfiles[slot_];
    EnableItem(IDC_ADD_PATTERN, CanAddPattern(p));
    EnableItem(IDC_ADD_PLACEMENT, CanAddPlacement(p));
    const int sel = Selected();
    if (sel < 0) return;
    PatternDef& d = g_EvalProfiles[slot_].patterns[sel];
    const bool ranges = d.stageCount > 0;
    EnableItem(IDC_RANGE, ranges);
    EnableItem(IDC_ADD_RANGE, UncoveredMoves(ListOf(d)) > 0);
    // At least two ranges are needed: a count of 1 fails the first test and 0 the second, so the
    // last range cannot be deleted.
    EnableItem(IDC_DELETE_RANGE, d.stageCount != 1 && ranges);
    EnableItem(IDC_CHANGE_RANGE, ranges);
    EnableItem(IDC_SPLIT_RANGE, ranges);
    EnableItem(IDC_DELETE_PLACEMENT, d.instanceCount != 1);
}

// Rebuilds the range list of the chosen pattern and selects the wanted range, or the first if that
// index is gone. The buttons are updated as well, because the number of ranges and the uncovered
// moves decide which are usable.
void CPageEvalPattern::RefreshRanges(int wanted) {
    const int sel = Selected();
    auto& combo = Item<CComboBox>(IDC_RANGE);
    combo.ResetContent();
    if (sel < 0) return;
    PatternDef& d = g_EvalProfiles[slot_].patterns[sel];
    for (int k = 0; k < d.stageCount; ++k) combo.AddString(StageRangeText(d.stageFrom[k], d.stageTo[k]));
    if (d.stageCount > 0) combo.SetCurSel(wanted >= 0 && wanted < d.stageCount ? wanted : 0);
    // Enabling is skipped while squares are being chosen, so a refill does not lift the lock.
    if (placing_ < 0) EnableCommands(true);
}

// Copies the selected placement from the table into shown_, replacing whatever was there. Squares
// not yet stored are lost, so WriteBack has to come first when they are to be kept.
void CPageEvalPattern::ShowPlacement() {
    const int sel = Selected();
    if (sel < 0) return;
    PatternDef& d = g_EvalProfiles[slot_].patterns[sel];
    SetDlgItemText(IDC_SQUARE_COUNT, PatternNumber(d.squareCount));
    SetDlgItemText(IDC_PAIR_COUNT, PatternNumber(d.mirrorPairs));
    // An empty selection gives -1, which is read as the first placement; WriteBack does the same,
    // so both address the same entry.
    const int placement = std::max(Item<CComboBox>(IDC_PLACEMENT).GetCurSel(), 0);
    shown_ = PlacementSquares(d, placement);
    grid_.SetSquares(shown_, d.mirrorPairs);
    EnableItem(IDC_DELETE_PLACEMENT, placing_ < 0 && d.instanceCount != 1);
}

// Stores shown_ into the selected placement. It is called only with a full set of squares: after
// the last one was chosen, or after a turn, whose buttons are locked during choosing.
void CPageEvalPattern::WriteBack() {
    const int sel = Selected();
    if (sel < 0) return;
    PatternDef& d = g_EvalProfiles[slot_].patterns[sel];
    StorePlacement(d, std::max(Item<CComboBox>(IDC_PLACEMENT).GetCurSel(), 0), shown_);
}

// ---- patterns ----

void CPageEvalPattern::OnAddPattern() {
    EvalProfile& p = g_EvalProfiles[slot_];
    // Room is tested before the dialog opens, so the user is not asked for a pattern that could
    // not be stored.
    if (!CanAddPattern(p) || addPattern_.DoModal() != IDOK) return;
    changeLevel = 1;
    if (!AppendPattern(p, addPattern_.name, addPattern_.squares, addPattern_.pairs)) return;
    RefillPatterns(p.patternCount - 1);
}

void CPageEvalPattern::OnDeletePattern() {
    const int sel = Selected();
    if (sel < 0) return;
    EvalProfile& p = g_EvalProfiles[slot_];
    CMyMessageBox box;
    // The second button, Cancel, is the default, so pressing Enter by reflex deletes nothing. The
    // name is read for the question while the entry still exists.
    if (box.Show(u"", this, MsgIcon::Warning, std::u16string(u"「") + p.patterns[sel].name + u"」を削除します",
                 MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    changeLevel = 1;
    DeletePattern(p, sel);
    RefillPatterns(sel);
}

void CPageEvalPattern::OnDefaults() {
    CMyMessageBox box;
    if (box.Show(u"", this, MsgIcon::Warning, kWarning, MB_OKCANCEL | MB_DEFBUTTON2) != IDOK) return;
    changeLevel = 1;
    // Choosing ends without bringing saved_ back, as those squares belong to the set about to be
    // replaced; the refill loads shown_ from the new one.
    placing_ = -1;
    ResetPatternSet(slot_);
    RefillPatterns(0);
}

// ---- ranges ----

void CPageEvalPattern::OnAddRange() {
    const int sel = Selected();
    if (sel < 0) return;
    PatternDef& d = g_EvalProfiles[slot_].patterns[sel];
    const auto gap = FirstGap(ListOf(d));
    if (gap.first < 0) return;
    CDlgArea dlg(this);
    dlg.title = StageDialogTitle(kPatternAddRange, kPatternRangeGroup);
    // The table counts moves from 0 and the dialog from 1: a gap stored as 10 to 19 is offered as
    // 11 to 20, and the answer is lowered by one again before it is added.
    dlg.start = gap.first + 1;
    dlg.end = gap.second + 1;
    dlg.coverage = CoverageMap(ListOf(d));
    if (dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    const int k = AddStageRange(ListOf(d), dlg.start - 1, dlg.end - 1);
    RemakePatternWeights(d);
    RefreshRanges(k);
}

void CPageEvalPattern::OnDeleteRange() {
    const int sel = Selected();
    const int range = Item<CComboBox>(IDC_RANGE).GetCurSel();
    // The range is tested as well as the pattern, because the combo gives -1 when nothing is
    // selected in it.
    if (sel < 0 || range < 0) return;
    PatternDef& d = g_EvalProfiles[slot_].patterns[sel];
    changeLevel = 1;
    DeleteStageRange(ListOf(d), range);
    RemakePatternWeights(d);
    RefreshRanges(range);
}

void CPageEvalPattern::OnChangeRange() {
    const int sel = Selected();
    const int range = Item<CComboBox>(IDC_RANGE).GetCurSel();
    if (sel < 0 || range < 0) return;
    PatternDef& d = g_EvalProfiles[slot_].patterns[sel];
    if (range >= d.stageCount) return;
    CDlgArea dlg(this);
    dlg.title = StageDialogTitle(kPatternChangeRange, kPatternRangeGroup);
    dlg.start = d.stageFrom[range] + 1;
    dlg.end = d.stageTo[range] + 1;
    dlg.coverage = CoverageMap(ListOf(d), range);
    if (dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    ChangeStageRange(ListOf(d), range, dlg.start - 1, dlg.end - 1);
    RefreshRanges(range);
}

void CPageEvalPattern::OnSplitRange() {
    const int sel = Selected();
    const int range = Item<CComboBox>(IDC_RANGE).GetCurSel();
    if (sel < 0 || range < 0) return;
    PatternDef& d = g_EvalProfiles[slot_].patterns[sel];
    if (range >= d.stageCount) return;
    CDlgDivide& dlg = divide_;
    dlg.title = StageDialogTitle(kPatternSplitRange, kPatternRangeGroup);
    // Both bounds belong to the range, hence the + 1: stored bounds 10 and 19 make 10 moves.
    dlg.largest = d.stageTo[range] - d.stageFrom[range] + 1;
    if (dlg.largest <= 0 || dlg.DoModal() != IDOK) return;
    changeLevel = 1;
    const int k = SplitStageRange(ListOf(d), range, dlg.moves);
    RemakePatternWeights(d);
    RefreshRanges(k);
}

// ---- placements and squares ----

void CPageEvalPattern::OnChoose() {
    if (Selected() < 0) return;
    saved_ = shown_;
    changeLevel = 1;
    placing_ = 0;
    shown_.clear();
    grid_.SetSquares(shown_, g_EvalProfiles[slot_].patterns[Selected()].mirrorPairs);
    EnableCommands(false);
}

// Leaves the choosing mode and unlocks the commands. With restore set, the squares from before
// choosing return to the grid; the table still holds its old ones, so nothing is written.
void CPageEvalPattern::EndPlacing(bool restore) {
    placing_ = -1;
    if (restore) shown_ = saved_;
    EnableCommands(true);
    const int sel = Selected();
    if (sel >= 0) grid_.SetSquares(shown_, g_EvalProfiles[slot_].patterns[sel].mirrorPairs);
}

// Takes the next square while choosing; at other times it does nothing. A negative square means a
// press outside the squares and gives up the whole choice.
void CPageEvalPattern::OnGridLeft(int square) {
    const int sel = Selected();
    if (placing_ < 0 || sel < 0) return;
    if (square < 0) {
        EndPlacing(true);
        return;
    }
    // A square can be used only once in a placement, so clicking one already chosen neither adds
    // it nor ends the choosing.
    if (std::find(shown_.begin(), shown_.end(), square) != shown_.end()) return;
    PatternDef& d = g_EvalProfiles[slot_].patterns[sel];
    shown_.resize(size_t(placing_));
    shown_.push_back(square);
    ++placing_;
    grid_.SetSquares(shown_, d.mirrorPairs);
    // For a pattern of 8 squares the first seven clicks return here; the eighth makes placing_ 8
    // and goes on to store the set.
    if (placing_ < d.squareCount) return;
    placing_ = -1;
    EnableCommands(true);
    // The squares must be stored before Refresh, which selects the first placement and reloads
    // shown_ from the table; the other way round the new squares would be lost.
    WriteBack();
    Refresh();
}

void CPageEvalPattern::OnGridRight(int square) {
    const int sel = Selected();
    if (placing_ < 0 || sel < 0) return;
    // With no square to take back, a right click gives up the choice, just as one outside the
    // squares does. Otherwise it undoes one step: with 3 chosen, the third is removed and the next
    // left click fills that position again.
    if (square < 0 || placing_ == 0) {
        EndPlacing(true);
        return;
    }
    --placing_;
    shown_.resize(size_t(placing_));
    grid_.SetSquares(shown_, g_EvalProfiles[slot_].patterns[sel].mirrorPairs);
}

// Maps each shown square through the given function, in place, so every square keeps its position
// in the list, and then stores the result in the selected placement only.
void CPageEvalPattern::OnTurn(int (*move)(int)) {
    const int sel = Selected();
    if (sel < 0) return;
    changeLevel = 1;
    for (int& sq : shown_) sq = move(sq);
    grid_.SetSquares(shown_, g_EvalProfiles[slot_].patterns[sel].mirrorPairs);
    WriteBack();
}

void CPageEvalPattern::OnAddPlacement() {
    const int sel = Selected();
    if (sel < 0) return;
    EvalProfile& p = g_EvalProfiles[slot_];
    PatternDef& d = p.patterns[sel];
    changeLevel = 1;
    const int added = AddPlacement(p, d);
    // A negative result means that no placement was added, so the lists are left as they are.
    if (added < 0) return;
    Refresh();
    // Refresh has gone back to the first placement, so the new one is selected again and its
    // squares are loaded.
    Item<CComboBox>(IDC_PLACEMENT).SetCurSel(added);
    ShowPlacement();
}

void CPageEvalPattern::OnDeletePlacement() {
    const int sel = Selected();
    if (sel < 0) return;
    PatternDef& d = g_EvalProfiles[slot_].patterns[sel];
    const int placement = Item<CComboBox>(IDC_PLACEMENT).GetCurSel();
    // The only placement of a pattern is kept, the same rule that disables the button.
    if (d.instanceCount == 1 || placement < 0) return;
    changeLevel = 1;
    DeletePlacement(d, placement);
    Refresh();
    // The placement now at the same index is shown; if the last one was deleted, the first is.
    // Deleting index 3 of 4 leaves a count of 3, and since 3 < 3 is false, index 0 is selected.
    Item<CComboBox>(IDC_PLACEMENT).SetCurSel(placement < d.instanceCount ? placement : 0);
    ShowPlacement();
}

} // namespace settingsui
