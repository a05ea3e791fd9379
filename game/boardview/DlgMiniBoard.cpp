/*
 * Replays a recorded line of moves and shows it in a small window of its own. CMiniBoardLine holds
 * the start position and the moves and works out the position and texts for any move number;
 * CDlgMiniBoard draws them. Keys, wheel, scroll bar, menu and playback timer all step through
 * CDlgMiniBoard::ShowMove, which keeps the bar, the texts and the picture in line with each other.
 * The load target and the count of open boards are shared by all windows. CMiniBoardKeeper hands
 * boards to a modal dialog's window and takes them back before that window goes.
 */
#include "game/boardview/DlgMiniBoard.h"

#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QPoint>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "game/boardview/ChildBoard.h"
#include "game/graphics/qt/Raster.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ScrollBarWheel.h"
#include "platform/ui/TouchMouse.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/ReversiBoard.h"

namespace {

// Not owned, and null until SetLoadTarget runs; until then loading into the main board does
// nothing.
ui::CWnd* g_loadView = nullptr;
unsigned g_loadMessage = 0;
// Counts objects from constructor to destructor, whether or not their window was made.
int32_t g_open = 0;

int32_t MiniTrunc(double v) { return static_cast<int32_t>(v); }

std::u16string MiniNumber(int32_t n) {
    std::u16string out;
    for (char c : std::to_string(n)) out.push_back(static_cast<char16_t>(c));
    return out;
}

// Red is the low byte in these colours: kMarker has E0 of red and 20 each of green and blue.
constexpr uint32_t kEmptySquare = 0x206020; // COLORREF
constexpr uint32_t kGrid = 0x103010;
constexpr uint32_t kMarker = 0x2020E0;

} // namespace

// ---- the line ----

void CMiniBoardLine::SetGame(const BoardCells& cells, int32_t side, const MoveList& moves) {
    // Any side other than white is taken as black.
    start_ = cells;
    side_ = side == COLOR_WHITE ? COLOR_WHITE : COLOR_BLACK;
    const int32_t count = CWndChildBoard::ValidMoveCount(moves);
    // The whole list is set to end bytes first, so nothing of an earlier, longer line stays behind
    // the new moves.
    std::memset(moves_.data(), kMoveListEnd, 64);
    // A bad record gives -1 and so becomes an empty line; the start position is still shown.
    count_ = count < 0 ? 0 : count;
    std::copy_n(moves.data(), count_, moves_.data());
    ShowMove(count_);
}

// Replays from the start position each time, so stepping back needs no undo and the result depends
// only on n. The clamp lets callers pass one move too few or too many.
void CMiniBoardLine::ShowMove(int32_t n) {
    n = std::clamp(n, 0, count_);
    CReversiBoard board;
    board.SetCells(start_);
    board.SetSideToMove(side_);
    // The low seven bits of a move are the square and the top bit means black. The colour comes
    // from the byte, not from taking turns, so a pass needs no entry of its own.
    for (int32_t i = 0; i < n; ++i)
        board.PlayMove(static_cast<uint8_t>(moves_[i] & 0x7F), (moves_[i] & 0x80) ? COLOR_BLACK : COLOR_WHITE);
    board.GetCells(cells_);
    int32_t black = 0, white = 0;
    for (int32_t s = 0; s < 64; ++s) {
        black += cells_[s] == COLOR_BLACK;
        white += cells_[s] == COLOR_WHITE;
    }
    countText_ = u"先手" + MiniNumber(black) + u" / 後手" + MiniNumber(white);
    if (n == 0) {
        moveText_ = u"開始局面";
    } else {
        const uint8_t b = moves_[n - 1];
        // Squares run row by row from A1: byte 0x93 is black on square 19, column 19 & 7 = 3 and
        // row 19 >> 3 = 2, which reads D3.
        const int32_t square = b & 0x7F;
        moveText_ = u"第" + MiniNumber(n) + u"手目 " + ((b & 0x80) ? u"先手" : u"後手") +
                    static_cast<char16_t>(u'A' + (square & 7)) + static_cast<char16_t>(u'1' + (square >> 3));
        uint8_t list[64];
        // The suffix depends on the position reached, not on n being the last move: neither colour
        // has a move left in it.
        if (board.GetMoveListFor(list, COLOR_BLACK) == 0 && board.GetMoveListFor(list, COLOR_WHITE) == 0)
            moveText_ += u" (投了)";
    }
    current_ = n;
}

// The caller provides 129 bytes. Byte 0 is the side, bytes 1 to 64 the start position, and the
// moves follow from byte 65. The whole line goes in, whichever move is being shown.
void CMiniBoardLine::MakeLoadBlock(uint8_t* block) const {
    std::memset(block, 0, 129);
    block[0] = static_cast<uint8_t>(side_);
    std::memcpy(block + 1, start_.data(), 64);
    std::memcpy(block + 65, moves_.data(), count_);
    block[65 + count_] = kMoveListEnd;
    // The second end byte is written only where it fits: with 60 moves the two land on bytes 125
    // and 126, while with 63 the first takes byte 128, the last of the block.
    if (count_ < 63) block[66 + count_] = kMoveListEnd;
}

// ---- the window ----

void CDlgMiniBoard::SetLoadTarget(ui::CWnd* view, unsigned message) {
    g_loadView = view;
    g_loadMessage = message;
}

int32_t CDlgMiniBoard::OpenCount() { return g_open; }

// Builds both context menus once: popups_[0] is for a board at rest and popups_[1] for one
// playing. They differ only in the play or stop entry.
CDlgMiniBoard::CDlgMiniBoard() {
    for (int i = 0; i < 2; ++i) {
        popups_[i].AppendMenu(ID_MINI_RECORD_MODE, u"棋譜モード(&M)");
        popups_[i].CheckMenuItem(ID_MINI_RECORD_MODE, 1);
        popups_[i].AppendSeparator();
        if (i == 0)
            popups_[i].AppendMenu(ID_MINI_PLAY, u"棋譜再生開始(&P)");
        else
            popups_[i].AppendMenu(ID_MINI_STOP, u"棋譜再生停止(&S)");
        popups_[i].AppendMenu(ID_MINI_FIRST, u"開始局面へ(&T)");
        popups_[i].AppendMenu(ID_MINI_LAST, u"最終局面へ(&B)");
        popups_[i].AppendSeparator();
        popups_[i].AppendMenu(ID_MINI_LOAD, u"メイン盤面に読込(&L)");
    }
    ++g_open;
}

CDlgMiniBoard::~CDlgMiniBoard() {
    --g_open;
    DestroyWindow();
}

namespace {

// The window's template: 149 x 202 dialog units with the move text and the disc
// counts in one line under the board. The board is drawn in the client area; the
// scroll bar takes the bottom of it.
// clang-format off
const ui::DialogTemplate kMiniBoardTemplate{
    220, u"", 149, 202, 9,
    {
        {ui::Ctl::Static, IDC_MINI_MOVE_TEXT, u"", 5, 178, 81, 8},
        {ui::Ctl::Static, IDC_MINI_COUNT_TEXT, u"", 89, 178, 56, 8},
    }};
// clang-format on

} // namespace

int32_t CDlgMiniBoard::ClientWidth() { return ui::UnitsOf(kMiniBoardTemplate).X(kMiniBoardTemplate.width); }
int32_t CDlgMiniBoard::ClientHeight() { return ui::UnitsOf(kMiniBoardTemplate).Y(kMiniBoardTemplate.height); }

// On failure no bar or text control exists. SetGame may run before this, because ShowMove skips
// the parts that are not there yet; the texts are therefore filled from line_ at the end.
bool CDlgMiniBoard::Create(std::u16string_view caption, int32_t x, int32_t y) {
    if (!CCustomWnd::Create(nullptr, {x, y, x + ClientWidth(), y + ClientHeight()}, ui::WS_TABSTOP | ui::WS_FIXEDFRAME,
                            caption))
        return false;
    // Dark like every dialog when the desktop is; the face under the board follows.
    ui::SetDarkTitleBar(this);
    // A finger held on the board is a right click: it opens the menu.
    ui::WatchTouchPressAndHold(*this, true);
    bar_ = new QScrollBar(Qt::Horizontal, Widget());
    // actionTriggered comes from the user's actions and not from setValue, so the setValue in
    // ShowMove does not call back into this. Qt has already moved sliderPosition when the signal
    // arrives, but not yet value, so a drag reads sliderPosition.
    QObject::connect(bar_, &QScrollBar::actionTriggered, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: ShowMove(line_.Current() - 1); break;
        case QAbstractSlider::SliderSingleStepAdd: ShowMove(line_.Current() + 1); break;
        // A page is two moves here, whatever page step the bar has.
        case QAbstractSlider::SliderPageStepSub: ShowMove(line_.Current() - 2); break;
        case QAbstractSlider::SliderPageStepAdd: ShowMove(line_.Current() + 2); break;
        case QAbstractSlider::SliderToMinimum: ShowMove(0); break;
        case QAbstractSlider::SliderToMaximum: ShowMove(line_.MoveCount()); break;
        case QAbstractSlider::SliderMove: ShowMove(bar_->sliderPosition()); break;
        default: break;
        }
    });
    ui::RouteScrollBarWheel(*bar_, [this](int delta) { Wheel(delta); });
    const QFont dialogFont = ui::DialogFont(kMiniBoardTemplate);
    // The template's order matters: control 0 is the move text and control 1 the counts, and
    // PlaceTexts relies on the same indices.
    moveText_ = ui::CreateControl(kMiniBoardTemplate.controls[0], Widget(), this, nullptr);
    countText_ = ui::CreateControl(kMiniBoardTemplate.controls[1], Widget(), this, nullptr);
    for (ui::CControl* text : {moveText_.get(), countText_.get()}) text->Widget()->setFont(dialogFont);
    PlaceTexts();
    moveText_->SetWindowText(line_.MoveText());
    countText_->SetWindowText(line_.CountText());
    SetRecordMode(0);
    SetFocus();
    return true;
}

void CDlgMiniBoard::SetGame(const BoardCells& cells, int32_t side, const MoveList& moves) {
    line_.SetGame(cells, side, moves);
    playing_ = false;
    ShowMove(line_.MoveCount());
}

// The one way to change the shown move. Each part is tested for null because a line can be set
// before the window is made.
void CDlgMiniBoard::ShowMove(int32_t n) {
    line_.ShowMove(n);
    if (bar_) {
        // The range goes first, since the bar limits a value to its range: with an old range of 0
        // to 10, a value of 40 would stop at 10.
        bar_->setRange(0, line_.MoveCount());
        bar_->setValue(line_.Current());
    }
    if (moveText_) moveText_->SetWindowText(line_.MoveText());
    if (countText_) countText_->SetWindowText(line_.CountText());
    if (Widget()) Invalidate();
}

void CDlgMiniBoard::SetRecordMode(int32_t mode) {
    recordMode_ = mode;
    popups_[0].CheckMenuItem(ID_MINI_RECORD_MODE, mode ? 1 : 0);
}

// Both menu commands and the double click come here, so playing_ alone decides between start and
// stop. Starting at the end of the line goes back to the start position first.
void CDlgMiniBoard::TogglePlayback() {
    if (playing_) {
        playing_ = false;
        KillTimer(0);
        return;
    }
    if (line_.Current() == line_.MoveCount()) ShowMove(0);
    playing_ = true;
    SetTimer(0, 1000);
}

// Playback ends one tick after the last move appears: a line of 3 moves played from the start
// shows them on ticks 1 to 3 and stops on tick 4. Stepping by hand meanwhile just changes where
// the next tick goes on.
void CDlgMiniBoard::OnTimer(unsigned id) {
    if (id != 0) return;
    if (line_.Current() < line_.MoveCount()) {
        ShowMove(line_.Current() + 1);
        return;
    }
    playing_ = false;
    KillTimer(0);
}

void CDlgMiniBoard::LoadIntoMainBoard() {
    if (!g_loadView || !g_loadMessage) return;
    auto* block = new uint8_t[129];
    line_.MakeLoadBlock(block);
    // A posted block belongs to the receiver; when posting fails nobody else will free it, so it
    // is freed here.
    if (!g_loadView->PostMessage(g_loadMessage, 0, reinterpret_cast<ui::LPARAM>(block))) delete[] block;
}

// closing_ keeps a second close from queuing a second delete. The object must have been made with
// new, and nobody else may delete it once it is closed.
void CDlgMiniBoard::OnClose() {
    if (closing_) return;
    closing_ = true;
    KillTimer(0);
    DestroyWindow();
    // The window deletes itself once the message that closed it has returned.
    QTimer::singleShot(0, [this] { delete this; });
}

void CDlgMiniBoard::Render(PixelSurface& surface) {
    const ui::Rect client = GetClientRect();
    // At least 8, so that a cell is never less than one pixel wide.
    const int32_t width = std::max(8, client.Width());
    // The scale is 1 at a width of 261. There a cell is 32 pixels (32.6 cut) and disc is 31 (31.03
    // cut), which leaves a one-pixel gap where the dark fill below shows as the grid.
    scale_ = width * 0.0038314176245210726;
    const int32_t cell = MiniTrunc(width * 0.125);
    const int32_t disc = MiniTrunc(cell * 0.9696969696969697);
    CRaster r(surface);
    // Under the board the dialog's own face shows, behind its two texts.
    const QColor face = Widget() ? Widget()->palette().color(QPalette::Window) : QColor(Qt::lightGray);
    // Packs the palette colour with red in the low byte, as the raster's other colours are.
    r.FillRect(0, 0, surface.width, surface.height,
               static_cast<uint32_t>(face.red() | face.green() << 8 | face.blue() << 16));
    r.FillRect(0, 0, 8 * cell, 8 * cell, 0x202020);
    const bool record = recordMode_ != 0;
    // The record view begins with the start position and adds the moves played, without the discs
    // they turn; the normal view takes the replayed position.
    const BoardCells& shown = record ? line_.Start() : line_.Cells();
    const int32_t current = line_.Current();
    // The square of the last move shown, or -1 at the start position, where there is none to mark.
    const int32_t marker = current >= 1 ? (line_.Moves()[current - 1] & 0x7F) : -1;
    // Paints the empty square before any disc, so drawing a cell again fully replaces what was
    // there. A value that is neither black nor white leaves it empty.
    auto drawCell = [&](int32_t square, int32_t value) {
        const int32_t x = MiniTrunc((square % 8) * cell), y = MiniTrunc((square / 8) * cell);
        r.SetPen(kGrid, 1);
        r.SetBrush(kEmptySquare);
        r.FillRect(x, y, disc, disc, kEmptySquare);
        if (value == COLOR_BLACK || value == COLOR_WHITE) {
            r.SetPen(0x404040, 1);
            r.SetBrush(value == COLOR_BLACK ? 0x101010 : 0xF0F0F0);
            r.Ellipse(x + 1, y + 1, x + disc - 1, y + disc - 1);
        }
    };
    for (int32_t s = 0; s < 64; ++s) drawCell(s, shown[s]);
    TextFont font;
    font.height = std::max(1, MiniTrunc(scale_ * 18));
    if (record) {
        r.SetFont(font);
        for (int32_t k = 1; k <= current; ++k) {
            const uint8_t b = line_.Moves()[k - 1];
            const int32_t square = b & 0x7F;
            drawCell(square, (b & 0x80) ? COLOR_BLACK : COLOR_WHITE);
            const int32_t x = (square % 8) * cell, y = (square / 8) * cell;
            // One-digit numbers start further right (11 against 7 units) to sit near the middle of
            // the disc, and each number is in the opposite shade of its disc.
            r.TextOut(x + MiniTrunc((k < 10 ? 11 : 7) * scale_), y + MiniTrunc(7 * scale_), MiniNumber(k),
                      (b & 0x80) ? 0xFFFFFF : 0x000000);
        }
    }
    if (marker >= 0) {
        const int32_t x = (marker % 8) * cell, y = (marker / 8) * cell;
        const int32_t m = std::max(1, MiniTrunc(4 * scale_));
        // Low on the left of the cell: at scale 1 a 4-pixel square at (2, 27), which ends exactly
        // at the 31 pixels of the drawn square.
        r.FillRect(x + MiniTrunc(2 * scale_), y + MiniTrunc(27 * scale_), m, m, kMarker);
    }
}

void CDlgMiniBoard::PlaceTexts() {
    // A size message can come before Create has made the texts.
    if (!moveText_ || !countText_) return;
    // The texts keep their places in the template's dialog units.
    const ui::DialogUnits u = ui::UnitsOf(kMiniBoardTemplate);
    for (ui::CControl* text : {moveText_.get(), countText_.get()}) {
        const ui::ControlDef& def = kMiniBoardTemplate.controls[text == moveText_.get() ? 0 : 1];
        text->MoveWindow(u.X(def.x), u.Y(def.y), u.X(def.w), u.Y(def.h));
    }
}

const ui::MessageMap* CDlgMiniBoard::GetMessageMap() const {
    static const ui::MessageMap map = ui::MapOf<CDlgMiniBoard>(CCustomWnd::GetMessageMap())
                                          .Message(ui::WM_PAINT, &CDlgMiniBoard::OnPaint)
                                          .Message(ui::WM_KEYDOWN, &CDlgMiniBoard::OnKeyDown)
                                          .Message(ui::WM_KEYUP, &CDlgMiniBoard::OnKeyUp)
                                          .Message(ui::WM_MOUSEWHEEL, &CDlgMiniBoard::OnWheel)
                                          .Message(ui::WM_RBUTTONUP, &CDlgMiniBoard::OnRButtonUp)
                                          .Message(ui::WM_LBUTTONDBLCLK, &CDlgMiniBoard::OnDblClk)
                                          .Message(ui::WM_SIZE, &CDlgMiniBoard::OnSize)
                                          .Command(ID_MINI_RECORD_MODE, &CDlgMiniBoard::OnRecordMode)
                                          .Command(ID_MINI_PLAY, &CDlgMiniBoard::TogglePlayback)
                                          .Command(ID_MINI_STOP, &CDlgMiniBoard::TogglePlayback)
                                          .Command(ID_MINI_FIRST, &CDlgMiniBoard::OnFirst)
                                          .Command(ID_MINI_LAST, &CDlgMiniBoard::OnLast)
                                          .Command(ID_MINI_LOAD, &CDlgMiniBoard::LoadIntoMainBoard);
    return &map;
}

ui::LRESULT CDlgMiniBoard::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    QImage& image = *reinterpret_cast<ui::PaintContext*>(lp)->buffer;
    // The surface counts its stride in 32-bit pixels, while QImage gives bytes per line.
    PixelSurface s{reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                   static_cast<int32_t>(image.bytesPerLine() / 4)};
    Render(s);
    return 0;
}

// The bar lies along the bottom edge at its preferred height and follows the window's width; the
// texts do not depend on the size.
ui::LRESULT CDlgMiniBoard::OnSize(ui::WPARAM, ui::LPARAM lp) {
    const int w = ui::LoWord(static_cast<uintptr_t>(lp)), h = ui::HiWord(static_cast<uintptr_t>(lp));
    if (bar_) {
        const int bh = bar_->sizeHint().height();
        bar_->setGeometry(0, h - bh, w, bh);
    }
    PlaceTexts();
    Invalidate();
    return 0;
}

ui::LRESULT CDlgMiniBoard::OnKeyDown(ui::WPARAM vk, ui::LPARAM) {
    switch (static_cast<int>(vk)) {
    case ui::VK_RIGHT: ShowMove(line_.Current() + 1); break;
    case ui::VK_LEFT: ShowMove(line_.Current() - 1); break;
    case ui::VK_UP: ShowMove(line_.MoveCount()); break;
    case ui::VK_DOWN: ShowMove(0); break;
    // The object is still alive when this returns, because OnClose leaves the delete to the event
    // loop.
    case ui::VK_ESCAPE: OnClose(); break;
    default: break;
    }
    return 0;
}

ui::LRESULT CDlgMiniBoard::OnKeyUp(ui::WPARAM vk, ui::LPARAM) {
    if (static_cast<int>(vk) == ui::VK_APPS) {
        // From the window's outer corner, its title bar included.
        const ui::Rect window = GetWindowRect();
        OpenMenu(window.left + 20, window.top + 50);
    }
    return 0;
}

ui::LRESULT CDlgMiniBoard::OnWheel(ui::WPARAM wp, ui::LPARAM) {
    Wheel(ui::HiWord(wp));
    return 0;
}

// Only the sign of delta counts, so a large delta still moves one step.
void CDlgMiniBoard::Wheel(int delta) {
    if (delta < 0)
        ShowMove(line_.Current() + 1);
    else if (delta > 0)
        ShowMove(line_.Current() - 1);
}

ui::LRESULT CDlgMiniBoard::OnRButtonUp(ui::WPARAM, ui::LPARAM lp) {
    const QPoint p =
        Widget()->mapToGlobal(QPoint(ui::LoWord(static_cast<uintptr_t>(lp)), ui::HiWord(static_cast<uintptr_t>(lp))));
    OpenMenu(p.x(), p.y());
    return 0;
}

ui::LRESULT CDlgMiniBoard::OnDblClk(ui::WPARAM, ui::LPARAM) {
    TogglePlayback();
    return 0;
}

void CDlgMiniBoard::OpenMenu(int x, int y) { popups_[playing_ ? 1 : 0].TrackPopupMenu(x, y, this); }

void CDlgMiniBoard::OnRecordMode() {
    // The view is switched between 0 and 2; Render asks only whether the mode is non-zero.
    SetRecordMode(recordMode_ ? 0 : 2);
    Invalidate();
}

// ---- boards kept over a modal dialog ----

namespace {

// The dialog shown again after a minimise. Some window managers restack a modal
// dialog that comes back above every window of its own; its boards are raised
// again once the restore has been handled.
bool IsRestore(const QWidget& dialog, const QEvent& e) {
    // Spontaneous events come from the window system, so a show made by the program itself does
    // not count. A state change counts whenever the dialog is not minimised after it.
    return ((e.type() == QEvent::Show && e.spontaneous()) || e.type() == QEvent::WindowStateChange) &&
           !(dialog.windowState() & Qt::WindowMinimized);
}

} // namespace

// Watches the dialog's window: when it hides, its boards are let go before the
// window (and with it every window of its own) is deleted. A hide that comes
// from the window system (the dialog minimised) is no end of the dialog: its
// boards stay its own, or they would be shut out by it once it is restored.
class CMiniBoardKeeper::Watch : public QObject {
public:
    // As a child of the dialog's window the watch is deleted along with it; the keeper's QPointer
    // then turns null.
    Watch(QWidget* dialog, CMiniBoardKeeper* keeper) : QObject(dialog), keeper_(keeper) {
        dialog->installEventFilter(this);
    }
    // Returns false throughout, so the dialog still handles its events. The delayed raise is tied
    // to this object and is dropped if the watch goes first.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != parent()) return false;
        if (e->type() == QEvent::Hide && !e->spontaneous())
            keeper_->Release();
        else if (IsRestore(*static_cast<QWidget*>(watched), *e))
            QTimer::singleShot(0, this, [keeper = keeper_] { keeper->RaiseBoards(); });
        return false;
    }

private:
    // Not owned. The keeper deletes its watch in its destructor, so this pointer does not outlive
    // it.
    CMiniBoardKeeper* keeper_;
};

void SetTransientOwner(QWidget& window, QWidget* owner) {
    // A native window made before the reparenting does not learn its new owner by
    // itself; one made later takes it from its parent.
    if (QWindow* handle = window.windowHandle()) handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
}

CMiniBoardKeeper::CMiniBoardKeeper() = default;

CMiniBoardKeeper::~CMiniBoardKeeper() {
    // Frees the boards from the dialog first, so they outlive the keeper. The watch may already be
    // gone with its dialog; deleting null does nothing.
    Release();
    delete watch_.data();
}

void CMiniBoardKeeper::Adopt(ui::CWnd& dialog, CDlgMiniBoard& mini) {
    QWidget* w = mini.Widget();
    QWidget* owner = dialog.Widget() ? dialog.Widget()->window() : nullptr;
    if (!w || !owner) return;
    // One watch serves all boards of the same dialog window; another dialog replaces it.
    if (!watch_ || watch_->parent() != owner) {
        delete watch_.data();
        watch_ = new Watch(owner, this);
    }
    // Place and visibility are read before setParent, which hides a widget and can move it, and
    // are put back afterwards.
    const QRect geometry = w->geometry();
    const bool shown = !w->isHidden();
    // A dialog window: the window manager keeps it above the window it is
    // transient for, also when that one is minimised and restored. A plain window
    // carries no transient hint on X11, and is restored behind the dialog.
    // The frame's own hints (a fixed frame with the close box only) stay.
    w->setParent(owner, (w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    w->setGeometry(geometry);
    SetTransientOwner(*w, owner);
    if (shown) w->show();
    // The QPointer tells whether mini may still be used: it turns null when the board's widget is
    // destroyed, and the plain pointer must not be followed after that.
    boards_.emplace_back(&mini, QPointer<QWidget>(w));
}

// Boards whose widget is gone are skipped. The list is emptied at the end, so the destructor's
// call after a hide finds nothing to do.
void CMiniBoardKeeper::Release() {
    for (auto& [mini, widget] : boards_) {
        if (!widget) continue;
        const QRect geometry = widget->geometry();
        // Not hidden by hand: a board hidden with its dialog shows again.
        const bool shown = !widget->isHidden();
        widget->setParent(nullptr, (widget->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
        widget->setGeometry(geometry);
        SetTransientOwner(*widget, nullptr);
        if (shown) widget->show();
    }
    boards_.clear();
}

// Raises in the order of adoption, so the board adopted last ends on top.
void CMiniBoardKeeper::RaiseBoards() {
    for (auto& [mini, widget] : boards_)
        if (widget && !widget->isHidden()) widget->raise();
}

CDlgMiniBoard* CMiniBoardKeeper::Last() const {
    // Searches from the newest board back and passes over those already closed.
    for (auto it = boards_.rbegin(); it != boards_.rend(); ++it)
        if (it->second) return it->first;
    return nullptr;
}
