/*
 * Checks the way from a position's analysis to stored games and named openings, with the dialog
 * and the follow-up rules around it. Searched candidates are filtered by move and value range,
 * turned into lines ending in a coloured move, and added to a CGameDatabase with a remark that
 * states black's value. Candidate values count 500 units to a disc, so 1000 is two discs. Named
 * openings go through question and warning callbacks that the test answers itself. The dialog runs
 * against scripted modal answers, which have to be queued before DoModal is called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/commands/DataRegistration.h"
#include "game/commands/DlgMoveRegist.h"
#include "game/commands/EvalDataEditing.h"
#include "game/database/GameDatabase.h"
#include "game/database/OpeningTable.h"
#include "game/gameplay/CandidateValue.h"
#include "platform/base/CodePage.h"
#include "platform/ui/DecimalExchange.h"
#include "platform/ui/ModalScript.h"
#include "shared/engine/ReversiBoard.h"

using namespace commands;
using namespace ui;

namespace {

// Moves carry their colour in bit 7: set for black, clear for white. B(37) is 0x25 | 0x80 = 0xA5,
// while W(37) stays 0x25.
constexpr uint8_t B(int square) { return static_cast<uint8_t>(square | 0x80); }
constexpr uint8_t W(int square) { return static_cast<uint8_t>(square); }

MoveList Line(std::initializer_list<uint8_t> moves) {
    MoveList out;
    // The whole array is filled with the end marker first, so the list is closed right after its
    // last move and Line({}) is an empty record.
    std::fill(std::begin(out.move), std::end(out.move), kMoveListEnd);
    size_t i = 0;
    for (uint8_t m : moves) out[i++] = m;
    return out;
}

// The analysis of one position: side to move and (square, value) candidates.
MoveAnalysis Analysis(int side, std::initializer_list<std::pair<int, int>> candidates) {
    MoveAnalysis a{};
    a.side = static_cast<uint8_t>(side);
    a.played = kNoPlayedCandidate;
    for (const auto& [square, value] : candidates) {
        // The count before the increment is the slot of the new candidate, so squares, values and
        // values16 stay parallel.
        const int i = a.candidateCount++;
        a.squares[i] = static_cast<uint8_t>(square);
        const int32_t v = value;
        // memcpy at a byte offset works whatever the alignment of the field. Candidate 1 lands 4
        // bytes into values and, further down, 2 bytes into values16.
        std::memcpy(reinterpret_cast<uint8_t*>(&a) + offsetof(MoveAnalysis, values) + 4 * i, &v, 4);
        // Candidates start without a book value, so a test that wants one has to write it over
        // this marker.
        const int16_t none = kNoBookValue;
        std::memcpy(reinterpret_cast<uint8_t*>(&a) + offsetof(MoveAnalysis, values16) + 2 * i, &none, 2);
    }
    return a;
}

} // namespace

// A value on a whole disc, a multiple of 500, first goes up by one unit, and only then is white's
// value negated: 1000 for white becomes 1001, then -1001. The step is upward for losses too, so
// -1000 becomes -999. The remark is the stored value doubled, in thousandths: 1001 gives 2.002.
TEST(CandidateValue, BookLinesAndTheirRemarksShareOneStoredValue) {
    struct Row {
        const char* name;
        int moverValue;
        int side;
        int stored;
        const char* remark;
    };
    const Row rows[] = {
        {"two discs for black are kept off the whole disc", 1000, COLOR_BLACK, 1001, "BookValue: 2.002"},
        {"white's whole disc is turned to black's side after the step", 1000, COLOR_WHITE, -1001, "BookValue: -2.002"},
        {"a value between discs stays", 1234, COLOR_BLACK, 1234, "BookValue: 2.468"},
        {"a remark ending in zero states the stored value", 505, COLOR_BLACK, 505, "BookValue: 1.010"},
        {"a losing whole disc steps toward zero", -1000, COLOR_BLACK, -999, "BookValue: -1.998"},
        {"a draw is registered as just above it", 0, COLOR_BLACK, 1, "BookValue: 0.002"},
        {"white's value between discs is only negated", 1005, COLOR_WHITE, -1005, "BookValue: -2.010"},
    };
    for (const Row& r : rows) {
        const int stored = gameplay::RegisteredCandidateValue(r.moverValue, r.side);
        EXPECT_EQ(stored, r.stored) << r.name;
        EXPECT_EQ(gameplay::RegisteredValueRemark(stored), r.remark) << r.name;
    }
}

// This remark has its own rule. The value is doubled and turned to black's side, and a last digit
// of zero becomes two, away from zero: 1250 gives 2.500 and then 2.502, and -1250 gives -2.502. So
// 505 reads 1.012 here but 1.010 as a registered value, and -1000 would read -2.002 instead of
// -1.998.
TEST(CandidateValue, CandidateGameRemarkEndsInTwoWhereTheValueEndsInZero) {
    struct Row {
        const char* name;
        int moverValue;
        int side;
        const char* remark;
    };
    const Row rows[] = {
        {"two and a half discs", 1250, COLOR_BLACK, "BookValue: 2.502"},
        {"two whole discs", 1000, COLOR_BLACK, "BookValue: 2.002"},
        {"a draw", 0, COLOR_BLACK, "BookValue: 0.002"},
        {"a draw with white to move", 0, COLOR_WHITE, "BookValue: 0.002"},
        {"five units", 5, COLOR_BLACK, "BookValue: 0.012"},
        {"a value ending in another digit stays", 1234, COLOR_BLACK, "BookValue: 2.468"},
        {"one unit already ends in two", 1, COLOR_BLACK, "BookValue: 0.002"},
        {"black losing two and a half discs", -1250, COLOR_BLACK, "BookValue: -2.502"},
        {"white's whole disc is black's loss", 1000, COLOR_WHITE, "BookValue: -2.002"},
        {"white losing is black's gain", -505, COLOR_WHITE, "BookValue: 1.012"},
        {"sixty-four discs", 32000, COLOR_BLACK, "BookValue: 64.002"},
    };
    for (const Row& r : rows) EXPECT_EQ(gameplay::CandidateGameRemark(r.moverValue, r.side), r.remark) << r.name;
}

TEST(DataRegistration, CandidatesInRangeIncludeBothEndsAndSkipFinishedPositions) {
    const std::vector<MoveAnalysis> analyses = {
        Analysis(COLOR_BLACK, {{37, 0}, {44, 1000}}),       // before move 1
        Analysis(COLOR_WHITE, {{43, -500}, {45, 0}}),       // before move 2
        Analysis(0, {{10, 0}}),                             // nobody to move
        Analysis(COLOR_BLACK, {{18, 32001}, {19, -32001}}), // before move 4, beyond 64 discs
    };
    struct Row {
        const char* name;
        MoveRegistRange range;
        // A slot is an index into the analyses and counts from 0, while the range counts moves
        // from 1: slot 1 is the position before move 2.
        std::vector<std::pair<int, int>> expected; // slot, square
    };
    // Bounds are in discs and compare against units divided by 500. An upper bound of 1.999 is
    // 999.5 units and leaves out 1000, while -500 lies exactly on the lower bound -1.0 and stays.
    // The limit of 64 discs is 32000 units, so 32001 falls outside even the default range. Slot 2
    // is skipped for its side of 0, although its value 0 would fit.
    const Row rows[] = {
        {"both bounds 0 take the zero candidates", {1, 60, 0.0, 0.0}, {{0, 37}, {1, 45}}},
        {"the whole default range", {}, {{0, 37}, {0, 44}, {1, 43}, {1, 45}}},
        {"move range 2 to 2", {2, 2, -64.0, 64.0}, {{1, 43}, {1, 45}}},
        {"values above 2 discs are left out", {1, 60, -1.0, 1.999}, {{0, 37}, {1, 43}, {1, 45}}},
        {"an empty range", {5, 60, -64.0, 64.0}, {}},
    };
    for (const Row& r : rows) {
        std::vector<std::pair<int, int>> got;
        // Results are compared in order, by slot and then by the candidate's place within its
        // position.
        for (const RangedCandidate& c : CandidatesInRange(analyses, r.range)) got.emplace_back(c.slot, c.square);
        EXPECT_EQ(got, r.expected) << r.name;
    }
}

TEST(DataRegistration, CandidatesCountByTheSearchedValueNotAnOlderBookValue) {
    // The book still holds 3 discs for square 37 and -3 for 44; the search just found
    // 1 and 2.5 discs. The bounds and the registered values follow the search.
    MoveAnalysis a = Analysis(COLOR_BLACK, {{37, 500}, {44, 1250}});
    // These are 3 and -3 discs, both outside the bounds 0.5 to 2.5 used below. A filter that read
    // the book values would return nothing.
    const int16_t book[2] = {1500, -1500};
    std::memcpy(reinterpret_cast<uint8_t*>(&a) + offsetof(MoveAnalysis, values16), book, sizeof book);
    const std::vector<MoveAnalysis> analyses = {a};
    std::vector<std::pair<int, int>> got;
    for (const RangedCandidate& c : CandidatesInRange(analyses, {1, 60, 0.5, 2.5})) got.emplace_back(c.square, c.value);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{37, 500}, {44, 1250}}));

    CGameDatabase db;
    CandidateGameInfo info;
    CReversiBoard board;
    board.SetStartPosition();
    // The games need a start position, which info carries as cells and which has to be filled
    // before the candidates are added.
    board.GetCells(info.start);
    ASSERT_EQ(AddCandidatesToDatabase(db, analyses, Line({}), {1, 60, 0.5, 2.5}, info), 2);
    EXPECT_EQ(db.NameText(db.Game(0)->Remark), "BookValue: 1.002");
    // 1250 doubles to 2.500 and is written as 2.502, the form of CandidateGameRemark; the
    // registered form would leave it at 2.500.
    EXPECT_EQ(db.NameText(db.Game(1)->Remark), "BookValue: 2.502");
}

TEST(DataRegistration, CandidateLinesAreTheRecordPrefixAndTheColouredCandidate) {
    const MoveList record = Line({B(37), W(43), B(18)});
    EXPECT_EQ(CandidateLine(record, 0, 44, COLOR_BLACK), Line({B(44)}));
    // The slot says how many moves of the record to keep. With slot 1 the candidate W(45) takes
    // the place of the record's own second move W(43); with slot 3 the whole record stays and the
    // candidate is appended.
    EXPECT_EQ(CandidateLine(record, 1, 45, COLOR_WHITE), Line({B(37), W(45)}));
    EXPECT_EQ(CandidateLine(record, 3, 26, COLOR_WHITE), Line({B(37), W(43), B(18), W(26)}));
    EXPECT_EQ(RecordMoves(record, 2), Line({B(37), W(43)}));
}

TEST(DataRegistration, DatabaseGamesCarryTheLineAndBlacksValue) {
    CGameDatabase db;
    const std::vector<MoveAnalysis> analyses = {
        Analysis(COLOR_BLACK, {{37, 1000}}),
        Analysis(COLOR_WHITE, {{43, 505}, {45, -64 * 500 - 1}}), // the second lies outside every range
    };
    CandidateGameInfo info;
    info.date = 1700000000;
    info.black = "Human";
    info.white = "Computer";
    CReversiBoard board;
    board.SetStartPosition();
    board.GetCells(info.start);
    const int added = AddCandidatesToDatabase(db, analyses, Line({B(37), W(43)}), MoveRegistRange{}, info);
    ASSERT_EQ(added, 2);
    ASSERT_EQ(db.GameCount(), 2);
    EXPECT_EQ(db.NameText(db.Game(0)->Remark), "BookValue: 2.002");
    // White is to move with 505, which is -505 for black: doubled -1.010, and the final zero
    // becomes two.
    EXPECT_EQ(db.NameText(db.Game(1)->Remark), "BookValue: -1.012");
    EXPECT_EQ(db.NameText(db.Game(1)->BlackPlayer), "Human");
    BoardCells start;
    uint8_t side = 0;
    MoveList moves;
    // Reading the stored record back shows that the line survives packing. This game comes from
    // slot 1, so it holds one move of the record and then the candidate.
    ASSERT_GT(CGameDatabase::GameRecordToCells(db.Game(1)->Record, &start, &side, moves), 0);
    EXPECT_EQ(moves[0], B(37));
    EXPECT_EQ(moves[1], W(43));
    EXPECT_EQ(moves[2], kMoveListEnd);
    EXPECT_EQ(db.Game(1)->Date, 1700000000);
}

TEST(DataRegistration, NamedOpeningQuestionsAndChanges) {
    COpeningTable table;
    const MoveList tiger = Line({B(37), W(43), B(18)});
    const MoveList other = Line({B(37), W(45), B(44)});
    std::vector<std::u16string> asked, warned;
    // Captured by reference, so setting it to true later changes what ask returns from then on.
    bool answer = false;
    auto ask = [&](const std::u16string& text) {
        asked.push_back(text);
        return answer;
    };
    auto warn = [&](const std::u16string& text) { warned.push_back(text); };

    // The result tells which match was found: 0 none, -1 the name with another list, -2 the list
    // under another name, -3 both. It is the same whether the question is accepted or declined, so
    // the need to save has to be read from changed.
    OpeningRegistration r = RegisterNamedOpening(table, tiger, u"虎", ask, warn);
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.changed);

    // Name and list match in the same entry, so there is nothing to decide: a warning is given and
    // no question is asked.
    r = RegisterNamedOpening(table, tiger, u"虎", ask, warn);
    EXPECT_EQ(r.result, -3);
    EXPECT_FALSE(r.changed);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0], u"「虎」は同一内容で登録済みです。重複登録は行いません。");

    // The same list under a new name: declined, then accepted.
    r = RegisterNamedOpening(table, tiger, u"タイガー", ask, warn);
    EXPECT_EQ(r.result, -2);
    EXPECT_FALSE(r.changed);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u"同一棋譜が「虎」として登録されています。登録名称を変更しますか？");
    EXPECT_EQ(table.OpeningName(0), u"虎");
    answer = true;
    r = RegisterNamedOpening(table, tiger, u"タイガー", ask, warn);
    EXPECT_EQ(r.result, -2);
    EXPECT_TRUE(r.changed) << "a rename is a change to save";
    EXPECT_EQ(table.OpeningName(0), u"タイガー");
    EXPECT_EQ(table.GetOpeningCount(), 1);

    // The name with another list: the entry is replaced.
    r = RegisterNamedOpening(table, other, u"タイガー", ask, warn);
    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(r.changed) << "a replacement is a change to save";
    EXPECT_EQ(asked.back(), u"「タイガー」は別内容で登録済みです。登録内容を変更しますか？");
    ASSERT_EQ(table.GetOpeningCount(), 1);
    EXPECT_EQ(table.OpeningMoves(0), other);
    EXPECT_EQ(table.OpeningName(0), u"タイガー");

    // The name holds one list and another entry holds this one: not a duplicate.
    ASSERT_EQ(table.AddOpening(tiger, u"虎"), 0);
    asked.clear();
    warned.clear();
    r = RegisterNamedOpening(table, tiger, u"タイガー", ask, warn);
    EXPECT_EQ(r.result, -3);
    EXPECT_TRUE(warned.empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u"「タイガー」は別内容で登録済みです。登録内容を変更しますか？");
    EXPECT_TRUE(r.changed);
    // Accepting merges the two entries: タイガー takes the list, and the entry 虎 that held it is gone.
    ASSERT_EQ(table.GetOpeningCount(), 1);
    EXPECT_EQ(table.OpeningName(0), u"タイガー");
    EXPECT_EQ(table.OpeningMoves(0), tiger);
}

TEST(DecimalExchange, ParsesWholeNumbersOnly) {
    struct Row {
        const char16_t* text;
        bool ok;
        double value;
    };
    // Fractions are accepted in spite of the test's name; what has to be whole is the text. Spaces
    // around the number are allowed, but empty text, trailing letters, nan and a number too large
    // for a double are refused.
    const Row rows[] = {{u"-64", true, -64}, {u"1.5", true, 1.5}, {u" 2 ", true, 2},  {u"", false, 0},
                        {u"abc", false, 0},  {u"1x", false, 0},   {u"nan", false, 0}, {u"1e999", false, 0}};
    for (const Row& r : rows) {
        double v = 0;
        EXPECT_EQ(ParseDecimal(r.text, v), r.ok) << platform::Utf16ToUtf8(r.text);
        if (r.ok) {
            EXPECT_EQ(v, r.value);
        }
    }
    EXPECT_EQ(FormatDecimal(-64.0), u"-64");
    EXPECT_EQ(FormatDecimal(1.5), u"1.5");
}

// Starts each test with an empty modal script and no recorded messages. Afterwards it requires
// that no modal ran without a scripted answer and that no queued answer was left over, so a
// missing or an extra message box fails the test.
class DataDialogTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
    }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // Queues body to run when the next modal opens. The cast is unchecked, so D has to be the
    // class of the dialog that opens then. body is copied into the handler because it runs later,
    // inside DoModal.
    template <class D>
    static void Script(const std::function<void(D&)>& body) {
        test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
    }
};

TEST_F(DataDialogTest, MoveRangeRefusesReversedRangesAndKeepsTheLastValues) {
    CDlgMoveRegist dialog;
    dialog.caption = u"着手候補を登録(Book)";
    Script<CDlgMoveRegist>([](CDlgMoveRegist& d) {
        EXPECT_EQ(d.GetWindowText(), u"着手候補を登録(Book)");
        EXPECT_EQ(d.GetDlgItemText(CDlgMoveRegist::IDC_FIRST), u"1");
        EXPECT_EQ(d.GetDlgItemText(CDlgMoveRegist::IDC_LAST), u"60");
        EXPECT_EQ(d.GetDlgItemText(CDlgMoveRegist::IDC_LOW), u"-64");
        EXPECT_EQ(d.GetDlgItemText(CDlgMoveRegist::IDC_HIGH), u"64");
        d.SetDlgItemText(CDlgMoveRegist::IDC_FIRST, u"30");
        d.SetDlgItemText(CDlgMoveRegist::IDC_LAST, u"20");
        // A refused OK leaves the dialog open with its texts, so the same script goes on and
        // changes just the fields needed for the next case. The 30 typed here is still the first
        // move in the accepted range.
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded()) << "a last move below the first";
        d.SetDlgItemText(CDlgMoveRegist::IDC_LAST, u"61");
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded()) << "a move number beyond 60";
        d.SetDlgItemText(CDlgMoveRegist::IDC_LAST, u"40");
        d.SetDlgItemText(CDlgMoveRegist::IDC_LOW, u"3");
        d.SetDlgItemText(CDlgMoveRegist::IDC_HIGH, u"-3");
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded()) << "an upper value below the lower";
        d.SetDlgItemText(CDlgMoveRegist::IDC_LOW, u"-2.5");
        d.SetDlgItemText(CDlgMoveRegist::IDC_HIGH, u"2.5");
        d.ClickButton(IDOK);
    });
    // These stand in the queue behind the dialog's script, so DoModal takes the script first and
    // the three refused clicks take one answer each.
    for (int i = 0; i < 3; ++i) test::PushModalResult(IDOK); // the three warnings
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(test::ShownMessages().size(), 3u);
    EXPECT_EQ(test::ShownMessages()[0].text, u"入力値に問題があります。再入力して下さい。");
    EXPECT_EQ(test::ShownMessages()[2].text, u"入力値に問題があります。再入力して下さい。");
    // The range comes from the fourth click, the one that was accepted.
    EXPECT_EQ(dialog.range.firstMove, 30);
    EXPECT_EQ(dialog.range.lastMove, 40);
    EXPECT_EQ(dialog.range.lowValue, -2.5);
    EXPECT_EQ(dialog.range.highValue, 2.5);

    // The next use offers the last range; Cancel keeps it whatever was typed.
    Script<CDlgMoveRegist>([](CDlgMoveRegist& d) {
        EXPECT_EQ(d.GetDlgItemText(CDlgMoveRegist::IDC_FIRST), u"30");
        EXPECT_EQ(d.GetDlgItemText(CDlgMoveRegist::IDC_HIGH), u"2.5");
        d.SetDlgItemText(CDlgMoveRegist::IDC_FIRST, u"5");
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.range.firstMove, 30);
}

TEST(EvalDataEditing, WhatFollowsAnEditor) {
    using F = EvalFollowUp;
    // The second flag says whether anything changed, and without it nothing follows. The first
    // then chooses between saving with a reload and a reload alone.
    EXPECT_EQ(AfterEvalEdit({true, false}), F::None);
    EXPECT_EQ(AfterEvalEdit({false, false}), F::None);
    EXPECT_EQ(AfterEvalEdit({true, true}), F::SaveAndReload);
    EXPECT_EQ(AfterEvalEdit({false, true}), F::Reload);

    struct Row {
        const char* name;
        EvalMethodResult result;
        bool yes;
        F next;
        EvalReset reset;
        // Holds the numbers passed to the question callback, in order, so a question too many
        // fails as well as a missing one.
        std::vector<int> asked;
    };
    // Pattern and module changes ask question 1 and reset all weights on yes; a pruning value of 1
    // asks question 2 and resets the pruning errors. A pruning value of 2 saves without asking, so
    // the no in that row has no effect. After a cancel no question is asked, and a change leads to
    // a reload alone.
    const Row rows[] = {
        {"nothing changed", {true, 0, 0, 0, 0}, true, F::None, EvalReset::None, {}},
        {"a pattern change applied", {true, 1, 0, 0, 0}, true, F::SaveAndReload, EvalReset::AllWeights, {1}},
        {"a module change declined", {true, 0, 0, 1, 0}, false, F::Reload, EvalReset::None, {1}},
        {"a new pruning method applied", {true, 0, 0, 0, 1}, true, F::SaveAndReload, EvalReset::PruningErrors, {2}},
        {"a new pruning method declined", {true, 0, 0, 0, 1}, false, F::Reload, EvalReset::None, {2}},
        {"a pruning change without reset", {true, 0, 0, 0, 2}, false, F::SaveAndReload, EvalReset::None, {}},
        {"cancel after a change", {false, 0, 1, 0, 0}, true, F::Reload, EvalReset::None, {}},
        {"cancel without a change", {false, 0, 0, 0, 0}, true, F::None, EvalReset::None, {}},
    };
    for (const Row& r : rows) {
        std::vector<int> asked;
        // Starts at a value that most rows do not expect, so the rows with EvalReset::None show
        // that AfterEvalMethod writes reset even when there is nothing to reset.
        EvalReset reset = EvalReset::AllWeights;
        const F next = AfterEvalMethod(
            r.result,
            [&](int field) {
                asked.push_back(field);
                return r.yes;
            },
            reset);
        EXPECT_EQ(next, r.next) << r.name;
        EXPECT_EQ(reset, r.reset) << r.name;
        EXPECT_EQ(asked, r.asked) << r.name;
    }
}
