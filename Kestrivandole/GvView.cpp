// The view's operations behind the Game menu and the panel's commands: the board
// marks (record order, stable discs), the exchange of the players and what the
// information panel asks of the view.
#include <string>

#include "Kestrivandole/MainWindow.h"

namespace kestrivandole {

namespace {

// The stored history byte of a move: square in bits 0-6, bit 7 set for black.
int MoveSquare(uint8_t move) { return move & 0x3F; }
// The top bit alone decides the colour: 0x93 is black on square 19, 0x13 is white on the same
// square.
int MoveColour(uint8_t move) { return (move & 0x80) ? COLOR_BLACK : COLOR_WHITE; }

std::u16string Num(int n)
{
    const std::string s = std::to_string(n);
    // The digits and the minus sign are ASCII, so widening each char to char16_t gives the right
    // text without a conversion.
    return std::u16string(s.begin(), s.end());
}

} // namespace

// Takes a mark off by showing the game's current position again, which is why the other mark
// methods call it before drawing their own.
void MainView::RemoveBoardMark()
{
    if (boardMark_ == 0) return;
    BoardCells cells;
    driver_->Game().GetCells(cells);
    const int moves = driver_->MovesPlayed();
    // With no move played there is no last move to pass on: -1 stands for it, and the history is
    // not indexed at moves - 1.
    const int last = moves > 0 ? MoveSquare(driver_->Game().GetHistory()[size_t(moves - 1)]) : -1;
    boardAdapter_.ShowPosition(cells, last);
    board_.ClearSquareTips();
    board_.Present();
    boardMark_ = 0;
}

void MainView::ShowRecordOrder()
{
    // This must come before boardMark_ is set: it acts on the old mark and ends by resetting the
    // field to 0.
    RemoveBoardMark();
    boardMark_ = 5;
    const CReversiEngine& game = driver_->Game();
    BoardCells initial{};
    uint8_t side = 0;
    game.GetInitialPosition(&initial, &side);
    // Squares run row by row: 19 becomes column 3 (19 % 8), row 2 (19 / 8).
    for (int sq = 0; sq < 64; ++sq) {
        if (initial.cell[sq] == COLOR_BLACK) board_.SetSquare(sq % 8, sq / 8, SQUARE_BLACK, false);
        else if (initial.cell[sq] == COLOR_WHITE) board_.SetSquare(sq % 8, sq / 8, SQUARE_WHITE, false);
    }
    const int moves = driver_->MovesPlayed();
    for (int i = 0; i < moves; ++i) {
        const uint8_t move = game.GetHistory()[size_t(i)];
        const int sq = MoveSquare(move);
        const int colour = MoveColour(move);
        // The colour is that of the player who made the move, not of the disc there now, so a disc
        // flipped later still shows who placed it.
        board_.SetSquare(sq % 8, sq / 8, colour == COLOR_BLACK ? SQUARE_BLACK : SQUARE_WHITE, false);
        board_.SetSquareNumber(sq % 8, sq / 8, colour, i + 1, 0, false);
    }
    board_.Present();
    const int empties = game.board.GetDiscCount(0);
    frameAdapter_.SetStatusText(u"棋譜: 全" + Num(moves) + u"手/残" +
                                Num(empties));
}

// While the game runs, the discs are first drawn with the hint codes, then the stable ones are
// drawn over as full discs and counted. Once it is over, every disc is drawn full and counted.
void MainView::ShowStableDiscs()
{
    RemoveBoardMark();
    boardMark_ = 2;
    const CReversiEngine& game = driver_->Game();
    BoardCells cells;
    game.GetCells(cells);
    int black = 0, white = 0;
    const bool over = game.GetSideToMove() == 0;
    for (int sq = 0; sq < 64; ++sq) {
        int code = SQUARE_EMPTY;
        if (cells.cell[sq] == COLOR_BLACK) code = over ? SQUARE_BLACK : SQUARE_HINT_BLACK;
        else if (cells.cell[sq] == COLOR_WHITE) code = over ? SQUARE_WHITE : SQUARE_HINT_WHITE;
        if (over && cells.cell[sq] == COLOR_BLACK) ++black;
        if (over && cells.cell[sq] == COLOR_WHITE) ++white;
        board_.SetSquare(sq % 8, sq / 8, code, false);
    }
    if (!over) {
        uint8_t stable[64];
        const int n = game.board.GetStableDiscs(stable);
        for (int i = 0; i < n; ++i) {
            const int sq = stable[i];
            const bool isBlack = cells.cell[sq] == COLOR_BLACK;
            board_.SetSquare(sq % 8, sq / 8, isBlack ? SQUARE_BLACK : SQUARE_WHITE, false);
            // The conditional yields the counter itself, not a copy, so the increment reaches
            // black or white.
            ++(isBlack ? black : white);
        }
    }
    board_.Present();
    frameAdapter_.SetStatusText(u"確定石: 先手" + Num(black) + u"/後手" +
                                Num(white));
}

void MainView::ShowHints()
{
    RemoveBoardMark();
    const auto& records = driver_->Records();
    const size_t shown = static_cast<size_t>(driver_->MovesPlayed());
    // The record wanted is the one at the index of the moves played: after 12 moves that is
    // records[12], which exists only if there are at least 13.
    if (shown < records.size()) boardAdapter_.ShowHintMarks(&records[shown], doc_.options.showCandidates);
}

void MainView::RequestTurnChange()
{
    // Each colour's present index is passed in the other's place; both are read before the call
    // can change either.
    ChoosePlayers(driver_->SelectedIndex(COLOR_WHITE), driver_->SelectedIndex(COLOR_BLACK));
}

void MainView::OnBoardCommand(int code, ui::LPARAM value)
{
    if (driver_->GetPlayState() == gameplay::PLAY_BOARD_INPUT) return;
    switch (code) {
    case kPanelGoToMove:
        driver_->StopGame();
        driver_->ShowMove(static_cast<int>(value));
        break;
    case kPanelStart:
        // Only 1 starts a game; any other value stops it.
        if (value == 1) driver_->StartGame();
        else driver_->StopGame();
        break;
    case kPanelPlayer: {
        driver_->StopGame();
        // The boxes already show the new choice; the driver and the board follow them.
        const int black = info_.GetSelectedPlayer(COLOR_BLACK);
        const int white = info_.GetSelectedPlayer(COLOR_WHITE);
        // A negative index from a box means no usable choice, so that colour keeps the player the
        // driver already has.
        driver_->SelectPlayers(black < 0 ? driver_->SelectedIndex(COLOR_BLACK) : black,
                               white < 0 ? driver_->SelectedIndex(COLOR_WHITE) : white);
        // The players are read back from the driver, so this has to follow SelectPlayers or the
        // board would get the previous pair.
        board_.SetPlayers(driver_->GetSelectedPlayer(COLOR_BLACK), driver_->GetSelectedPlayer(COLOR_WHITE));
        break;
    }
    default:
        break;
    }
}

} // namespace kestrivandole
