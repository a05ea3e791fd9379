#pragma once
// The payloads two game programs and their watchers exchange as network-play
// messages, byte-exact, with the checks a receiver makes before it uses one: a
// payload from a peer is data from outside and is refused unless every count,
// list and text lies within its field.
#include "game/document/Player.h"
#include "shared/engine/BoardTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : uint16_t {
    NPM_PROFILE = 256,
    NPM_CHAT = 257,
    NPM_PRIVATE_CHAT = 258,
    NPM_GAME_REQUEST = 512,
    NPM_GAME_ANSWER = 513,
    NPM_ABORT = 514,
    NPM_MOVE = 515,
    NPM_REMATCH = 516,
    NPM_UNDO_REQUEST = 517,
    NPM_UNDO_ANSWER = 518,
    NPM_TURN_CHANGE_REQUEST = 519,
    NPM_TURN_CHANGE_ANSWER = 520,
    NPM_RESIGN = 521,
    NPM_CLOCK_EXPIRED = 522,
    NPM_WATCH_REQUEST = 523,
    NPM_WATCH_ANSWER = 524,
    NPM_WATCH_END = 525,
    NPM_WATCH_FORBIDDEN = 526,
    NPM_WATCH_STATE = 527,
    NPM_COMMENT_BLACK = 528,
    NPM_COMMENT_WHITE = 529,
    NPM_COMPUTER_SETTINGS = 532,
};

// The value field of a message without data: the sender's game serial and an argument.
constexpr int32_t NetMessageValue(uint16_t serial, uint16_t argument) {
    return static_cast<int32_t>(static_cast<uint32_t>(serial) << 16 | argument);
}
constexpr uint16_t NetMessageSerial(int32_t value) { return static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16); }
constexpr uint16_t NetMessageArgument(int32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

#pragma pack(push, 1)
struct NetGameRequest {
    uint16_t serial;        // 0: always 0
    char comment[64];       // 2
    BoardCells start;       // 66
    MoveList moves;         // 130: ended by 255
    int32_t moveCount;      // 194
    uint8_t sideToMove;     // 198
    uint8_t receiverColour; // 199
    uint8_t currentMove;    // 200
    uint8_t timeLimit;      // 201 minutes, 0 none
    uint8_t computerLevel;  // 202
    uint8_t commentAllowed; // 203
};
struct NetGameAnswer {
    uint16_t serial;
    char comment[64];
    int32_t accepted;
};
struct NetComment {
    uint16_t serial;
    char text[64];
};
struct NetWatchState {
    uint16_t serial;          // 0
    BoardCells start;         // 2
    MoveList moves;           // 66
    int32_t moveCount;        // 130
    uint8_t sideToMove;       // 134
    uint8_t senderColour;     // 135
    uint8_t currentMove;      // 136
    uint8_t zero[20];         // 137
    char opponentHandle[32];  // 157
    uint32_t opponentAddress; // 189
    uint16_t opponentPort;    // 193
    int32_t opponentSession;  // 195
};
#pragma pack(pop)
static_assert(sizeof(NetGameRequest) == 204);
static_assert(offsetof(NetGameRequest, start) == 66);
static_assert(offsetof(NetGameRequest, moves) == 130);
static_assert(offsetof(NetGameRequest, moveCount) == 194);
static_assert(offsetof(NetGameRequest, sideToMove) == 198);
static_assert(offsetof(NetGameRequest, commentAllowed) == 203);
static_assert(sizeof(NetGameAnswer) == 70);
static_assert(offsetof(NetGameAnswer, accepted) == 66);
static_assert(sizeof(NetComment) == 66);
static_assert(sizeof(NetWatchState) == 199);
static_assert(offsetof(NetWatchState, moveCount) == 130);
static_assert(offsetof(NetWatchState, sideToMove) == 134);
static_assert(offsetof(NetWatchState, zero) == 137);
static_assert(offsetof(NetWatchState, opponentHandle) == 157);
static_assert(offsetof(NetWatchState, opponentAddress) == 189);
static_assert(offsetof(NetWatchState, opponentPort) == 193);
static_assert(offsetof(NetWatchState, opponentSession) == 195);

// Fills a fixed text field: CP932, cut on a character boundary, always terminated.
void SetNetText(char* field, size_t width, std::u16string_view text);
// The text of a field up to its first NUL (never beyond the field).
std::u16string GetNetText(const char* field, size_t width);

// Checks a game played from start with sideToMove: every cell 0..2, the list ended
// by 255 within 60 moves, moveCount equal to the list's length, every move legal
// for the colour it names (a pass shows as two moves of one colour). Needs the
// board tables (CReversiBoard::InitTables).
bool NetGameIsValid(const BoardCells& start, const MoveList& moves, int32_t moveCount, int sideToMove);

// Decoders of received payloads: false unless the length is exact and the content
// is valid; out is written only on success.
bool DecodeGameRequest(const void* data, size_t length, NetGameRequest& out);
bool DecodeGameAnswer(const void* data, size_t length, NetGameAnswer& out);
bool DecodeComment(const void* data, size_t length, NetComment& out);
bool DecodeWatchState(const void* data, size_t length, NetWatchState& out);

// The watch answer of a program that plays no game: the standard start, black to
// move, no moves and a move count of 0, no opponent, "???" as the name.
NetWatchState IdleWatchState();

// NPM_PROFILE: the ten pictures of a player as int32 words (kind, id, and for
// kind 0 width, height and the pixels), compressed as an LzHuffBlock.
std::vector<uint8_t> EncodeProfilePictures(const CPlayer& player);
// Refuses blocks announcing more than the largest ten 128 x 128 pictures, pictures
// beyond 128 x 128 and word arrays that end early; player is changed only on success.
bool DecodeProfilePictures(const void* block, size_t length, CPlayer& player);
constexpr size_t kMaxProfileWords = kPlayerPictureSlots * (4 + 128 * 128);
