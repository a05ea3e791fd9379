/*
 * Builds and ages the list of finished games. MakeGameHistoryEntry replays a game to prove that it
 * is over, turns the result to the user's side and rates the user's moves through MoveQuality; it
 * leaves the time at zero for the caller. Entries join the list through AddGameHistoryEntry and
 * leave it by age or all at once. The purge and the title clamp the day count alike, so both speak
 * of the same period.
 */
#include "game/document/GameHistory.h"

#include "game/document/DocumentFiles.h"
#include "shared/engine/ReversiBoard.h"

#include <algorithm>
#include <cstring>
#include <string>

void AddGameHistoryEntry(GameHistory& history, int32_t opponentType, int32_t colour, std::u16string_view name,
                         int32_t result, int32_t ratedMoves, const uint8_t* quality, uint32_t now) {
    GameHistoryEntry e;
    std::memset(&e, 0, sizeof e);
    e.opponentType = opponentType;
    e.time = now;
    e.colour = colour;
    // At most 31 of the 32 characters are filled, so a zero from the memset stays behind as the
    // terminator.
    const size_t len = std::min<size_t>(name.size(), 31);
    std::copy_n(name.data(), len, e.opponentName);
    e.result = result;
    e.ratedMoves = std::clamp<int32_t>(ratedMoves, 0, 64);
    if (quality) std::memcpy(e.quality, quality, static_cast<size_t>(e.ratedMoves));
    history.entries.push_back(e);
}

void PurgeGameHistory(GameHistory& history, int32_t days, uint32_t now) {
    const int64_t limit = static_cast<int64_t>(std::clamp(days, kMinHistoryDays, kMaxHistoryDays)) * kSecondsPerDay;
    std::erase_if(history.entries, [&](const GameHistoryEntry& e) {
        // In signed 64 bits an entry from the future gets a negative age instead of a huge
        // unsigned one. For 7 days the limit is 604800 seconds: that age stays, 604801 goes.
        return static_cast<int64_t>(now) - static_cast<int64_t>(e.time) > limit;
    });
}

void ClearGameHistory(GameHistory& history) { history.entries.clear(); }

std::u16string GameHistoryTitle(std::u16string_view name, int32_t days) {
    const std::string number = std::to_string(std::clamp(days, kMinHistoryDays, kMaxHistoryDays));
    std::u16string title(name);
    title += u" (過去";
    title.append(number.begin(), number.end());
    title += u"日間)";
    return title;
}

int MoveQuality(const MoveAnalysis& record) {
    const int m = std::min<int>(record.candidateCount, kMaxCandidates);
    // -1 means there is nothing to rate; MakeGameHistoryEntry skips such a record.
    if (m == 0 || record.played >= m) return -1;
    int32_t best = record.Value(0), worst = record.Value(0);
    for (int i = 1; i < m; ++i) {
        best = std::max(best, record.Value(i));
        worst = std::min(worst, record.Value(i));
    }
    // Also keeps the division below from dividing by zero.
    if (best == worst) return 100;
    // Best 300, worst 100 and 250 played give (1 - 50 / 200) * 100 = 75.
    const double q = (1.0 - static_cast<double>(best - record.Value(record.played)) / (best - worst)) * 100.0;
    return static_cast<int>(q);
}

bool MakeGameHistoryEntry(const FinishedGame& game, GameHistoryEntry& entry) {
    if (!docfile::ValidCells(game.start) || !game.moves) return false;
    CReversiBoard board;
    board.SetCells(game.start);
    for (int n = 0; n < 64 && game.moves[n] != kMoveListEnd; ++n) {
        // 0x93 is black on square 19. The end mark has to be caught in the loop condition, since
        // 255 would mask to square 127 and reject the game.
        const int square = game.moves[n] & 0x7F;
        const int colour = game.moves[n] & 0x80 ? COLOR_BLACK : COLOR_WHITE;
        if (square > 63 || !board.PlayMove(static_cast<uint8_t>(square), static_cast<uint8_t>(colour))) return false;
    }
    int mobileBlack = 0, mobileWhite = 0;
    board.GetMobility(&mobileBlack, &mobileWhite);
    if (mobileBlack || mobileWhite) return false;

    int black = 0, white = 0;
    board.GetDiscCounts(&black, &white);
    // Empty squares go to the winner: 40 black and 20 white discs give 64 - 40 = 24, not 20; the
    // reverse gives -24.
    int32_t result = white < black ? 64 - 2 * white : black < white ? 2 * black - 64 : 0;

    // Only a game of the local human against another kind of player is the user's own.
    if ((game.blackKind == kPlayerKindHuman) == (game.whiteKind == kPlayerKindHuman)) return false;
    const int colour = game.blackKind == kPlayerKindHuman ? COLOR_BLACK : COLOR_WHITE;
    const int opponentKind = colour == COLOR_BLACK ? game.whiteKind : game.blackKind;
    if (colour == COLOR_WHITE) result = -result;

    std::memset(&entry, 0, sizeof entry);
    entry.opponentType = opponentKind == kPlayerKindComputer ? kHistoryOpponentComputer : kHistoryOpponentOther;
    entry.colour = colour;
    const std::u16string_view name = colour == COLOR_BLACK ? game.whiteName : game.blackName;
    std::copy_n(name.data(), std::min<size_t>(name.size(), 31), entry.opponentName);
    entry.result = result;
    // A move whose record holds no candidates has no value to rate and is skipped.
    for (int k = 0; k + 1 < game.analysisCount && entry.ratedMoves < 64; ++k) {
        // With one record per position, the last one comes after the final move and has no move to
        // rate.
        const MoveAnalysis& r = game.analyses[k];
        if (r.side != colour) continue;
        const int q = MoveQuality(r);
        if (q >= 0) entry.quality[entry.ratedMoves++] = static_cast<uint8_t>(q);
    }
    return true;
}
