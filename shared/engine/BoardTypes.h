#pragma once
// Position and game types that the engine exchanges with the rest of the program.
// Squares are row * 8 + column (A1 = 0, H1 = 7, A8 = 56, H8 = 63); bit i of a
// bitboard is square i, so byte r of a bitboard is row r.
#include <cstddef>
#include <cstdint>

constexpr int COLOR_BLACK = 1;
constexpr int COLOR_WHITE = 2;

// opponent(1) = 2, opponent(2) = 1, and "nobody" stays nobody.
constexpr int OpponentColour(int colour) {
    return colour == COLOR_BLACK ? COLOR_WHITE : colour == COLOR_WHITE ? COLOR_BLACK : 0;
}

constexpr uint64_t kStartBlack = 0x0000000810000000ull; // E4, D5
constexpr uint64_t kStartWhite = 0x0000001008000000ull; // D4, E5

// One byte per square: 0 empty, 1 black, 2 white. Readers require 0..2 in each byte.
struct BoardCells {
    uint8_t cell[64];

    uint8_t& operator[](size_t i) { return cell[i]; }
    const uint8_t& operator[](size_t i) const { return cell[i]; }
    uint8_t* data() { return cell; }
    const uint8_t* data() const { return cell; }
    friend bool operator==(const BoardCells&, const BoardCells&) = default;
};
static_assert(sizeof(BoardCells) == 64);

// Four 64-bit lanes loaded as one 256-bit vector: the colour words sit next to their
// bitboards so that a half of the block is a {discs, colour} side of the position.
struct alignas(32) BoardPlanes {
    uint64_t black;       // lane 0
    uint64_t blackColour; // lane 1: COLOR_BLACK in the low 32 bits, upper half zero
    uint64_t white;       // lane 2
    uint64_t whiteColour; // lane 3: COLOR_WHITE in the low 32 bits, upper half zero
};
static_assert(sizeof(BoardPlanes) == 32);

// Move bytes: square in bits 0-6, bit 7 set for a black move; ended by 255. At most
// 60 moves; bytes after the end byte carry no meaning (the engine fills them with
// 255). A pass is not recorded: it shows as two moves of the same colour in a row.
constexpr uint8_t kMoveListEnd = 255;
constexpr int kMaxMoves = 60;
struct MoveList {
    uint8_t move[64];

    uint8_t& operator[](size_t i) { return move[i]; }
    const uint8_t& operator[](size_t i) const { return move[i]; }
    uint8_t* data() { return move; }
    const uint8_t* data() const { return move; }
    friend bool operator==(const MoveList&, const MoveList&) = default;
};
static_assert(sizeof(MoveList) == 64);

constexpr uint8_t MoveByte(int square, int colour) {
    return static_cast<uint8_t>(square | (colour == COLOR_BLACK ? 0x80 : 0));
}

// A game as one byte per square: 255 never played; 0 / 64 / 128 / 192 a disc of the
// initial position (bit 7 black, bit 6 white moves first); otherwise the move number
// 1..60 in bits 0-6 with bit 7 set when black played it.
constexpr uint8_t kRecordNeverPlayed = 255;
constexpr uint8_t kRecordInitialWhite = 0;
constexpr uint8_t kRecordInitialBlack = 128;
constexpr uint8_t kRecordWhiteFirst = 64;
struct GameRecord {
    uint8_t square[64];

    uint8_t& operator[](size_t i) { return square[i]; }
    const uint8_t& operator[](size_t i) const { return square[i]; }
    uint8_t* data() { return square; }
    const uint8_t* data() const { return square; }
    friend bool operator==(const GameRecord&, const GameRecord&) = default;
};
static_assert(sizeof(GameRecord) == 64);

// True for the four initial-disc codes (0, 64, 128, 192), which are not moves.
constexpr bool IsRecordInitialDisc(uint8_t value) { return (value & 0x3F) == 0; }
