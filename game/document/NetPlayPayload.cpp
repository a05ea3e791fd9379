/*
 * Turns network-play messages into checked structures and builds two kinds of outgoing payload.
 * The fixed-size decoders all go through DecodeFixed, which copies the bytes, runs a check on the
 * copy and hands it over only if that passes; where a game is included, NetGameIsValid replays it
 * on a board. Profile pictures vary in length, so they travel as compressed words and are checked
 * step by step while being unpacked.
 */
#include "game/document/NetPlayPayload.h"

#include "platform/base/CodePage.h"
#include "shared/datafile/LzHuffCodec.h"
#include "shared/engine/ReversiBoard.h"

#include <cstring>

void SetNetText(char* field, size_t width, std::u16string_view text) {
    // The whole field is part of the message, so the bytes behind a short text must be zero and
    // not leftovers.
    std::memset(field, 0, width);
    platform::Utf16ToAnsi(text, field, width);
}

std::u16string GetNetText(const char* field, size_t width) { return docfile::AnsiField(field, width); }

namespace {

// The search stops at the field's end, so a text that fills the field without a NUL is refused; an
// empty text passes.
bool Terminated(const char* field, size_t width) { return std::memchr(field, 0, width) != nullptr; }

bool KnownColour(uint8_t c) { return c == COLOR_BLACK || c == COLOR_WHITE; }

} // namespace

bool NetGameIsValid(const BoardCells& start, const MoveList& moves, int32_t moveCount, int sideToMove) {
    for (uint8_t c : start.cell)
        if (c > 2) return false;
    if (sideToMove != COLOR_BLACK && sideToMove != COLOR_WHITE) return false;
    // Looks at entries 0 to 60 at most. Sixty moves with the marker in entry 60 pass; without a
    // marker the length reaches 61 and the list is refused.
    int length = 0;
    while (length < kMaxMoves + 1 && moves[length] != kMoveListEnd) ++length;
    if (length > kMaxMoves || moveCount != length) return false;
    CReversiBoard board;
    board.SetCells(start);
    board.SetSideToMove(sideToMove);
    for (int i = 0; i < length; ++i) {
        // Bit 7 is the colour and the low seven bits are the square: 0x93 is black on 19, 0x13
        // white on 19. Seven bits reach 127, so the range test has to come before the board is
        // asked.
        const int square = moves[i] & 0x7F;
        const int colour = (moves[i] & 0x80) ? COLOR_BLACK : COLOR_WHITE;
        if (square > 63 || !board.IsLegalMove(square, colour)) return false;
        // Each move is played before the next is tested, since legality depends on the position
        // reached so far.
        board.DoMove(square, colour);
    }
    return true;
}

namespace {

// A fixed-size payload copied out of the message and checked before it is handed over.
template <class T, class Check>
bool DecodeFixed(const void* data, size_t length, T& out, Check valid) {
    // A longer message is refused as well as a shorter one, so exactly one T is copied. Working on
    // a copy also means the data need not be aligned.
    if (!data || length != sizeof(T)) return false;
    T value;
    std::memcpy(&value, data, sizeof value);
    if (!valid(value)) return false;
    out = value;
    return true;
}

} // namespace

bool DecodeGameRequest(const void* data, size_t length, NetGameRequest& out) {
    return DecodeFixed(data, length, out, [](const NetGameRequest& r) {
        // The order matters: currentMove is compared with moveCount only after NetGameIsValid has
        // tied that count to the list. The time limit and the level are handed on as received.
        return Terminated(r.comment, sizeof r.comment) && KnownColour(r.receiverColour) &&
               NetGameIsValid(r.start, r.moves, r.moveCount, r.sideToMove) && r.currentMove <= r.moveCount;
    });
}

bool DecodeGameAnswer(const void* data, size_t length, NetGameAnswer& out) {
    return DecodeFixed(data, length, out,
                       [](const NetGameAnswer& a) { return Terminated(a.comment, sizeof a.comment); });
}

bool DecodeComment(const void* data, size_t length, NetComment& out) {
    return DecodeFixed(data, length, out, [](const NetComment& c) { return Terminated(c.text, sizeof c.text); });
}

bool DecodeWatchState(const void* data, size_t length, NetWatchState& out) {
    return DecodeFixed(data, length, out, [](const NetWatchState& w) {
        return Terminated(w.opponentHandle, sizeof w.opponentHandle) && KnownColour(w.senderColour) &&
               NetGameIsValid(w.start, w.moves, w.moveCount, w.sideToMove) && w.currentMove <= w.moveCount;
    });
}

NetWatchState IdleWatchState() {
    NetWatchState w;
    std::memset(&w, 0, sizeof w);
    w.start.cell[27] = COLOR_WHITE;
    w.start.cell[28] = COLOR_BLACK;
    w.start.cell[35] = COLOR_BLACK;
    w.start.cell[36] = COLOR_WHITE;
    // Fills the whole list with end markers, so the first entry already ends it and the state
    // passes the receiver's checks with length 0.
    std::memset(w.moves.move, kMoveListEnd, sizeof w.moves.move);
    // An empty list has no moves: a count of 1 would make a receiver that trusts it
    // read the end marker as a move.
    w.moveCount = 0;
    w.sideToMove = COLOR_BLACK;
    w.senderColour = COLOR_BLACK;
    w.currentMove = 0;
    SetNetText(w.opponentHandle, sizeof w.opponentHandle, u"???");
    return w;
}

std::vector<uint8_t> EncodeProfilePictures(const CPlayer& player) {
    docfile::ByteWriter words;
    for (const PlayerPicture& p : player.pictures) {
        words.I32(p.kind);
        words.I32(p.id);
        if (p.kind != 0) continue;
        words.I32(p.width);
        words.I32(p.height);
        // The stated size decides how many words follow, not the pixel vector: a 2 x 2 picture
        // with three pixels still writes four, the last one 0. Otherwise the reader would take the
        // next picture from the wrong place.
        const size_t n = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
        for (size_t i = 0; i < n; ++i) words.I32(static_cast<int32_t>(i < p.pixels.size() ? p.pixels[i] : 0));
    }
    return LzHuffCompress(words.Data().data(), words.Size());
}

bool DecodeProfilePictures(const void* block, size_t length, CPlayer& player) {
    // The announced size is read from the block's first bytes, so the header must be there in
    // full.
    if (!block || length < kLzHuffBlockHeaderSize) return false;
    // The announced size is checked before anything is expanded.
    const uint32_t announced = static_cast<uint32_t>(docfile::GetI32(static_cast<const uint8_t*>(block)));
    // With ten slots the limit is 655520 bytes. A negative size has become a huge unsigned number
    // and fails here too.
    if (announced > kMaxProfileWords * 4 || announced % 4 != 0) return false;
    std::vector<uint8_t> bytes;
    if (!LzHuffDecompress(block, length, bytes)) return false;
    docfile::ByteReader in(bytes);
    std::array<PlayerPicture, kPlayerPictureSlots> pictures;
    for (PlayerPicture& p : pictures) {
        if (!in.I32(p.kind) || !in.I32(p.id)) return false;
        // All negative kinds are folded into -1; positive ones name a built-in face and carry no
        // size or pixels.
        if (p.kind < 0) p.kind = -1;
        if (p.kind > kBuiltInFaceCount) return false;
        if (p.kind != 0) continue;
        // Checking the size before multiplying keeps n within 16384, so neither n nor n * 4 can
        // overflow.
        if (!in.I32(p.width) || !in.I32(p.height) || !PlayerPictureSizeValid(p.width, p.height)) return false;
        const size_t n = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
        const uint8_t* px = in.Take(n * 4);
        if (!px) return false;
        p.pixels.resize(n);
        for (size_t i = 0; i < n; ++i)
            p.pixels[i] = ReadPicturePixel(static_cast<uint32_t>(docfile::GetI32(px + 4 * i)));
    }
    // Reached only when every slot was read, so a failure halfway leaves the player's old pictures
    // in place.
    player.pictures = std::move(pictures);
    return true;
}
