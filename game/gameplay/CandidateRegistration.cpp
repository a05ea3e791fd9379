/*
 * Turns chosen candidates into book lines: checks and questions come first, then the record is
 * replayed to find the mover, and each legal candidate is appended to the moves before it and
 * added to book 0. The book's values are recomputed once at the end, not after each line.
 */
#include "game/gameplay/CandidateRegistration.h"

#include <algorithm>
#include <vector>

#include "game/book/ReversiBook.h"
#include "game/database/GameDatabase.h"
#include "game/gameplay/CandidateValue.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "shared/engine/ReversiEngine.h"

namespace gameplay {

int RegisterCandidatesInBook(const CReversiEngine& game, int moves, const CandidateChoice& choice, IGameFrame& frame,
                             std::u16string_view caption) {
    if (choice.count <= 0 || !choice.squares || !choice.values) return 0;
    if (!GetBookInfo(0).editAllowed) {
        const BoxAnswer a = frame.AskYesNo(caption,
                                           u"現在のデータは編集が禁止されているため処理は実行できません。\r\n\r\n"
                                           u"データを破棄して新規データに対して処理を実行しますか？",
                                           kWarningDefaultNo);
        if (a != BoxAnswer::Yes) return 0;
        ClearBook(0);
        GetBookInfo(0).editAllowed = 1;
    }
    BoardCells start;
    uint8_t startSide = 0;
    game.GetInitialPosition(&start, &startSide);
    if (!CGameDatabase::IsStandardStart(&start)) {
        frame.ShowWarning(caption, u"非標準の開始局面を持つ対局ではこの機能は利用できません");
        return 0;
    }
    if (!frame.ConfirmInformation(
            caption, u"指定された着手の評価値をBookに登録します\n\n既存ノードが存在する場合には登録されません"))
        return 0;

    // One move less than the maximum is taken, which leaves room for the candidate that is
    // appended to the line.
    const int n = std::clamp(moves, 0, std::min(game.GetRecordedMoveCount(), kMaxMoves - 1));
    const MoveList& history = game.GetHistory();
    std::vector<uint8_t> line(history.data(), history.data() + n);
    // The side to move of the position on show, passes included.
    CReversiEngine scratch;
    // The replay reads the colour from the high bit of each history byte, set for black, and the
    // square from the low seven bits: 0x93 is square 19 played by black.
    scratch.SetPosition(start, startSide);
    for (int i = 0; i < n; ++i)
        scratch.PlayMove(line[static_cast<size_t>(i)] & 0x7F,
                         (line[static_cast<size_t>(i)] & 0x80) ? COLOR_BLACK : COLOR_WHITE);
    const int side = scratch.GetSideToMove();
    // With nobody to move there is no mover from whose side the values could be read.
    if (side == 0) return 0;
    int added = 0;
    for (int i = 0; i < std::min(choice.count, 64); ++i) {
        const int square = choice.squares[i];
        // The square is tested against the board's range before it is used for the legality test.
        if (square > 63 || !scratch.board.IsLegalMove(square, side)) continue;
        std::vector<uint8_t> full(line);
        full.push_back(MoveByte(square, side));
        full.push_back(kMoveListEnd);
        if (AddBookLine(0, RegisteredCandidateValue(choice.values[i], side), full.data(), 1) > 0) ++added;
    }
    if (added > 0) {
        int stop = 0;
        UpdateBookValues(0, &stop);
    }
    return added;
}

} // namespace gameplay
