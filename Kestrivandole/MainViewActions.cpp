// The view's operations behind the Game menu and the panel's commands: the board
// marks (record order, stable discs), the exchange of the players and what the
// information panel asks of the view.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "Kestrivandole/DataCommands.h"
#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "game/document/GgfRecord.h"
#include "game/document/SgfRecord.h"
#include "game/document/TextRecord.h"
#include "game/gameplay/BoardInfoMarks.h"
#include "game/learning/ui/DlgEvalDisp.h"
#include "platform/base/Path.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/MessageBox.h"
#include "shared/engine/ReversiBoard.h"

namespace kestrivandole {

namespace {

// The stored history byte of a move: square in bits 0-6, bit 7 set for black.
int MoveSquare(uint8_t move) { return move & 0x3F; }
int MoveColour(uint8_t move) { return (move & 0x80) ? COLOR_BLACK : COLOR_WHITE; }

std::u16string Num(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

} // namespace

// The squares are restored without presenting them; a mode that follows draws
// its marks over them and presents the board once, so that neither the screen
// nor the board-image viewers show the board between the two modes.
void MainView::RemoveBoardMark(bool present) {
    if (boardMark_ == 0 && boardAdapter_.ShownInfoMode() == 0) return;
    BoardCells cells;
    driver_->Game().GetCells(cells);
    const int moves = driver_->MovesPlayed();
    const int last = moves > 0 ? MoveSquare(driver_->Game().GetHistory()[size_t(moves - 1)]) : -1;
    boardAdapter_.RestorePosition(cells, last);
    board_.ClearSquareTips();
    if (present) board_.Present();
    boardMark_ = 0;
}

void MainView::ShowRecordOrder() {
    RemoveBoardMark(false);
    boardMark_ = 5;
    const CReversiEngine& game = driver_->Game();
    BoardCells initial{};
    uint8_t side = 0;
    game.GetInitialPosition(&initial, &side);
    for (int sq = 0; sq < 64; ++sq) {
        if (initial.cell[sq] == COLOR_BLACK)
            board_.SetSquare(sq % 8, sq / 8, SQUARE_BLACK, false);
        else if (initial.cell[sq] == COLOR_WHITE)
            board_.SetSquare(sq % 8, sq / 8, SQUARE_WHITE, false);
    }
    const int moves = driver_->MovesPlayed();
    for (int i = 0; i < moves; ++i) {
        const uint8_t move = game.GetHistory()[size_t(i)];
        const int sq = MoveSquare(move);
        const int colour = MoveColour(move);
        board_.SetSquare(sq % 8, sq / 8, colour == COLOR_BLACK ? SQUARE_BLACK : SQUARE_WHITE, false);
        board_.SetSquareNumber(sq % 8, sq / 8, colour, i + 1, 0, false);
    }
    board_.Present();
    const int empties = game.board.GetDiscCount(0);
    frameAdapter_.SetStatusText(u"棋譜: 全" + Num(moves) + u"手/残" + Num(empties));
}

void MainView::ShowStableDiscs() {
    RemoveBoardMark(false);
    boardMark_ = 2;
    const CReversiEngine& game = driver_->Game();
    BoardCells cells;
    game.GetCells(cells);
    int black = 0, white = 0;
    const bool over = game.GetSideToMove() == 0;
    for (int sq = 0; sq < 64; ++sq) {
        int code = SQUARE_EMPTY;
        if (cells.cell[sq] == COLOR_BLACK)
            code = over ? SQUARE_BLACK : SQUARE_HINT_BLACK;
        else if (cells.cell[sq] == COLOR_WHITE)
            code = over ? SQUARE_WHITE : SQUARE_HINT_WHITE;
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
            ++(isBlack ? black : white);
        }
    }
    board_.Present();
    frameAdapter_.SetStatusText(u"確定石: 先手" + Num(black) + u"/後手" + Num(white));
}

void MainView::ShowHints() {
    const int mode = gameplay::BoardInfoModeOfOption(doc_.options.infoShown & 0xFF);
    if (mode == gameplay::INFOMODE_NONE)
        RemoveBoardMark();
    else
        ShowInfoMode(mode);
}

void MainView::RequestTurnChange() {
    // In a network game the opponent is asked; the players change on its answer.
    if (driver_->Net().State() == gameplay::NETPLAY_PLAYING) {
        driver_->Net().RequestTurnChange();
        return;
    }
    // While a question to the opponent waits for its answer the sides are not
    // this board's to change alone: the boards would go out of step.
    if (driver_->Net().State() != gameplay::NETPLAY_IDLE) return;
    driver_->ChangeTurn();
    info_.SelectPlayer(COLOR_BLACK, driver_->SelectedIndex(COLOR_BLACK));
    info_.SelectPlayer(COLOR_WHITE, driver_->SelectedIndex(COLOR_WHITE));
}

bool MainView::IsLegalForShownSide(int square) const {
    const CReversiEngine& game = driver_->Game();
    const int side = game.GetSideToMove();
    return square >= 0 && square < 64 && side != 0 && game.board.IsLegalMove(square, side);
}

void MainView::ShowCandidateMoves(bool withTips) {
    RemoveBoardMark(false);
    boardMark_ = 1;
    const CReversiEngine& game = driver_->Game();
    const int side = game.GetSideToMove();
    if (side == 0) {
        board_.Present(); // the marks before are gone
        return;
    }
    int count = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (!game.board.IsLegalMove(sq, side)) continue;
        board_.SetSquare(sq % 8, sq / 8, side == COLOR_BLACK ? SQUARE_HINT_BLACK : SQUARE_HINT_WHITE, false);
        if (withTips) {
            const char16_t name[3] = {char16_t(u'A' + sq % 8), char16_t(u'1' + sq / 8), 0};
            board_.SetSquareTip(sq, u"着手候補: " + std::u16string(name));
        }
        ++count;
    }
    board_.Present();
    if (withTips) frameAdapter_.SetStatusText(u"着手候補: 全" + Num(count) + u"箇所");
}

void MainView::ShowSquareMarkAt(int square) {
    RemoveBoardMark(false);
    boardMark_ = square * 256 + 3;
    const int side = driver_->Game().GetSideToMove();
    board_.SetSquare(square % 8, square / 8, side == COLOR_BLACK ? SQUARE_HINT_BLACK : SQUARE_HINT_WHITE, true);
    board_.Present();
}

void MainView::ShowLastMove() {
    RemoveBoardMark(false);
    boardMark_ = 12;
    const CReversiEngine& game = driver_->Game();
    const int move = driver_->MovesPlayed();
    // The record's move at the shown position, when the record goes on from it.
    if (move >= 0 && move < std::min(game.GetRecordedMoveCount(), 64)) {
        const uint8_t played = game.GetHistory()[size_t(move)];
        const int sq = MoveSquare(played);
        if (played != 255)
            board_.SetSquare(sq % 8, sq / 8, MoveColour(played) == COLOR_BLACK ? SQUARE_HINT_BLACK : SQUARE_HINT_WHITE,
                             true);
    }
    board_.Present();
}

void MainView::ShowMovePreview(int square) {
    RemoveBoardMark(false);
    boardMark_ = square * 256 + 4;
    const CReversiEngine& game = driver_->Game();
    const int side = game.GetSideToMove();
    if (side == 0 || !game.board.IsLegalMove(square, side)) {
        board_.Present(); // the marks before are gone
        return;
    }
    // The placed disc and every disc it turns carry the mover's mark.
    CReversiBoard after;
    BoardCells cells;
    game.GetCells(cells);
    after.SetCells(cells);
    after.SetSideToMove(side);
    after.PlayMove(static_cast<uint8_t>(square), static_cast<uint8_t>(side));
    BoardCells next;
    after.GetCells(next);
    for (int sq = 0; sq < 64; ++sq)
        if (next.cell[sq] != cells.cell[sq])
            board_.SetSquare(sq % 8, sq / 8, next.cell[sq] == COLOR_BLACK ? SQUARE_HINT_BLACK : SQUARE_HINT_WHITE,
                             false);
    board_.Present();
}

void MainView::ShowEvalPoints() { ShowInfoMode(gameplay::INFOMODE_EVAL_POINTS); }

void MainView::BoardMessage(std::u16string_view text) {
    board_.ShowWaitMessage(std::u16string(text), -1, -1, 0, false);
}

void MainView::OnBoardRelease(int value) {
    if (!driver_ || shutDown_) return;
    driver_->FormatGameStatus();
    board_.HideWaitMessage();
    board_.Present();
    // A click that is no move takes the marks away (the margins keep theirs).
    if (!IsLegalForShownSide(value) && value <= 99) {
        driver_->NoteMarksHiddenByUser();
        RemoveBoardMark();
    }
    if (value >= 0 && value < 64) driver_->OnBoardClick(value);
}

void MainView::OnBoardPress(int value, bool withRight) {
    if (!driver_ || shutDown_) return;
    if (value < 0 && !doc_.options.extendedHints) return;
    if (value > 100 && !doc_.options.extendedInfo) return;
    // What the user asks for now is not covered by the automatic marks later.
    driver_->HideMarksForUser();
    board_.HideWaitMessage();
    board_.Present();
    if (!withRight) {
        // The top margin above columns A to H: the information modes, each named in a balloon.
        static constexpr struct {
            int mode;
            const char16_t* label;
        } kTopMargin[8] = {{gameplay::INFOMODE_CANDIDATES, u"着手候補"},
                           {gameplay::INFOMODE_OPENINGS, u"定石数"},
                           {gameplay::INFOMODE_BOOK_POINTS, u"Book値"},
                           {gameplay::INFOMODE_EVAL_POINTS, u"評価値"},
                           {gameplay::INFOMODE_MOVE_RATIO, u"着手比率"},
                           {gameplay::INFOMODE_MOVE_WIN_RATE, u"着手勝率"},
                           {2, u"確定石"},
                           {5, u"棋譜"}};
        if (value >= 101 && value <= 108) {
            const int mode = kTopMargin[value - 101].mode;
            if (mode == gameplay::INFOMODE_CANDIDATES)
                ShowCandidateMoves(true);
            else if (mode == 2)
                ShowStableDiscs();
            else if (mode == 5)
                ShowRecordOrder();
            else
                ShowInfoMode(mode);
            BoardMessage(kTopMargin[value - 101].label);
            return;
        }
        // The left margin beside rows 1 to 8: where the game stands, in balloons.
        switch (value) {
        case 201: ShowMoveTip(); return;
        case 202: ShowDiscCountTip(); return;
        case 203: ShowMobilityTip(); return;
        case 204: ShowOpeningTip(); return;
        case 205: ShowPlayerTip(COLOR_BLACK); return;
        case 206: ShowPlayerTip(COLOR_WHITE); return;
        case 207: ShowExpectedResultTip(); return;
        case 208: ShowStateTip(); return;
        default: break;
        }
        switch (value) {
        case -1: ShowRecordOrder(); return;
        case -2: ShowStableDiscs(); return;
        default: break;
        }
        if (value < 0 || value > 63) return;
        info_.HighlightCandidate(-1);
        if (driver_->Game().GetCell(value) != 0)
            ShowCandidateMoves(true);
        else if (IsLegalForShownSide(value)) {
            info_.HighlightCandidate(value);
            ShowSquareMarkAt(value);
        }
        return;
    }
    // The right button.
    if (value == -1) {
        ShowRecordOrder();
        ShowOpeningTip();
    } else if (value == -2) {
        ShowStableDiscs();
        BoardMessage(driver_->FormatExpectedResult());
    } else if (value >= 0 && value < 64) {
        info_.HighlightCandidate(-1);
        if (driver_->Game().GetCell(value) != 0)
            ShowHints();
        else if (IsLegalForShownSide(value)) {
            info_.HighlightCandidate(value);
            ShowMovePreview(value);
        }
    }
}

void MainView::OnFileDropped(const std::u16string& path) {
    if (!driver_ || shutDown_) return;
    // While a game runs only data files are taken; a game file would replace it.
    bool opened = false;
    {
        ui::CWaitCursor wait;
        opened = doc_.OpenFileByType(path, frameAdapter_);
    }
    if (!opened && driver_->GetPlayState() == gameplay::PLAY_STOPPED) opened = OpenGameOrRecord(path);
    if (!opened) frameAdapter_.ShowWarning(u"", u"ドロップされたファイルは読み込めません");
}

bool MainView::TakesFileDrops() const {
    // The board takes clicks in the waits before the user's turn too (the start's
    // sound, the computer's flips), to keep one for that turn; a file is opened
    // only in the user's turn or while no game runs.
    if (!driver_ || shutDown_) return false;
    const int state = driver_->GetPlayState();
    return state == gameplay::PLAY_HUMAN || state == gameplay::PLAY_STOPPED;
}

void MainView::OnBoardInputPress(int square) {
    if (driver_ && !shutDown_) driver_->BoardInputClick(square);
}

void MainView::OnBoardInputRelease(int) {
    if (driver_ && !shutDown_) EndBoardInputBySide();
}

void MainView::OnTalkClosed(int value) {
    if (driver_ && !shutDown_) driver_->OnCommentClosed(value);
}

void MainView::GoToRecordMove(int move) {
    driver_->StopGame();
    RemoveBoardMark();
    driver_->ShowMove(move);
    // The status line names the shown position's opening and expectation.
    driver_->FormatGameStatus();
}

bool MainView::OpenGameOrRecord(const std::u16string& path) {
    if (doc_.OpenGameFile(path, *driver_, frameAdapter_)) return true;
    std::ifstream in(platform::NativePath(path), std::ios::binary);
    char head[16] = {};
    if (!in.read(head, sizeof head)) return false;
    in.close();
    RecordedGame game;
    bool read = false;
    if (std::memcmp(head, "- ZK Kifu 1.0 -", 15) == 0) {
        // A broken text record is still ours and counts as opened: nothing is
        // loaded and nothing is said, and it is not taken for another kind.
        read = ReadTextRecord(path.c_str(), game);
    } else if (!ReadSgfRecord(path.c_str(), game)) {
        const GgfReadResult ggf = ReadGgfRecord(path.c_str(), game);
        // A GGF file of several games is taken as the menu takes it: the warning,
        // and nothing loaded.
        if (ggf == kGgfReadNotSingle) {
            frameAdapter_.ShowWarning(
                u"", u"指定ファイルには複数の対局が記録されています。\r\n\r\nデータベースで読み込んで下さい。");
            return true;
        }
        if (ggf != kGgfReadLoaded) return false;
        read = true;
    } else {
        read = true;
    }
    // The record's loader reports its steps and its end in the status line.
    if (read) driver_->LoadRecord(&game.start, game.startSide, game.moves.data(), std::min(game.moveCount, 64));
    return true;
}

void MainView::OpenStartupFile(const std::u16string& path, bool named) {
    if (path.empty()) return;
    // The resume game may be missing without a word; a file the user named is
    // opened or its failure reported.
    const bool opened = named ? OpenGameOrRecord(path) : doc_.OpenGameFile(path, *driver_, frameAdapter_);
    if (!opened && named)
        frameAdapter_.ShowWarning(u"対局を開く", u"指定されたファイルは読み込めません\r\n\r\n" + path);
    else if (opened)
        frameAdapter_.SetStatusText(u"");
}

bool MainView::TakesPanelRequests() const {
    return driver_ && !shutDown_ && driver_->GetPlayState() != gameplay::PLAY_BOARD_INPUT;
}

void MainView::OnPanelDocked(PanelKind panel, bool docked) {
    if (!TakesPanelRequests()) return;
    LocalPropRecord& local = mainFrame_.App().LocalProp();
    int32_t& flags = panel == PanelKind::Info ? local.infoPanel : local.pointChart;
    flags = docked ? flags | 2 : flags & ~2;
    SetLayout(SETLAYOUT_APPLY);
    KeepPanelsOnTop();
}

void MainView::OnPanelGoToMove(int move) {
    if (TakesPanelRequests()) GoToRecordMove(move);
}

void MainView::OnPanelSelect(int square) {
    if (!TakesPanelRequests()) return;
    if (square >= 0 && square < 64 && driver_->Game().GetCell(square) == 0)
        ShowSquareMarkAt(square);
    else if (!driver_->SquarePending())
        RemoveBoardMark();
}

void MainView::OnPanelPreview(int square) {
    if (TakesPanelRequests() && square >= 0 && square < 64) ShowMovePreview(square);
}

void MainView::OnPanelPlay(int square) {
    if (!TakesPanelRequests()) return;
    const int side = driver_->SideToMove();
    const CPlayer* mover = side ? driver_->GetSelectedPlayer(side) : nullptr;
    if (mover && mover->kind == PLAYER_HUMAN && driver_->GetPlayState() == gameplay::PLAY_HUMAN && square >= 0 &&
        square < 64) {
        RemoveBoardMark();
        driver_->OnBoardClick(square);
    }
}

void MainView::OnPanelStart(bool start) {
    if (!TakesPanelRequests()) return;
    if (start)
        driver_->StartGame();
    else
        driver_->StopGame();
}

void MainView::OnPanelPlayerChosen(int) {
    if (!TakesPanelRequests()) return;
    driver_->StopGame();
    // The boxes already show the new choice; the driver and the board follow them.
    const int black = info_.GetSelectedPlayer(COLOR_BLACK);
    const int white = info_.GetSelectedPlayer(COLOR_WHITE);
    driver_->SelectPlayers(black < 0 ? driver_->SelectedIndex(COLOR_BLACK) : black,
                           white < 0 ? driver_->SelectedIndex(COLOR_WHITE) : white);
    board_.SetPlayers(driver_->GetSelectedPlayer(COLOR_BLACK), driver_->GetSelectedPlayer(COLOR_WHITE));
}

void MainView::OnPanelColumnType() {
    if (!TakesPanelRequests()) return;
    const std::u16string path = doc_.Path(DATAPATH_SETUP, 1);
    SaveOptionFile(path, nullptr, doc_.options, doc_.human);
}

bool MainView::AskLookahead(int* depth, int* precision) {
    if (lookahead_->DoModal() != ui::IDOK) return false;
    *depth = lookahead_->depth;
    *precision = lookahead_->precision;
    int black = 0, white = 0;
    driver_->Game().board.GetDiscCounts(&black, &white);
    const int empties = 64 - black - white;
    if (*depth > empties) {
        ui::CMyMessageBox box;
        const std::u16string text = u"指定値が残手を超えているため、" + Num(empties) + u"手読みを実行します。";
        if (box.Show(u"Kestrivandole", nullptr, ui::MsgIcon::Information, text, ui::MB_OKCANCEL) != ui::IDOK)
            return false;
        *depth = empties;
    }
    return true;
}

void MainView::AnalyseChosenCandidates(PanelAction action, const PanelSelection& selection) {
    if (selection.count <= 0) return;
    int depth = 0;
    int precision = -1;
    if (action == kPanelLookAhead && !AskLookahead(&depth, &precision)) return;
    const int mode = action == kPanelLookAhead ? 0 : action == kPanelWinLoss ? 2 : 4;
    // The marks on show stay while the search runs (its progress marks the
    // searched squares over them) and after a stop; its result replaces them.
    driver_->StartCandidateAnalysis(mode, depth, precision, selection.squares,
                                    std::min<int>(selection.count, kMaxCandidates));
}

void MainView::OpenBookEditorFromPanel(bool history) {
    auto* doc = dynamic_cast<DocCommands*>(GetDocument());
    if (!doc) return;
    OpenBookEditorOnLine(*doc, history, [this, history](std::u16string& text) {
        int moves = driver_->MovesPlayed();
        if (history) {
            // The history row holds the move the row goes to.
            const int32_t row = info_.GetSelectedCandidate();
            if (row < 0) return false;
            moves = std::min<int>(row, driver_->Game().GetRecordedMoveCount());
        }
        text.clear();
        const auto& line = driver_->Game().GetHistory();
        for (int i = 0; i < moves; ++i) {
            const uint8_t move = line[size_t(i)];
            if (move == 255 || (move & 0x40)) break;
            text += static_cast<char16_t>(u'A' + MoveSquare(move) % 8);
            text += static_cast<char16_t>(u'1' + MoveSquare(move) / 8);
        }
        return true;
    });
}

void MainView::OnPanelAction(PanelAction action, const PanelSelection& selection) {
    if (!TakesPanelRequests()) return;
    if (action == kPanelLookAhead || action == kPanelWinLoss || action == kPanelExact)
        AnalyseChosenCandidates(action, selection);
    else if (action == kPanelBookView || action == kPanelHistoryBookView)
        OpenBookEditorFromPanel(action == kPanelHistoryBookView);
    else if (action == kPanelAddBook)
        RegisterCandidatesInBook();
    else if (action == kPanelAddDatabase)
        RegisterCandidatesInDatabase();
    else if (action == kPanelReport || action == kPanelHistoryReport)
        ShowEvalBreakdown(action == kPanelHistoryReport);
}

void MainView::ShowEvalBreakdown(bool history) {
    // The selected row's data is the candidate, or in the history the move.
    const int32_t selected = info_.GetSelectedCandidate();
    MoveAnalysis record{};
    int target = -1;
    if (history) {
        if (selected < 0 || selected >= kInfoSlots) return;
        record = info_.Slot(selected).analysis;
    } else {
        record = *info_.CurrentAnalysis();
        target = selected < record.candidateCount ? selected : -1;
    }
    learning_ui::CDlgEvalDisp dlg;
    dlg.SetPosition(record.cells, record.side == COLOR_WHITE ? COLOR_WHITE : COLOR_BLACK);
    dlg.SetRecord(record);
    dlg.initialTarget = target;
    dlg.caption = u"評価レポート";
    dlg.DoModal();
}

} // namespace kestrivandole
