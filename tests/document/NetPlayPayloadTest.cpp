/*
 * Checks the packed structures exchanged in network play and the decoders that accept or refuse
 * them. Tests start from a valid payload, pass its bytes and length to the matching decoder, then
 * spoil one thing and expect false. A refused game request or picture block must leave the output
 * as it was, which marker values check. Text fields go in through SetNetText and come out through
 * GetNetText.
 */
#include "game/document/NetPlayPayload.h"

#include "SettingsTestSupport.h"
#include "shared/datafile/LzHuffCodec.h"
#include "tests/support/EngineStartupOnce.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fields of the packed payloads are read through unary plus (a copy): gtest binds
// references, which a packed field cannot give.
struct PayloadTag {};

class NetPlayPayloadTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::StartEngineOnce<PayloadTag>(0); }

    // The standard start, black to move, with f5 (black), f6 (white) played.
    static NetGameRequest Request() {
        NetGameRequest r;
        // The structure is decoded as raw bytes, so the fields not set below need a known value
        // too.
        std::memset(&r, 0, sizeof r);
        r.start = IdleWatchState().start;
        // Puts the end byte everywhere first. After two moves are stored, moves[2] still ends the
        // list and agrees with moveCount 2.
        std::memset(r.moves.move, kMoveListEnd, sizeof r.moves.move);
        r.moves[0] = MoveByte(37, COLOR_BLACK);
        // Legal for White: from f6 the diagonal runs over e5, turned black by f5, to the white
        // disc on d4 (squares 45, 36, 27).
        r.moves[1] = MoveByte(45, COLOR_WHITE);
        r.moveCount = 2;
        r.sideToMove = COLOR_BLACK;
        r.receiverColour = COLOR_WHITE;
        // The highest position accepted for a game of two moves; 3 is refused below.
        r.currentMove = 2;
        r.timeLimit = 15;
        SetNetText(r.comment, sizeof r.comment, u"よろしく");
        return r;
    }
};

TEST_F(NetPlayPayloadTest, GameRequestLayoutAndDecoding) {
    const NetGameRequest r = Request();
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    // The board starts at byte 66 with one byte for a cell, so cell 28 is at 94. Its 64 cells end
    // at 130, where the move list starts, and 64 move bytes later the count starts at 194.
    EXPECT_EQ(b[66 + 28], COLOR_BLACK);
    // A black move has the high bit set above its square number: 0x80 | 37 = 0xA5.
    EXPECT_EQ(b[130], 0x80 | 37);
    EXPECT_EQ(b[194], 2);
    EXPECT_EQ(b[198], COLOR_BLACK);
    EXPECT_EQ(b[199], COLOR_WHITE);
    EXPECT_EQ(b[201], 15);
    NetGameRequest out;
    ASSERT_TRUE(DecodeGameRequest(&r, sizeof r, out));
    EXPECT_EQ(GetNetText(out.comment, sizeof out.comment), u"よろしく");
    EXPECT_EQ(+out.moveCount, 2);
}

TEST_F(NetPlayPayloadTest, HostileGameRequestsAreRefused) {
    struct Row {
        const char* name;
        // Spoils one part of a request that is valid otherwise, so a refusal can be traced to that
        // part.
        void (*change)(NetGameRequest&);
    };
    const Row rows[] = {
        {"count beyond the list", [](NetGameRequest& r) { r.moveCount = 3; }},
        {"count too large", [](NetGameRequest& r) { r.moveCount = 1000; }},
        {"negative count", [](NetGameRequest& r) { r.moveCount = -1; }},
        {"no end byte", [](NetGameRequest& r) { std::memset(r.moves.move, 0x80 | 19, sizeof r.moves.move); }},
        {"illegal move", [](NetGameRequest& r) { r.moves[1] = MoveByte(0, COLOR_WHITE); }},
        {"square off the board", [](NetGameRequest& r) { r.moves[1] = 0x7F; }},
        {"cell value 3", [](NetGameRequest& r) { r.start[0] = 3; }},
        {"side to move 0", [](NetGameRequest& r) { r.sideToMove = 0; }},
        {"receiver colour 7", [](NetGameRequest& r) { r.receiverColour = 7; }},
        {"current move beyond the game", [](NetGameRequest& r) { r.currentMove = 3; }},
        {"comment without end", [](NetGameRequest& r) { std::memset(r.comment, 'a', sizeof r.comment); }},
    };
    for (const Row& row : rows) {
        NetGameRequest r = Request();
        row.change(r);
        NetGameRequest out;
        out.moveCount = 99;
        EXPECT_FALSE(DecodeGameRequest(&r, sizeof r, out)) << row.name;
        EXPECT_EQ(+out.moveCount, 99) << row.name;
    }
    NetGameRequest r = Request();
    NetGameRequest out;
    // The length has to match the structure exactly: one byte less is refused here, and one byte
    // more in the comment test below.
    EXPECT_FALSE(DecodeGameRequest(&r, sizeof r - 1, out)) << "short payload";
    EXPECT_FALSE(DecodeGameRequest(nullptr, sizeof r, out));
}

TEST_F(NetPlayPayloadTest, IdleWatchAnswerCarriesNoMoves) {
    const NetWatchState w = IdleWatchState();
    EXPECT_EQ(+w.moveCount, 0);
    EXPECT_EQ(w.moves[0], kMoveListEnd);
    EXPECT_EQ(w.start[28], COLOR_BLACK);
    EXPECT_EQ(w.start[35], COLOR_BLACK);
    EXPECT_EQ(w.start[27], COLOR_WHITE);
    EXPECT_EQ(w.start[36], COLOR_WHITE);
    EXPECT_EQ(w.sideToMove, COLOR_BLACK);
    EXPECT_EQ(w.currentMove, 0);
    EXPECT_EQ(+w.opponentAddress, 0u);
    EXPECT_EQ(+w.opponentPort, 0);
    EXPECT_EQ(+w.opponentSession, 0);
    EXPECT_STREQ(w.opponentHandle, "???");
    NetWatchState out;
    EXPECT_TRUE(DecodeWatchState(&w, sizeof w, out)) << "our own idle answer is valid";
    NetWatchState bad = w;
    bad.moveCount = 1;
    EXPECT_FALSE(DecodeWatchState(&bad, sizeof bad, out)) << "a count the empty list does not have";
    bad = w;
    // Leaves no zero byte in the handle, so it could not be read as a C string within its field.
    std::memset(bad.opponentHandle, 'x', sizeof bad.opponentHandle);
    EXPECT_FALSE(DecodeWatchState(&bad, sizeof bad, out));
}

TEST_F(NetPlayPayloadTest, AnswersAndCommentsNeedTheirTerminator) {
    NetGameAnswer a{};
    a.serial = 7;
    SetNetText(a.comment, sizeof a.comment, std::u16string(80, u'x'));
    // The field has 64 bytes, and the last one stays reserved for the terminator.
    EXPECT_EQ(a.comment[63], 0) << "cut to 63 characters";
    a.accepted = 1;
    NetGameAnswer outA;
    ASSERT_TRUE(DecodeGameAnswer(&a, sizeof a, outA));
    EXPECT_EQ(+outA.serial, 7);
    std::memset(a.comment, 'y', sizeof a.comment);
    EXPECT_FALSE(DecodeGameAnswer(&a, sizeof a, outA));
    NetComment c{};
    SetNetText(c.text, sizeof c.text, u"いい手");
    NetComment outC;
    ASSERT_TRUE(DecodeComment(&c, sizeof c, outC));
    EXPECT_EQ(GetNetText(outC.text, sizeof outC.text), u"いい手");
    EXPECT_FALSE(DecodeComment(&c, sizeof c + 1, outC));
    // The serial sits above the low 16 bits: (3 << 16) | 0x1234 = 0x31234.
    EXPECT_EQ(NetMessageValue(3, 0x1234), 0x31234);
    EXPECT_EQ(NetMessageSerial(0x31234), 3);
    EXPECT_EQ(NetMessageArgument(0x31234), 0x1234);
}

TEST_F(NetPlayPayloadTest, ProfilePicturesRoundTripAndBoundsHold) {
    CPlayer p(PLAYER_HUMAN);
    p.pictures[0].kind = 2;
    p.pictures[0].id = 255;
    p.pictures[4].kind = 0;
    p.pictures[4].id = 0xFF;
    // The greatest width accepted, since 129 is refused below; 128 * 2 gives the 256 pixels.
    p.pictures[4].width = 128;
    p.pictures[4].height = 2;
    p.pictures[4].pixels.assign(256, 0x80123456u);
    const std::vector<uint8_t> block = EncodeProfilePictures(p);
    CPlayer back;
    ASSERT_TRUE(DecodeProfilePictures(block.data(), block.size(), back));
    EXPECT_EQ(back.pictures[4], p.pictures[4]);
    EXPECT_EQ(back.pictures[0].kind, 2);
    EXPECT_TRUE(back.pictures[0].pixels.empty());
    EXPECT_EQ(back.pictures[1].kind, -1);

    // A face sent fully opaque (0xFF) by an earlier version is taken as opaque 0x80.
    p.pictures[4].pixels.assign(256, 0xFF123456u);
    // A weaker alpha among the opaque ones: 0x40 has to stay while 0xFF becomes 0x80, and the
    // colour bits stay in both.
    p.pictures[4].pixels[1] = 0x40123456u;
    const std::vector<uint8_t> opaque = EncodeProfilePictures(p);
    ASSERT_TRUE(DecodeProfilePictures(opaque.data(), opaque.size(), back));
    EXPECT_EQ(back.pictures[4].pixels[0], 0x80123456u);
    EXPECT_EQ(back.pictures[4].pixels[1], 0x40123456u);

    auto blockOf = [](const std::vector<int32_t>& words) { return LzHuffCompress(words.data(), words.size() * 4); };
    std::vector<int32_t> none;
    // Ten empty faces of two words each, kind -1 and id 0.
    for (int i = 0; i < 10; ++i) none.insert(none.end(), {-1, 0});
    std::vector<int32_t> wide = none;
    wide[0] = 0;
    wide.insert(wide.begin() + 2, {129, 1});
    // After kind 0 and the id come width, height and the pixels. All 129 * 1 pixels are supplied,
    // so only the width is wrong.
    wide.insert(wide.begin() + 4, 129, 0);
    std::vector<int32_t> cut = none;
    cut[0] = 0;
    // Sixteen pixels are announced and none follow. Taken from the 18 words of the other nine
    // faces, they would leave words for just one more face, so the data runs out.
    cut.insert(cut.begin() + 2, {4, 4});
    std::vector<int32_t> beyond = none;
    beyond[0] = 11;
    std::vector<uint8_t> bomb = blockOf(none);
    // Overwrites the size at the start of the block, which then announces nearly 2 GB although
    // only twenty words were packed.
    docfile::PutI32(bomb.data(), 0x7FFFFFF0);
    struct Row {
        const char* name;
        std::vector<uint8_t> block;
    };
    const Row rows[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(8, 0)},
        {"picture 129 wide", blockOf(wide)},
        {"pixels missing", blockOf(cut)},
        {"face beyond the ten", blockOf(beyond)},
        {"announces a huge size", bomb},
        {"ends after five pictures", blockOf(std::vector<int32_t>(none.begin(), none.begin() + 10))},
        {"damaged stream", std::vector<uint8_t>(block.begin(), block.begin() + static_cast<long>(block.size() / 2))},
    };
    for (const Row& row : rows) {
        CPlayer live(PLAYER_HUMAN);
        // Marks the last slot of the player, so that a failed decode that still changes it is
        // noticed.
        live.pictures[9].kind = 3;
        EXPECT_FALSE(DecodeProfilePictures(row.block.data(), row.block.size(), live)) << row.name;
        EXPECT_EQ(live.pictures[9].kind, 3) << row.name;
    }
}

} // namespace
