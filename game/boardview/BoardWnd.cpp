// The board window: creation, squares, hit test and redraw requests.
#include "game/boardview/BoardWnd.h"

#include <algorithm>

#include "game/document/Player.h"
#include "platform/base/JobFailure.h"
#include "platform/ui/StringTable.h"

namespace {

// Creates and tears down the board window, holds what its squares show and turns that into drawing
// on the canvas. Create builds the canvas and the first layers on the calling thread, then leaves
// the frame and glyph layers to a thread of their own. From then on SetSquare stores a code and
// DrawSquare copies prerendered layers onto the canvas; the window changes only at the Present or
// PresentRect that follows. HitTest turns window points back into the same numbering, row * 8 +
// column. Teardown joins both rendering threads before the window goes.
const ui::StringEntry kBoardStrings[] = {
    {361, u"初期化中"},
    {362, u"盤面入力;盤面入力　消去"},
    {363, u"第%d手目;終局 - 全%d手"},
    {364, u"ネット対局中"},
    {365, u"ネット対局観戦中"},
    {366, u"対局中"},
    {367, u"トレーニング中"},
    {368, u"盤面入力中"},
    {369, u"停止中 (オフライン)"},
    {370, u"停止中 (オンライン)"},
};

} // namespace

// The brace lists fill the arrays by position, so each value must stay at its field number: the
// seventh frame value, 50, is FRAME_COORD_SIZE, and a value inserted before it would shift every
// later field.
void DefaultBoardDesign(ThemeBoard& board, ThemeFrame& frame, ThemePiece& piece, ThemeMess& mess, ThemeSystem& system) {
    board = {0, 100, 100, 0, 0, 0xFFFFFF, 1, 0, 1, 0x00407820, 0x000000, 0x0000FF};
    frame = {0, 100, 0, 0xFFFFFF, 0, 60, 50, 100, 1, 1, 1, 1, 1, 1, 0xFFFFFF, 0x00203850};
    piece = {0,   0,  0,  0xFFFFFF,   100,      40,         60,         0,        0xFFFFFF,
             100, 40, 30, 0x00202020, 0xFFFFFF, 0x0000FFFF, 0x00F0F0F0, 0x000000, 0x000000FF};
    mess.fill(0);
    system.fill(0);
    system[SYSTEM_BACKGROUND_COLOR] = 0x00404040;
}

CWndBoard::CWndBoard() {
    ui::RegisterStringTable(kBoardStrings);
    statusText_ = ui::LoadStringField(361, 0);
    DefaultBoardDesign(board_, frame_, piece_, mess_, system_);
    for (int w = 0; w < kBoardRenderSlots; ++w) slots_[w].number = w;
}

// The timers need a live window, hence the handle and widget checks. The watchers are held through
// QPointer, which turns null when Qt has already destroyed the object, so the deletes cannot free
// one twice.
CWndBoard::~CWndBoard() {
    // Rendering threads use the canvas and the slots: they end before anything is freed.
    if (createThread_.Running()) createThread_.Join();
    // Raised only after the frame-and-glyph thread has been joined, so that thread is not asked to
    // stop here; only a running rebuild is.
    stop_ = 1;
    if (rebuildThread_.Running()) rebuildThread_.Join();
    if (GetSafeHwnd() && Widget()) KillTimer(0), KillTimer(1), KillTimer(2), KillTimer(3);
    if (GetSafeHwnd() && Widget()) KillTimer(kBoardTwoFingerTapTimer);
    delete touchWatch_.data();
    delete dragWatch_.data();
}

void CWndBoard::DestroyWindow() {
    if (createThread_.Running()) createThread_.Join();
    stop_ = 1;
    if (rebuildThread_.Running()) rebuildThread_.Join();
    FinishStop();
    // Cleared before the base class destroys the window: a redraw request handled from here on
    // returns at once.
    created_ = 0;
    CCustomWnd::DestroyWindow();
}

const ui::MessageMap* CWndBoard::GetMessageMap() const {
    // Built once, on the first call, and chained to the base class map.
    static const ui::MessageMap map = ui::MapOf<CWndBoard>(CCustomWnd::GetMessageMap())
                                          .Message(ui::WM_PAINT, &CWndBoard::OnPaint)
                                          .Message(ui::WM_SIZE, &CWndBoard::OnSize)
                                          .Message(ui::WM_APP, &CWndBoard::OnRedrawRequest)
                                          .Message(ui::WM_LBUTTONDOWN, &CWndBoard::OnLButtonDown)
                                          .Message(ui::WM_LBUTTONUP, &CWndBoard::OnLButtonUp)
                                          .Message(ui::WM_RBUTTONDOWN, &CWndBoard::OnRButtonDown)
                                          .Message(ui::WM_RBUTTONUP, &CWndBoard::OnRButtonUp)
                                          .Message(ui::WM_MOUSEMOVE, &CWndBoard::OnMouseMove)
                                          .Message(ui::WM_KEYUP, &CWndBoard::OnKeyUp)
                                          .Message(ui::WM_DROPFILES, &CWndBoard::OnDropFiles);
    return &map;
}

// Only the width sets the cell size: the canvas is 10 cells square, 8 for the squares and one for
// the margin on each side. Width 457 gives cells of 45 and a canvas of 450. An owner without a
// handle or widget is passed on as null, and the board is then no child window.
bool CWndBoard::Create(ui::CWnd* owner, int x, int y, int width, int height) {
    owner_ = owner;
    x = std::max(x, 0);
    y = std::max(y, 0);
    // 50 is ten cells of kBoardMinCellSize.
    width = std::max(width, 50);
    height = std::max(height, 50);
    const bool child = owner && owner->GetSafeHwnd() && owner->Widget();
    unsigned style = (inputEnabled_ ? ui::WS_ACCEPTFILES : 0u) | ui::WS_TABSTOP;
    if (child) style |= ui::WS_CHILD;
    if (!CCustomWnd::Create(child ? owner : nullptr, ui::Rect{x, y, x + width, y + height}, style)) return false;
    // Pictures the design asks for are loaded before BuildInitialLayers runs.
    if (frame_[FRAME_PICTURE_MODE] != 0) LoadDesignPicture(BOARDLAYER_FRAME_PICTURE);
    if (board_[BOARD_PICTURE_MODE] != 0) LoadDesignPicture(BOARDLAYER_BOARD_PICTURE);

    const int32_t s = std::max(width / 10, kBoardMinCellSize);
    cellSize_ = s;
    pendingCellSize_ = s;
    canvas_.CreateCanvas(10 * s, 10 * s);
    BuildInitialLayers(s);
    // DrawSquare is skipped while this is set, so it must be clear before the first full drawing.
    stretch_ = 0;
    DrawFullBoard();
    lastSizeCx_ = width;
    lastSizeCy_ = height;

    // Set before the thread starts; set afterwards, it could overwrite the 0 of a thread that had
    // already finished and stay at 1.
    createRunning_ = 1;
    platform::StartJobThread(
        createThread_, "board-glyphs",
        [this, s] {
            BuildFrameAndGlyphLayers(s);
            createRunning_ = 0;
        },
        [this] {
            ReleaseUnbuiltLayers();
            createRunning_ = 0;
        });

    AddTool(1, AreaRect(1, s), u"");
    AddTool(2, AreaRect(2, s), u"");
    AddTool(3, AreaRect(3, s), u"");
    // Tool 100 + i covers square i. With s = 40, i = 10 is column 2, row 1, and its rectangle runs
    // from (120, 80) to (160, 120).
    for (int i = 0; i < 64; ++i) {
        const int c = i % 8, r = i / 8;
        AddTool(100 + i, ui::Rect{(c + 1) * s, (r + 1) * s, (c + 2) * s, (r + 2) * s}, u"");
    }
    Host().BalloonsDesign(mess_, system_, smoothText_);
    WatchTouch();
    WatchDrags();
    // Until now DrawPlayerFace and OnRedrawRequest returned without drawing.
    created_ = 1;
    RefreshAreaTips();
    Present();
    return true;
}

// The pointers are kept and the players' pictures read through them later, so both must stay valid
// while set. Before Create only the state is stored.
void CWndBoard::SetPlayers(CPlayer* black, CPlayer* white) {
    players_[0] = black;
    players_[1] = white;
    for (Side& side : sides_) {
        side.talk = side.previousTalk = u"........";
        side.face = side.previousFace = 0;
    }
    if (created_) {
        SetPlayerFace(1, 0);
        SetPlayerFace(2, 0);
        DrawStatus();
        Present();
    }
}

// The talk option is read through its pointer at each phrase, so a change by the owner counts from
// the next one; with null, talk is on.
void CWndBoard::SetOwnerLinks(const CBitmap* background, int left, int top, const int32_t* talkOption) {
    background_ = background;
    ownerLeft_ = left;
    ownerTop_ = top;
    talkOption_ = talkOption;
}

// A suppressed board still draws on its canvas while the image delivery runs. The cast is needed
// because Host() is not const.
bool CWndBoard::MayDraw() const { return !suppress_ || const_cast<CWndBoard*>(this)->Host().ImageDeliveryRunning(); }

// Setting a code also removes the square's number mark. While drawing is held back only the stored
// state changes, and repeating the same code later returns early, so RedrawSquares has to bring
// the canvas up to date.
void CWndBoard::SetSquare(int column, int row, int32_t code, bool presentNow) {
    if (column < 0 || column > 7 || row < 0 || row > 7) return;
    Square& sq = squares_[row * 8 + column];
    // The same code with a mark on it must go on, since the redraw is what erases the mark.
    if (code == sq.code && sq.markKind == 0) return;
    sq.code = code;
    sq.markKind = 0;
    if (stretch_) return;
    if (!MayDraw()) return;
    DrawSquare(column, row);
    if (presentNow && !suppress_) {
        const int32_t s = cellSize_;
        PresentRect(s * (column + 1), s * (row + 1), s, s, true);
    }
}

void CWndBoard::DrawSquare(int column, int row) {
    const int32_t s = cellSize_;
    const int x = s * (column + 1), y = s * (row + 1);
    int32_t code = squares_[row * 8 + column].code;
    if (hideLastMove_) {
        if (code == SQUARE_BLACK_LAST)
            code = SQUARE_BLACK;
        else if (code == SQUARE_WHITE_LAST)
            code = SQUARE_WHITE;
    }
    // Code 18 draws layer 38, the disc turned by 90 degrees. The range ends at layer 56, just
    // below the first glyph layer.
    if (code >= 0 && code <= 36) {
        canvas_.DrawLayerAt(BOARDLAYER_DISC + code, x, y, true);
    } else if (code == SQUARE_EMPTY) {
        // An empty square is restored by copying the board face from the same position, in the
        // size of the disc layer, so the patch covers what a disc drew. The wait comes first
        // because the size is read from that layer, and the unlock ends it.
        int32_t w = 0, h = 0;
        canvas_.WaitLayerReady(BOARDLAYER_DISC);
        canvas_.GetLayerSize(BOARDLAYER_DISC, w, h);
        canvas_.UnlockLayer(BOARDLAYER_DISC);
        canvas_.DrawLayer(BOARDLAYER_FACE, x, y, x, y, w, h, false);
    } else if (code == SQUARE_HINT_BLACK || code == SQUARE_HINT_WHITE) {
        canvas_.DrawLayerAt(code == SQUARE_HINT_BLACK ? BOARDLAYER_HINT_BLACK : BOARDLAYER_HINT_WHITE, x, y, true);
    } else if (code == SQUARE_BLACK_LAST || code == SQUARE_WHITE_LAST) {
        canvas_.DrawLayerAt(code == SQUARE_BLACK_LAST ? BOARDLAYER_DISC : BOARDLAYER_DISC + 36, x, y, true);
        if (lastMoveOption_) canvas_.DrawLayerAt(BOARDLAYER_LAST_MOVE, x, y, false);
    }
}

void CWndBoard::RedrawSquares() {
    for (int column = 0; column < 8; ++column) {
        for (int row = 0; row < 8; ++row) {
            Square& sq = squares_[row * 8 + column];
            const uint8_t kind = sq.markKind;
            if (MayDraw() && !stretch_) DrawSquare(column, row);
            sq.markKind = kind;
            // The mark comes after its square, which would otherwise paint over it.
            if (kind != 0) DrawMark(row * 8 + column);
        }
    }
}

// With s = 40, the point (130, 90) gives i = 3 and j = 2, so square 10. The margin results count
// cells from the window's edge: 101 lies above the first column, and the top left corner is 100
// because the top margin is tested first.
int32_t CWndBoard::HitTest(int x, int y) const {
    const int32_t s = cellSize_;
    // Tested first because the status area lies in the tenth row, which the cell arithmetic below
    // reports as elsewhere or left margin.
    if (frame_[FRAME_SHOW_STATUS]) {
        const ui::Rect r = AreaRect(3, s);
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return BOARDHIT_STATUS;
    }
    if (s <= 0) return BOARDHIT_ELSEWHERE;
    const int i = x / s, j = y / s;
    if (j <= 0) return 100 + i;
    if (i <= 0) return 200 + j;
    if (i > 8 || j > 8) return BOARDHIT_ELSEWHERE;
    return (j - 1) * 8 + (i - 1);
}

// With s = 40 the areas span x 40 to 100, 120 to 180 and 240 to 360. The casts cut fractions off:
// with s = 45 white's area ends at 202, not 202.5.
ui::Rect CWndBoard::AreaRect(int which, int32_t s) const {
    const int top = static_cast<int>(9.2 * s), bottom = static_cast<int>(9.8 * s);
    switch (which) {
    case 1: return {s, top, static_cast<int>(2.5 * s), bottom};
    case 2: return {3 * s, top, static_cast<int>(4.5 * s), bottom};
    default: return {6 * s, top, 9 * s, bottom};
    }
}

void CWndBoard::DrawCoordinates() {
    if (frame_[FRAME_COORD_SIZE] == 0) return;
    canvas_.DrawLayerAt(BOARDLAYER_LETTERS, 0, 0, true);
    canvas_.DrawLayerAt(BOARDLAYER_DIGITS, 0, 0, true);
}

// The order matters: stale face pictures are renewed first, then the board face covers the whole
// canvas, so everything else has to be drawn after it.
void CWndBoard::DrawFullBoard() {
    RebuildFacesIfStale();
    const int32_t s = cellSize_;
    canvas_.DrawLayer(BOARDLAYER_FACE, 0, 0, 0, 0, 10 * s, 10 * s, false);
    DrawCoordinates();
    DrawStatus();
    RedrawSquares();
}

// lp chooses the part: 0 the whole board, 1 the coordinates and status row, 2 the squares. Other
// values are ignored.
ui::LRESULT CWndBoard::OnRedrawRequest(ui::WPARAM, ui::LPARAM lp) {
    if (lp < 0 || lp > 2 || !created_) return 0;
    if (stretch_ || paused_) return 0; // the rebuild posts again once the layers fit the canvas
    if (lp == 0) {
        DrawFullBoard();
    } else if (lp == 1) {
        DrawCoordinates();
        DrawStatus();
    } else {
        RedrawSquares();
    }
    Present();
    Host().BalloonsRelayout();
    return 0;
}

void CWndBoard::PostEvent(std::function<void(IBoardEvents&)> call) {
    if (!events_) return;
    // The receiver is checked again when the call runs, since SetEvents may have changed or
    // cleared it after the post; the event goes to whoever is set by then.
    eventPosts_.Post([this, call = std::move(call)] {
        if (events_) call(*events_);
    });
}

void CWndBoard::PostPress(int square, bool withRight) {
    PostEvent([square, withRight](IBoardEvents& e) { e.OnBoardPress(square, withRight); });
}
