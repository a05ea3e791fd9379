#include "game/document/GameFile.h"

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace doctest;

namespace {

GameFileData SampleGame(const std::string& squares) {
    GameFileData g;
    g.blackHandle = u"黒番さん";
    g.whiteHandle = u"White";
    g.shownMove = 3;
    g.blackTimeMs = 65500;
    g.whiteTimeMs = 1234;
    g.startSide = COLOR_BLACK;
    g.start = StandardStart();
    g.records = AnalysesFor(squares);
    return g;
}

void ExpectSameGame(const GameFileData& a, const GameFileData& b) {
    EXPECT_EQ(a.blackHandle, b.blackHandle);
    EXPECT_EQ(a.whiteHandle, b.whiteHandle);
    EXPECT_EQ(a.shownMove, b.shownMove);
    EXPECT_EQ(a.startSide, b.startSide);
    EXPECT_EQ(a.start, b.start);
    ASSERT_EQ(a.records.size(), b.records.size());
    for (size_t k = 0; k < a.records.size(); ++k) {
        const MoveAnalysis& x = a.records[k];
        const MoveAnalysis& y = b.records[k];
        EXPECT_EQ(x.cells, y.cells) << "record " << k;
        EXPECT_EQ(x.side, y.side);
        EXPECT_EQ(x.candidateCount, y.candidateCount);
        EXPECT_EQ(x.played, y.played);
        for (int i = 0; i < x.candidateCount; ++i) {
            EXPECT_EQ(x.squares[i], y.squares[i]);
            EXPECT_EQ(x.flags[i], y.flags[i]);
            // Copies: the packed fields cannot bind to references.
            const int32_t xv = x.values[i], yv = y.values[i];
            const int16_t xh = x.values16[i], yh = y.values16[i];
            EXPECT_EQ(xv, yv);
            EXPECT_EQ(xh, yh);
            EXPECT_EQ(0, std::memcmp(x.lines[i].move, y.lines[i].move, 64)) << "record " << k << " line " << i;
        }
    }
}

} // namespace

TEST(GameFile, WholeGameRoundTripsThroughTheContainer) {
    TempFolder dir;
    const GameFileData game = SampleGame(FirstMoveGame());
    ASSERT_GE(game.records.size(), 50u);
    ASSERT_EQ(1, SaveGameFile(dir.Wide("g.zkg").c_str(), nullptr, game));
    GameFileData back;
    ASSERT_EQ(1, LoadGameFile(dir.Wide("g.zkg").c_str(), 1, back, nullptr));
    ExpectSameGame(game, back);
    EXPECT_EQ(65500, back.blackTimeMs);
    EXPECT_EQ(1234, back.whiteTimeMs);
}

TEST(GameFile, ResumeLoadResetsTheClocks) {
    TempFolder dir;
    ASSERT_EQ(1, SaveGameFile(dir.Wide("g.zkg").c_str(), nullptr, SampleGame("f5d6")));
    GameFileData back;
    ASSERT_EQ(1, LoadGameFile(dir.Wide("g.zkg").c_str(), 0, back, nullptr));
    EXPECT_EQ(0, back.blackTimeMs);
    EXPECT_EQ(0, back.whiteTimeMs);
}

TEST(GameFile, PayloadMatchesTheHandBuiltLayout) {
    GameFileData g;
    g.blackHandle = u"B";
    g.whiteHandle = u"W";
    g.shownMove = 1;
    g.blackTimeMs = 0x01020304;
    g.whiteTimeMs = -1;
    g.startSide = COLOR_BLACK;
    g.start = StandardStart();
    MoveAnalysis r;
    std::memset(&r, 0, sizeof r);
    r.side = COLOR_BLACK;
    r.candidateCount = 1;
    r.played = 0;
    r.squares[0] = 37; // F5
    r.flags[0] = 'h';
    r.values[0] = -1000;
    r.values16[0] = kNoBookValue;
    std::memset(r.lines[0].move, kMoveListEnd, 64);
    r.lines[0][0] = 37;
    r.lines[0][1] = 43;
    g.records.push_back(r);

    std::vector<uint8_t> want(161, 0);
    std::memcpy(want.data(), "ZK_Game_____100", 15);
    want[16] = 'B';
    want[48] = 'W';
    want[80] = 1;
    want[84] = 4, want[85] = 3, want[86] = 2, want[87] = 1;
    want[88] = want[89] = want[90] = want[91] = 0xFF;
    want[92] = 1;
    for (int i = 0; i < 64; ++i) want[93 + static_cast<size_t>(i)] = g.start[static_cast<size_t>(i)];
    want[157] = 1;
    const uint8_t record[] = {1, 1, 0, 37, 'h', 0x18, 0xFC, 0xFF, 0xFF, 0x0C, 0x81, 37, 43, 255};
    want.insert(want.end(), std::begin(record), std::end(record));
    EXPECT_EQ(want, BuildGameFilePayload(g));

    GameFileData back;
    ASSERT_EQ(1, ParseGameFilePayload(want.data(), want.size(), back));
    EXPECT_EQ(StandardStart(), back.records[0].cells);
}

TEST(GameFile, ProtectedFileAsksOnceAndNeedsTheRightPassword) {
    TempFolder dir;
    const auto path = dir.Wide("p.zkg");
    ASSERT_EQ(1, SaveGameFile(path.c_str(), u"secret", SampleGame("f5")));
    struct Row {
        const char* name;
        bool answer;
        std::u16string given;
        int expected;
    };
    const Row rows[] = {
        {"right password", true, u"secret", 1},
        {"wrong password", true, u"guess", 0},
        {"refused", false, u"", 0},
    };
    for (const Row& row : rows) {
        int asked = 0;
        GameFileData back;
        const int got = LoadGameFile(path.c_str(), 1, back, [&](std::u16string& pw) {
            ++asked;
            pw = row.given;
            return row.answer;
        });
        EXPECT_EQ(row.expected, got) << row.name;
        EXPECT_EQ(1, asked) << row.name;
    }
}

TEST(GameFile, FailedSaveLeavesTheOldFile) {
    TempFolder dir;
    const auto path = dir.Wide("g.zkg");
    ASSERT_EQ(1, SaveGameFile(path.c_str(), nullptr, SampleGame("f5d6")));
    const std::string before = ReadBytes(dir.File("g.zkg"));
    // A folder in the way of the rename makes the save fail at its last step.
    std::filesystem::create_directory(dir.File("blocked.zkg"));
    std::filesystem::create_directory(dir.File("blocked.zkg/inner"));
    EXPECT_EQ(0, SaveGameFile(dir.Wide("blocked.zkg").c_str(), nullptr, SampleGame("f5")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("blocked.zkg/inner")));
    EXPECT_EQ(0, SaveGameFile(dir.Wide("missing/g.zkg").c_str(), nullptr, SampleGame("f5")));
    EXPECT_EQ(before, ReadBytes(dir.File("g.zkg")));
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.File(""))) files += e.is_regular_file();
    EXPECT_EQ(1u, files) << "no temporary file stays behind";
}

TEST(GameFile, HostilePayloadsAreRefusedAndChangeNothing) {
    const std::vector<uint8_t> good = BuildGameFilePayload(SampleGame("f5d6c3"));
    const size_t rec0 = 161; // first record: side, count, played, candidates...
    struct Row {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Row rows[] = {
        {"empty", [](auto& p) { p.clear(); }},
        {"header cut", [](auto& p) { p.resize(100); }},
        {"records cut", [](auto& p) { p.pop_back(); }},
        {"wrong magic", [](auto& p) { p[3] = 'X'; }},
        {"record count 65", [](auto& p) { p[157] = 65; }},
        {"record count negative", [](auto& p) { p[160] = 0x80; }},
        {"start side 3", [](auto& p) { p[92] = 3; }},
        {"start cell 7", [](auto& p) { p[93] = 7; }},
        {"record side 9", [=](auto& p) { p[rec0] = 9; }},
        {"candidate count 65", [=](auto& p) { p[rec0 + 1] = 65; }},
        {"played index past the candidates", [=](auto& p) { p[rec0 + 2] = p[rec0 + 1]; }},
        {"candidate square 64", [=](auto& p) { p[rec0 + 3] = 64; }},
        {"played square illegal",
         [=](auto& p) {
             // Walk to the played candidate: 8 fixed bytes, then a line up to its 255.
             size_t at = rec0 + 3;
             for (int i = 0; i < p[rec0 + 2]; ++i) {
                 size_t n = 0;
                 while (n < 64 && p[at + 8 + n] != 255) ++n;
                 at += 8 + (n < 64 ? n + 1 : 64);
             }
             p[at] = 0; // A1
         }},
    };
    GameFileData sentinel;
    sentinel.blackHandle = u"unchanged";
    for (const Row& row : rows) {
        std::vector<uint8_t> bad = good;
        row.damage(bad);
        GameFileData out = sentinel;
        EXPECT_EQ(0, ParseGameFilePayload(bad.data(), bad.size(), out)) << row.name;
        EXPECT_EQ(u"unchanged", out.blackHandle) << row.name;
    }
}

TEST(GameFile, StoredValuesBeyondSixtyFourDiscsAreReadAsAWinOrLossBySixtyFour) {
    // Files written before the searches clamped their answers, or by other
    // programs, hold values past a whole-board result; the marks stay marks.
    struct Row {
        const char* name;
        int32_t stored;
        int16_t stored16;
        int32_t read;
        int16_t read16;
    } rows[] = {
        {"a loss past 64 discs, no book value", -32600, int16_t(kNoBookValue), -32000, int16_t(kNoBookValue)},
        {"a win past 64 discs in both", 32600, 32100, 32000, 32000},
        {"the no-move mark, a book loss past 64", kNoMoveValue, -32600, kNoMoveValue, -32000},
        {"values within the board", -25000, 24000, -25000, 24000},
    };
    GameFileData g = SampleGame("f5");
    MoveAnalysis& r = g.records[0];
    ASSERT_GE(int(r.candidateCount), 4);
    for (int i = 0; i < 4; ++i) {
        r.values[i] = rows[i].stored;
        r.values16[i] = rows[i].stored16;
    }
    const auto payload = BuildGameFilePayload(g);
    GameFileData back;
    ASSERT_EQ(1, ParseGameFilePayload(payload.data(), payload.size(), back));
    for (int i = 0; i < 4; ++i) {
        const int32_t v = back.records[0].values[i];
        const int16_t v16 = back.records[0].values16[i];
        EXPECT_EQ(v, rows[i].read) << rows[i].name;
        EXPECT_EQ(v16, rows[i].read16) << rows[i].name;
    }
}

TEST(GameFile, ShownMoveStaysWithinTheRecords) {
    GameFileData g = SampleGame("f5d6"); // three records
    for (auto [stored, shown] : {std::pair{-5, 0}, {2, 2}, {3, 2}, {1 << 30, 2}}) {
        g.shownMove = stored;
        const auto payload = BuildGameFilePayload(g);
        GameFileData back;
        ASSERT_EQ(1, ParseGameFilePayload(payload.data(), payload.size(), back));
        EXPECT_EQ(shown, back.shownMove) << stored;
    }
}

TEST(GameFile, LongHandleIsCutOnACharacterBoundary) {
    GameFileData g = SampleGame("");
    g.blackHandle = std::u16string(20, u'漢'); // 40 bytes in CP932
    const auto payload = BuildGameFilePayload(g);
    GameFileData back;
    ASSERT_EQ(1, ParseGameFilePayload(payload.data(), payload.size(), back));
    EXPECT_EQ(std::u16string(15, u'漢'), back.blackHandle);
}
