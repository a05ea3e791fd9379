/*
 * Draws a small Reversi board with coordinate labels into the pixel buffer picture_, which OnPaint
 * copies to the window. Create or Recreate sizes the buffer and must come before drawing. SetGame
 * replays moves through the engine and shows the resulting position, while DrawPosition lays the
 * discs down unflipped and numbers them. Both check the list with ValidMoveCount first and fall
 * back to an empty picture when it is rejected.
 */
#include "game/boardview/ChildBoard.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <string>

#include "game/graphics/qt/Raster.h"
#include "platform/ui/DarkMode.h"
#include "shared/engine/ReversiBoard.h"

namespace {

constexpr uint32_t kBoardGreen = 0x008000;
constexpr uint32_t kSquare = 0x808020;
constexpr int32_t kMaxShownMoves = 60;

// The surface refers to the buffer's own pixels, so whatever a raster draws on it lands in the
// buffer. Rows follow each other without padding.
PixelSurface SurfaceOf(PixelBuffer32& b) { return PixelSurface{b.Data(), b.Width(), b.Height(), b.Width()}; }

std::u16string Number(int32_t n) {
    std::u16string out;
    for (char c : std::to_string(n)) out.push_back(static_cast<char16_t>(c));
    return out;
}

// The coordinate labels are black; on a dark face (the dialogs are dark on a dark
// desktop) they take the face's own text colour, so that they stay readable.
uint32_t LabelColour() {
    const uint32_t face = ui::ButtonFaceColorRef();
    // Red is the low byte of a COLORREF. The weights add up to 1000, so luma stays within 0 to
    // 255: a face of 0xF0F0F0 gives 240 and black labels, 0x202020 gives 32 and the text colour.
    const int32_t luma = ((face & 0xFF) * 299 + (face >> 8 & 0xFF) * 587 + (face >> 16 & 0xFF) * 114) / 1000;
    return luma < 128 ? ui::ButtonTextColorRef() : 0x000000;
}

} // namespace

CWndChildBoard::CWndChildBoard() = default;

// The window goes while the picture and the other members still exist.
CWndChildBoard::~CWndChildBoard() { DestroyWindow(); }

bool CWndChildBoard::Create(ui::CWnd* dialog, int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight) {
    cw_ = std::max(1, cellWidth);
    ch_ = std::max(1, cellHeight);
    // Ten cells each way: eight for the board and a margin of one on every side, with labels in
    // the top and left ones. Cells of 20 by 20 give a picture of 200 by 200.
    picture_ = PixelBuffer32(10 * cw_, 10 * ch_);
    ClearPicture();
    // Kept so that Recreate can make the window later without being given the parent again.
    dialog_ = dialog;
    // A picture only: a click on it leaves the focus on the dialog's control.
    return CCustomWnd::Create(dialog, {x, y, x + 10 * cw_, y + 10 * ch_},
                              ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_NOFOCUS);
}

// A board already on screen keeps its window: it takes the new place and cell
// size with an empty picture, which the owner draws again.
bool CWndChildBoard::Recreate(int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight) {
    if (!GetSafeHwnd()) return Create(dialog_, x, y, cellWidth, cellHeight);
    cw_ = std::max(1, cellWidth);
    ch_ = std::max(1, cellHeight);
    picture_ = PixelBuffer32(10 * cw_, 10 * ch_);
    ClearPicture();
    MoveWindow(x, y, 10 * cw_, 10 * ch_);
    ShowWindow(true);
    return true;
}

void CWndChildBoard::ClearPicture() {
    // The face colour is a COLORREF, with red and blue the other way round from the buffer's
    // pixels.
    std::fill(picture_.Data(), picture_.Data() + picture_.Size(), SwapRedBlue(ui::ButtonFaceColorRef()));
    if (GetSafeHwnd()) Invalidate();
}

// Counts the moves up to the end mark, or to 64 entries if there is none. An off-board square or
// more than 60 moves gives -1; an empty list is valid and gives 0.
int32_t CWndChildBoard::ValidMoveCount(const MoveList& moves) {
    int32_t n = 0;
    while (n < 64 && moves[n] != kMoveListEnd) {
        if ((moves[n] & 0x7F) > 63) return -1;
        ++n;
    }
    return n <= kMaxShownMoves ? n : -1;
}

// The top bit of a move is its colour and the low seven its square: 147 is black on square 19. As
// each move names its colour, a pass needs no entry. The count must come from ValidMoveCount.
BoardCells CWndChildBoard::Replay(const BoardCells& cells, int32_t side, const MoveList& moves, int32_t count) {
    CReversiBoard board;
    board.SetCells(cells);
    board.SetSideToMove(side);
    for (int32_t i = 0; i < count; ++i)
        board.PlayMove(static_cast<uint8_t>(moves[i] & 0x7F), (moves[i] & 0x80) ? COLOR_BLACK : COLOR_WHITE);
    BoardCells out;
    board.GetCells(out);
    return out;
}

bool CWndChildBoard::SetGame(const BoardCells& cells, int32_t side, const MoveList& moves) {
    const int32_t count = ValidMoveCount(moves);
    if (count < 0 || (side != COLOR_BLACK && side != COLOR_WHITE)) {
        ClearPicture();
        return false;
    }
    DrawCells(Replay(cells, side, moves, count));
    return true;
}

void CWndChildBoard::DrawFrame(const BoardCells& cells) {
    PixelSurface s = SurfaceOf(picture_);
    CRaster r(s);
    // Only the eight by eight field is filled; the margins keep the background laid by
    // ClearPicture.
    r.FillRect(cw_, ch_, 8 * cw_, 8 * ch_, kBoardGreen);
    TextFont font;
    font.height = std::max(1, ch_ * 80 / 100);
    r.SetFont(font);
    // The size of "A" centres every label, digits included.
    const QSize a = r.TextExtent(u"A");
    const uint32_t label = LabelColour();
    r.SetPen(0x000000, 1);
    // Nine lines enclose eight columns, so the ninth gets no letter.
    for (int32_t i = 1; i <= 9; ++i) {
        r.MoveTo(i * cw_, ch_);
        r.LineTo(i * cw_, 9 * ch_);
        if (i <= 8)
            r.TextOut(i * cw_ + (cw_ - a.width()) / 2, (ch_ - a.height()) / 2,
                      std::u16string(1, static_cast<char16_t>(u'A' + i - 1)), label);
    }
    for (int32_t j = 1; j <= 9; ++j) {
        r.MoveTo(cw_, j * ch_);
        r.LineTo(9 * cw_, j * ch_);
        if (j <= 8)
            r.TextOut((cw_ - a.width()) / 2, j * ch_ + (ch_ - a.height()) / 2,
                      std::u16string(1, static_cast<char16_t>(u'0' + j)), label);
    }
    for (int32_t j = 0; j < 8; ++j)
        for (int32_t i = 0; i < 8; ++i) {
            const int32_t left = (i + 1) * cw_, top = (j + 1) * ch_;
            // Starting one pixel in and filling one pixel less leaves the grid lines standing.
            r.FillRect(left + 1, top + 1, cw_ - 1, ch_ - 1, kSquare);
            const uint8_t v = cells[j * 8 + i];
            // An empty cell gets a disc in the square's own colour, which does not show.
            const uint32_t colour = v == 0 ? kSquare : v == 1 ? 0x000000 : 0xFFFFFF;
            r.SetPen(colour, 1);
            r.SetBrush(colour);
            r.Ellipse(left + 1, top + 1, left + cw_, top + ch_);
        }
}

void CWndChildBoard::DrawCells(const BoardCells& cells) {
    DrawFrame(cells);
    if (GetSafeHwnd()) Invalidate();
}

bool CWndChildBoard::DrawPosition(const BoardCells* start, const MoveList& moves) {
    const int32_t count = ValidMoveCount(moves);
    if (count < 0) {
        ClearPicture();
        return false;
    }
    BoardCells cells{};
    if (start) {
        cells = *start;
    } else {
        // Without a start position the four centre discs are set: D4 and E5 white, E4 and D5
        // black.
        cells[27] = cells[36] = COLOR_WHITE;
        cells[28] = cells[35] = COLOR_BLACK;
    }
    int32_t numbers[64] = {};
    for (int32_t k = 0; k < count; ++k) {
        const int32_t square = moves[k] & 0x7F;
        // Nothing is flipped, so each number stands on the colour that played it. If a square
        // occurs twice, the later move's colour and number remain.
        cells[square] = (moves[k] & 0x80) ? COLOR_BLACK : COLOR_WHITE;
        // Numbers start at 1 because 0 marks a square without a move.
        numbers[square] = k + 1;
    }
    // The frame comes first, as its discs would cover the numbers.
    DrawFrame(cells);
    PixelSurface s = SurfaceOf(picture_);
    CRaster r(s);
    TextFont font;
    font.height = std::max(1, ch_ * 80 / 100);
    r.SetFont(font);
    for (int32_t square = 0; square < 64; ++square) {
        if (!numbers[square]) continue;
        const std::u16string text = Number(numbers[square]);
        const QSize size = r.TextExtent(text);
        const int32_t left = (square % 8 + 1) * cw_, top = (square / 8 + 1) * ch_;
        // The extra pixel skips the grid line at the cell's left and top edge.
        r.TextOut(left + (cw_ - size.width()) / 2 + 1, top + (ch_ - size.height()) / 2 + 1, text,
                  cells[square] == COLOR_BLACK ? 0xFFFFFF : 0x000000);
    }
    if (GetSafeHwnd()) Invalidate();
    return true;
}

const ui::MessageMap* CWndChildBoard::GetMessageMap() const {
    // Built on the first call and shared by all boards; messages other than WM_PAINT are left to
    // the base class map.
    static const ui::MessageMap map =
        ui::MapOf<CWndChildBoard>(CCustomWnd::GetMessageMap()).Message(ui::WM_PAINT, &CWndChildBoard::OnPaint);
    return &map;
}

ui::LRESULT CWndChildBoard::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    QImage& image = *reinterpret_cast<ui::PaintContext*>(lp)->buffer;
    // The smaller of both sizes keeps the copy inside both buffers when window and picture differ.
    const int32_t w = std::min(image.width(), picture_.Width()), h = std::min(image.height(), picture_.Height());
    // Copied row by row since the image's rows may have another stride than the picture's. The
    // image must hold 32-bit pixels.
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(picture_.Data() + static_cast<size_t>(y) * picture_.Width(), w,
                    reinterpret_cast<uint32_t*>(image.scanLine(y)));
    return 0;
}
