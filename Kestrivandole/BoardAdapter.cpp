#include "Kestrivandole/BoardAdapter.h"

#include <algorithm>

#include "Kestrivandole/KestrivandoleApp.h"
#include "game/gameplay/BoardInfoMarks.h"

namespace kestrivandole {

namespace {

int DiscCode(int colour, bool last) {
    if (colour == COLOR_BLACK) return last ? SQUARE_BLACK_LAST : SQUARE_BLACK;
    if (colour == COLOR_WHITE) return last ? SQUARE_WHITE_LAST : SQUARE_WHITE;
    return SQUARE_EMPTY;
}

} // namespace

void BoardAdapter::DrawCell(int square, int code, bool presentNow) {
    board_.SetSquare(square % 8, square / 8, code, presentNow);
}

void BoardAdapter::SetMoveStatus(int moves, int side, int black, int white) {
    side_ = side;
    board_.SetMoveStatus(moves, side, black, white);
    // The status row is drawn on the canvas only; it reaches the screen here.
    board_.Present();
}

void BoardAdapter::ShowPosition(const BoardCells& cells, int lastSquare, bool animate) {
    ShowCells(cells, lastSquare, animate, true);
}

void BoardAdapter::RestorePosition(const BoardCells& cells, int lastSquare) {
    ShowCells(cells, lastSquare, false, false);
}

void BoardAdapter::ShowCells(const BoardCells& cells, int lastSquare, bool animate, bool presentNow) {
    hinted_.clear();
    flips_.Clear();
    if (animate && haveShown_ && lastSquare >= 0 && lastSquare < 64) {
        // The new disc appears at once; the discs it turned over follow frame by
        // frame from the next step on, in the options' flip order.
        flips_.Start(shown_.cell, cells.cell, lastSquare, true, flipOrder ? flipOrder() : FLIP_WAVE);
    }
    shown_ = cells;
    haveShown_ = true;
    lastSquare_ = lastSquare;
    bool turning[64] = {};
    for (const FlipAnimation::Entry& e : flips_.Entries()) turning[e.square] = true;
    for (int i = 0; i < 64; ++i)
        if (!turning[i]) DrawCell(i, DiscCode(cells.cell[i], i == lastSquare), presentNow);
}

bool BoardAdapter::AnimationStep() {
    if (!flips_.Running()) return false;
    const bool more = flips_.Step([this](int square, int code) {
        // The last frame is the plain disc of the new colour.
        board_.SetSquare(square % 8, square / 8, code, false);
    });
    board_.Present();
    return more;
}

void BoardAdapter::SetInputEnabled(bool on) { board_.SetInputEnabled(on ? 1 : 0); }

void BoardAdapter::ShowSquareMark(int square) {
    if (square < 0 || square >= 64 || !haveShown_) return;
    if (shown_.cell[square] != 0)
        DrawCell(square, DiscCode(shown_.cell[square], true));
    else if (side_ == COLOR_BLACK || side_ == COLOR_WHITE)
        // A move still to be played (the answer of a training, a pending move) is
        // the mover's mark on its empty square.
        DrawCell(square, side_ == COLOR_BLACK ? SQUARE_HINT_BLACK : SQUARE_HINT_WHITE);
}

void BoardAdapter::HideSquareMark() {
    if (!haveShown_) return;
    for (int i = 0; i < 64; ++i) {
        const int code = board_.GetSquare(i);
        if (code == SQUARE_BLACK_LAST || code == SQUARE_WHITE_LAST) {
            // The disc of the move that led to the position keeps its mark: it
            // is part of the position shown, not a mark laid over it.
            if (i != lastSquare_) DrawCell(i, DiscCode(shown_.cell[i], false));
        } else if ((code == SQUARE_HINT_BLACK || code == SQUARE_HINT_WHITE) && shown_.cell[i] == 0 &&
                   std::find(hinted_.begin(), hinted_.end(), i) == hinted_.end()) {
            // The mark of a move (the one pressed, the answer) goes; the marks of
            // an information mode stay.
            DrawCell(i, SQUARE_EMPTY);
        }
    }
}

// The marks before are taken away and the new ones laid on without presenting;
// the board is presented once at the end, so that the screen and the board-image
// viewers never see the squares between the two.
void BoardAdapter::ShowHintMarks(const MoveAnalysis* analysis, int option) {
    const bool hadMarks = !hinted_.empty();
    for (int sq : hinted_)
        if (haveShown_ && shown_.cell[sq] == 0) DrawCell(sq, SQUARE_EMPTY, false);
    if (hadMarks) board_.ClearSquareTips();
    hinted_.clear();
    if (!analysis) {
        if (hadMarks) board_.Present();
        return;
    }
    const int mode = gameplay::BoardInfoModeOfOption(option);
    const gameplay::InfoMarks marks = gameplay::ComputeInfoMarks(
        mode, *analysis, infoSources ? infoSources(mode, *analysis) : gameplay::InfoSources{});
    DrawInfoMarks(marks);
    if (hadMarks || !hinted_.empty()) board_.Present();
    if (infoDrawn) infoDrawn(mode, *analysis, marks.status);
}

void BoardAdapter::ShowCandidateMarks(const MoveAnalysis& legal) {
    ShowHintMarks(nullptr, 0);
    gameplay::InfoMarks marks = gameplay::ComputeInfoMarks(gameplay::INFOMODE_CANDIDATES, legal, {});
    for (gameplay::SquareMark& m : marks.marks) m.tip.clear();
    DrawInfoMarks(marks);
    if (!hinted_.empty()) board_.Present();
}

void BoardAdapter::ShowMessage(std::u16string_view text, int displayMs) {
    if (text.empty())
        board_.HideWaitMessage();
    else
        board_.ShowWaitMessage(std::u16string(text), 0, 0, displayMs, false);
}

void BoardAdapter::ShowBlinkingMessage(std::u16string_view text, int frame0Ms, int frame1Ms) {
    // The balloon takes the frame 1 time first.
    board_.ShowWaitMessage(std::u16string(text), frame1Ms, frame0Ms, 0, false);
}

void BoardAdapter::SetPlayers(const CPlayer* black, const CPlayer* white) {
    board_.SetPlayers(const_cast<CPlayer*>(black), const_cast<CPlayer*>(white));
}

bool BoardAdapter::ShowComment(int side, std::u16string_view text, int displayMs, int closeValue) {
    // The players' phrases show in the message window with the player's picture
    // (not the pointed balloon). The board reports a non-zero close value even for
    // a phrase it does not show. An empty text shows too, as an empty box for its
    // time: the user's comment sent from the talk box with nothing typed. The
    // callers that show nothing for an empty text (the computer's phrases, the
    // comments that arrive from the network) leave it out themselves.
    board_.ShowTalk(side, text, displayMs, false, closeValue);
    return true;
}

} // namespace kestrivandole
