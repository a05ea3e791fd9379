#include "game/document/GameHistory.h"
#include "game/document/GameHistoryFile.h"

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace doctest;

namespace {

constexpr uint32_t kNow = 1'700'000'000u;

GameHistory ThreeEntries(uint32_t a, uint32_t b, uint32_t c) {
    GameHistory h;
    const uint8_t q[3] = {100, 50, 0};
    AddGameHistoryEntry(h, kHistoryOpponentComputer, COLOR_BLACK, u"Comp A", 10, 3, q, a);
    AddGameHistoryEntry(h, kHistoryOpponentOther, COLOR_WHITE, u"ネット相手", -4, 0, nullptr, b);
    AddGameHistoryEntry(h, kHistoryOpponentComputer, COLOR_WHITE, u"Comp C", 0, 1, q, c);
    return h;
}

// A full board: black on the first squares, white on the next.
BoardCells Filled(int black, int white) {
    BoardCells c{};
    for (int i = 0; i < black; ++i) c[static_cast<size_t>(i)] = COLOR_BLACK;
    for (int i = black; i < black + white; ++i) c[static_cast<size_t>(i)] = COLOR_WHITE;
    return c;
}

// Black on the first 20 squares, white on the last 10, 34 empty squares between
// them: neither side can move.
BoardCells ApartTwentyTen() {
    BoardCells c{};
    for (size_t i = 0; i < 20; ++i) c[i] = COLOR_BLACK;
    for (size_t i = 54; i < 64; ++i) c[i] = COLOR_WHITE;
    return c;
}

} // namespace

TEST(GameHistory, PurgeKeepsTheOptionsNumberOfDays) {
    const uint32_t day = kSecondsPerDay;
    struct Row {
        const char* name;
        int32_t days;
        uint32_t a, b, c;
        size_t kept;
    };
    const Row rows[] = {
        {"8, 3 and 10 days with 7 kept", 7, kNow - 8 * day, kNow - 3 * day, kNow - 10 * day, 1},
        {"exactly 7 days stays", 7, kNow - 7 * day, kNow - 7 * day - 1, kNow, 2},
        {"30 days keeps the week-old ones", 30, kNow - 8 * day, kNow - 3 * day, kNow - 31 * day, 2},
        {"1 day", 1, kNow - day - 1, kNow - day, kNow, 2},
        {"future entries stay", 7, kNow + 100 * day, kNow + 1, kNow - 365 * day, 2},
        {"days below the range count as 1", 0, kNow - day - 1, kNow, kNow, 2},
    };
    for (const Row& row : rows) {
        GameHistory h = ThreeEntries(row.a, row.b, row.c);
        PurgeGameHistory(h, row.days, kNow);
        EXPECT_EQ(row.kept, h.entries.size()) << row.name;
    }
    GameHistory h = ThreeEntries(kNow - 8 * day, kNow - 3 * day, kNow - 10 * day);
    PurgeGameHistory(h, 7, kNow);
    EXPECT_EQ(std::u16string(u"ネット相手"), std::u16string(h.entries[0].opponentName));

    GameHistory empty;
    PurgeGameHistory(empty, 7, kNow);
    EXPECT_TRUE(empty.entries.empty());
    ClearGameHistory(h);
    EXPECT_TRUE(h.entries.empty());
}

TEST(GameHistory, TitleShowsTheDaysThePurgeKeeps) {
    EXPECT_EQ(u"最近の戦歴 (過去30日間)", GameHistoryTitle(u"最近の戦歴", 30));
    EXPECT_EQ(u"x (過去1日間)", GameHistoryTitle(u"x", -4));
    EXPECT_EQ(u"x (過去9999日間)", GameHistoryTitle(u"x", 100000));
}

TEST(GameHistory, FinishedGamesGiveTheUsersResult) {
    InitBoardTablesOnce();
    const uint8_t noMoves[1] = {kMoveListEnd};
    struct Row {
        const char* name;
        BoardCells end;
        int blackKind, whiteKind;
        bool qualifies;
        int32_t result;
        int32_t colour;
        int32_t type;
    };
    const Row rows[] = {
        {"40-24 as white", Filled(40, 24), kPlayerKindComputer, kPlayerKindHuman, true, -16, COLOR_WHITE,
         kHistoryOpponentComputer},
        {"33-31 as black", Filled(33, 31), kPlayerKindHuman, kPlayerKindComputer, true, 2, COLOR_BLACK,
         kHistoryOpponentComputer},
        {"20-10 with 34 empty as black", ApartTwentyTen(), kPlayerKindHuman, 3, true, 44, COLOR_BLACK,
         kHistoryOpponentOther},
        {"draw", Filled(32, 32), kPlayerKindHuman, kPlayerKindComputer, true, 0, COLOR_BLACK, 0},
        {"two humans", Filled(40, 24), kPlayerKindHuman, kPlayerKindHuman, false, 0, 0, 0},
        {"two computers", Filled(40, 24), kPlayerKindComputer, kPlayerKindComputer, false, 0, 0, 0},
        {"a computer against a network player", Filled(40, 24), kPlayerKindComputer, 3, false, 0, 0, 0},
        {"not finished", StandardStart(), kPlayerKindHuman, kPlayerKindComputer, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        FinishedGame g;
        g.start = row.end;
        g.moves = noMoves;
        g.blackKind = row.blackKind;
        g.whiteKind = row.whiteKind;
        g.blackName = u"Black";
        g.whiteName = u"White";
        GameHistoryEntry e;
        ASSERT_EQ(row.qualifies, MakeGameHistoryEntry(g, e)) << row.name;
        if (!row.qualifies) continue;
        EXPECT_EQ(row.result, e.result) << row.name;
        EXPECT_EQ(row.colour, e.colour) << row.name;
        EXPECT_EQ(row.type, e.opponentType) << row.name;
        EXPECT_EQ(std::u16string(row.colour == COLOR_BLACK ? u"White" : u"Black"), std::u16string(e.opponentName));
    }
}

TEST(GameHistory, UsersMovesAreRatedAndBadRecordsAreNotKept) {
    const std::string squares = FirstMoveGame();
    const auto moves = PlaySquares(squares);
    ASSERT_FALSE(moves.empty());
    std::vector<uint8_t> list = moves;
    list.push_back(kMoveListEnd);
    auto analyses = AnalysesFor(squares);
    // One black position whose candidates all have the same value.
    for (int i = 0; i < analyses[0].candidateCount; ++i) analyses[0].values16[i] = 500;

    FinishedGame g;
    g.start = StandardStart();
    g.moves = list.data();
    g.analyses = analyses.data();
    g.analysisCount = static_cast<int>(analyses.size());
    g.blackKind = kPlayerKindHuman;
    g.whiteKind = kPlayerKindComputer;
    GameHistoryEntry e;
    ASSERT_TRUE(MakeGameHistoryEntry(g, e));
    int blackPositions = 0;
    for (size_t k = 0; k + 1 < analyses.size(); ++k) blackPositions += analyses[k].side == COLOR_BLACK;
    EXPECT_EQ(blackPositions, e.ratedMoves);
    EXPECT_EQ(100, e.quality[0]);
    for (int i = 0; i < e.ratedMoves; ++i) EXPECT_LE(e.quality[i], 100);
    EXPECT_EQ(MoveQuality(analyses[2]), e.quality[1]);

    list[3] = static_cast<uint8_t>(list[3] ^ 0x80); // a move for the wrong colour
    EXPECT_FALSE(MakeGameHistoryEntry(g, e));
}

TEST(GameHistoryFile, RoundTripAndLayout) {
    TempFolder dir;
    const GameHistory h = ThreeEntries(kNow - 1, kNow - 2, kNow - 3);
    ASSERT_TRUE(SaveGameHistory(dir.Wide("h.zky").c_str(), h));
    GameHistory back;
    LoadGameHistory(dir.Wide("h.zky").c_str(), 7, kNow, back);
    ASSERT_EQ(3u, back.entries.size());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(0, std::memcmp(&h.entries[i], &back.entries[i], sizeof(GameHistoryEntry))) << i;

    const auto payload = BuildGameHistoryPayload(h);
    ASSERT_EQ(20u + 3 * 116, payload.size());
    EXPECT_EQ(0, std::memcmp(payload.data(), "ZK_History__100\0", 16));
    EXPECT_EQ(3, payload[16]);
    const uint8_t* r0 = payload.data() + 20;
    EXPECT_EQ(0, r0[0]);
    EXPECT_EQ(static_cast<uint8_t>(kNow - 1), r0[4]);
    EXPECT_EQ(COLOR_BLACK, r0[8]);
    EXPECT_EQ(0, std::memcmp(r0 + 12, "Comp A", 7));
    EXPECT_EQ(10, r0[44]);
    EXPECT_EQ(3, r0[48]);
    EXPECT_EQ(50, r0[53]);
}

TEST(GameHistoryFile, LoadDropsEntriesOlderThanTheDays) {
    TempFolder dir;
    const uint32_t week = 7 * kSecondsPerDay;
    ASSERT_TRUE(SaveGameHistory(dir.Wide("h.zky").c_str(), ThreeEntries(kNow - week - 1, kNow - week, kNow)));
    GameHistory back;
    LoadGameHistory(dir.Wide("h.zky").c_str(), 7, kNow, back);
    EXPECT_EQ(2u, back.entries.size());
    LoadGameHistory(dir.Wide("h.zky").c_str(), 14, kNow, back);
    EXPECT_EQ(3u, back.entries.size());
}

TEST(GameHistoryFile, HostilePayloadsGiveAnEmptyHistory) {
    const auto good = BuildGameHistoryPayload(ThreeEntries(kNow, kNow, kNow));
    struct Row {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Row rows[] = {
        {"magic byte 9", [](auto& p) { p[9] = 'x'; }},
        {"magic without its terminator", [](auto& p) { p[15] = '0'; }}, // "ZK_History__1000"
        {"count too large", [](auto& p) { p[18] = 0x7F; }},
        {"count negative", [](auto& p) { p[19] = 0xFF; }},
        {"cut record", [](auto& p) { p.erase(p.end() - 5, p.end()); }},
        {"rated moves 65", [](auto& p) { p[20 + 48] = 65; }},
        {"rated moves negative", [](auto& p) { p[20 + 51] = 0x80; }},
    };
    for (const Row& row : rows) {
        auto bad = good;
        row.damage(bad);
        GameHistory h = ThreeEntries(1, 2, 3);
        EXPECT_FALSE(ParseGameHistoryPayload(bad.data(), bad.size(), h)) << row.name;
        EXPECT_EQ(3u, h.entries.size()) << row.name;
    }
    TempFolder dir;
    WriteBytes(dir.File("bad.zky"), "FQ00garbage");
    GameHistory h = ThreeEntries(1, 2, 3);
    LoadGameHistory(dir.Wide("bad.zky").c_str(), 7, kNow, h);
    EXPECT_TRUE(h.entries.empty());
}
