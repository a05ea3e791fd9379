#include <algorithm>
#include <cstring>

#include "game/gameplay/GameDriver.h"

namespace gameplay {

void GameDriver::SetRecordAnalysis(const std::vector<MoveAnalysis>& records, int showMove) {
    if (records.empty()) return;
    if (ctx_.records.size() < records.size()) ctx_.records.resize(records.size());
    std::copy(records.begin(), records.end(), ctx_.records.begin());
    ctx_.panel.SetRecordAnalysis(ctx_.records);
    GoToMove(std::clamp(showMove, 0, static_cast<int>(ctx_.records.size()) - 1));
    ctx_.panel.ShowRecordCandidates(ctx_.records[static_cast<size_t>(ctx_.moves)]);
}

void GameDriver::RematchAfterLearning() {
    if (resultPending_) Rematch();
}

// ---------------------------------------------------------------- simulation player

bool GameDriver::TrySimulationMove() {
    const CPlayer* player = GetSelectedPlayer(ctx_.side);
    if (simulationPlayer.empty() || !chooseSimulationMove || !player || player->handle != simulationPlayer)
        return false;
    const MoveAnalysis& a = ctx_.records[static_cast<size_t>(ctx_.moves)];
    const int square = chooseSimulationMove(a);
    if (square >= 0 && square < 64 && ctx_.game.board.IsLegalMove(square, ctx_.side)) {
        SearchResult r{};
        r.kind = SEARCH_BEST_MOVE;
        r.tag = kComputerMoveRequest;
        r.code = 1;
        r.depthDone = 1;
        r.count = 1;
        r.squares[0] = static_cast<uint8_t>(square);
        for (int i = 0; i < a.candidateCount; ++i)
            if (a.squares[i] == square) r.values[0] = a.values[i];
        std::memset(r.lines[0], kMoveListEnd, sizeof r.lines[0]);
        r.lines[0][0] = static_cast<uint8_t>(square);
        ctx_.panel.SetLogoTint(kLogoTintDatabaseMove);
        mailbox_->Put(r);
        return true;
    }
    if (simulationStopsWithoutData) {
        // The game stops before the box, not after it: the box's modal loop goes on
        // handling timers and messages, and a game left in the computer's turn with
        // no search behind it could move on or run out of time under the box.
        StopGameLocal();
        ctx_.frame.ShowInformation(u"", u"有効データが無い局面に達したためシミュレーション対局を中止します");
        return true;
    }
    // The engine's own search plays this move: the logo tells it apart.
    ctx_.panel.SetLogoTint(kLogoTintSearchedMove);
    return false;
}

} // namespace gameplay
