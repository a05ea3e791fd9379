#pragma once
// Reader of the endgame test-position files the tests and benchmarks share: one
// position a line, the 64 squares A1..H8 as X (black), O (white) or -, a blank, the
// side to move, then "; MOVE:SCORE" for every legal move, best first, the score
// being the exact final disc difference for the side to move.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testdata {

struct TestPosition {
    uint64_t black = 0, white = 0;
    int colour = 1;                         // side to move: 1 black, 2 white
    std::vector<std::pair<int, int>> moves; // square, disc difference; best first

    uint64_t Own() const { return colour == 1 ? black : white; }
    uint64_t Other() const { return colour == 1 ? white : black; }
    int Empties() const { return 64 - __builtin_popcountll(black | white); }
    int BestScore() const { return moves.empty() ? 0 : moves.front().second; }
    // The file's score of a move, or kNoScore when the file lists none for it.
    static constexpr int kNoScore = -999;
    int ScoreOf(int square) const {
        for (const auto& [sq, score] : moves)
            if (sq == square) return score;
        return kNoScore;
    }
    // 0 empty, 1 black, 2 white, for square i (row * 8 + column).
    uint8_t Cell(int i) const { return (black >> i) & 1 ? 1 : (white >> i) & 1 ? 2 : 0; }
};

// Parses one line; false when it is not a position.
inline bool ParseTestPosition(const std::string& line, TestPosition& out) {
    if (line.size() < 66) return false;
    out = TestPosition{};
    for (int i = 0; i < 64; ++i) {
        const char c = line[i];
        if (c == 'X' || c == 'x' || c == '*')
            out.black |= 1ull << i;
        else if (c == 'O' || c == 'o')
            out.white |= 1ull << i;
        else if (c != '-' && c != '.')
            return false;
    }
    const char side = line[65];
    out.colour = (side == 'O' || side == 'o') ? 2 : 1;
    std::stringstream rest(line.substr(66));
    std::string token;
    while (std::getline(rest, token, ';')) {
        const size_t colon = token.find(':');
        const size_t start = token.find_first_not_of(' ');
        if (colon == std::string::npos || start == std::string::npos || colon < start + 2) continue;
        const int column = std::toupper(static_cast<unsigned char>(token[start])) - 'A';
        const int row = token[start + 1] - '1';
        if (column < 0 || column > 7 || row < 0 || row > 7) continue;
        out.moves.emplace_back(row * 8 + column, std::atoi(token.c_str() + colon + 1));
    }
    return true;
}

// Every position of a file; lines that are not positions are skipped. *badLine, when
// given, receives the number of the first such line that is not blank (0 if none).
inline std::vector<TestPosition> LoadTestPositions(const std::string& path, int* badLine = nullptr) {
    std::vector<TestPosition> out;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    if (badLine) *badLine = 0;
    while (std::getline(in, line)) {
        ++number;
        TestPosition p;
        if (ParseTestPosition(line, p))
            out.push_back(std::move(p));
        else if (badLine && *badLine == 0 && line.find_first_not_of(" \t\r") != std::string::npos)
            *badLine = number;
    }
    return out;
}

#ifdef KS_TEST_DATA_DIR
// The positions of one file of tests/data/endgame/.
inline std::vector<TestPosition> LoadEndgameFile(const std::string& name) {
    return LoadTestPositions(std::string(KS_TEST_DATA_DIR) + "/endgame/" + name);
}
#endif

} // namespace testdata
