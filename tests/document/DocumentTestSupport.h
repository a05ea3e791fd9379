#pragma once
// What the document tests share: a temporary folder, the board tables, and games
// built by playing moves from the standard start.
#include "game/document/MoveAnalysis.h"
#include "game/document/RecordedGame.h"
#include "platform/base/Path.h"
#include "shared/engine/ReversiBoard.h"
#include "tests/support/TempFolder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace doctest {

inline void InitBoardTablesOnce() {
    static const bool done = [] {
        CReversiBoard::InitTables();
        return true;
    }();
    (void)done;
}

class TempFolder : public testsupport::TempFolder {
public:
    TempFolder() : testsupport::TempFolder("documenttest") {}
};

inline std::string ReadBytes(const std::string& nativePath) {
    std::ifstream in(nativePath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& nativePath, const std::string& bytes) {
    std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline BoardCells StandardStart() {
    BoardCells c{};
    c[27] = COLOR_WHITE; // D4
    c[36] = COLOR_WHITE; // E5
    c[28] = COLOR_BLACK; // E4
    c[35] = COLOR_BLACK; // D5
    return c;
}

inline int Square(const char* text) { return (text[0] | 0x20) - 'a' + 8 * (text[1] - '1'); }

// Plays squares ("f5d6c3...") from the standard start with the pass rule; returns
// the move bytes with colour bits (255 ended) or an empty list when one is illegal.
inline std::vector<uint8_t> PlaySquares(const std::string& squares, BoardCells* finalCells = nullptr) {
    InitBoardTablesOnce();
    CReversiBoard b;
    b.SetCells(StandardStart());
    b.SetSideToMove(COLOR_BLACK);
    std::vector<uint8_t> moves;
    for (size_t i = 0; i + 1 < squares.size(); i += 2) {
        const int s = Square(&squares[i]);
        const int side = b.GetSideToMove();
        if (!b.PlayMove(static_cast<uint8_t>(s), static_cast<uint8_t>(side))) return {};
        moves.push_back(MoveByte(s, side));
    }
    if (finalCells) b.GetCells(*finalCells);
    return moves;
}

// The standard start and the given squares as the recorded game, with the first
// current moves on the board (all of them when current is negative).
inline RecordedGame GameOf(const std::string& squares, int current = -1) {
    RecordedGame g;
    g.start = StandardStart();
    g.startSide = COLOR_BLACK;
    const auto moves = PlaySquares(squares);
    std::copy(moves.begin(), moves.end(), g.moves.move);
    g.moveCount = static_cast<int>(moves.size());
    g.currentMove = current < 0 ? g.moveCount : current;
    return g;
}

// Plays the first legal move (lowest square) again and again: a whole game that
// needs no table, deterministic, with passes where they fall.
inline std::string FirstMoveGame(int maxMoves = 60) {
    InitBoardTablesOnce();
    CReversiBoard b;
    b.SetCells(StandardStart());
    b.SetSideToMove(COLOR_BLACK);
    std::string text;
    for (int n = 0; n < maxMoves && b.GetSideToMove() != 0; ++n) {
        for (int s = 0; s < 64; ++s) {
            if (b.IsLegalMove(s, b.GetSideToMove())) {
                b.PlayMove(static_cast<uint8_t>(s), static_cast<uint8_t>(b.GetSideToMove()));
                text.push_back(static_cast<char>('a' + s % 8));
                text.push_back(static_cast<char>('1' + s / 8));
                break;
            }
        }
    }
    return text;
}

// Analyses for a game: per position every legal move as a candidate with made-up
// values, the played one marked; then a last record without a played move.
inline std::vector<MoveAnalysis> AnalysesFor(const std::string& squares) {
    InitBoardTablesOnce();
    CReversiBoard b;
    b.SetCells(StandardStart());
    b.SetSideToMove(COLOR_BLACK);
    std::vector<MoveAnalysis> out;
    for (size_t i = 0; i <= squares.size(); i += 2) {
        MoveAnalysis r;
        std::memset(&r, 0, sizeof r);
        b.GetCells(r.cells);
        r.side = static_cast<uint8_t>(b.GetSideToMove());
        r.played = kNoPlayedCandidate;
        const int target = i + 1 < squares.size() ? Square(&squares[i]) : -1;
        for (int s = 0; s < 64 && r.side; ++s) {
            if (!b.IsLegalMove(s, r.side)) continue;
            const int k = r.candidateCount++;
            r.squares[k] = static_cast<uint8_t>(s);
            r.flags[k] = static_cast<uint8_t>(k % 3 == 0 ? 'h' : k % 3 == 1 ? 'g' : 12);
            r.values[k] = (s * 37 % 11 - 5) * 500;
            r.values16[k] = k % 2 ? kNoBookValue : static_cast<int16_t>(s * 13 - 400);
            std::memset(r.lines[k].move, kMoveListEnd, 64);
            r.lines[k][0] = static_cast<uint8_t>(s);
            if (k == 1) std::memset(r.lines[k].move, static_cast<uint8_t>(s), 64); // a full 64-byte line
            if (s == target) r.played = static_cast<uint8_t>(k);
        }
        out.push_back(r);
        if (target < 0) break;
        b.PlayMove(static_cast<uint8_t>(target), static_cast<uint8_t>(b.GetSideToMove()));
    }
    return out;
}

} // namespace doctest
