// The Manage menu's data commands through their command ids on the real main
// window: registering the current game and its analysed candidates into the game
// database, book 0 and the named openings, read back from the files they write;
// the automatic registration switches at the end of a game; the guards.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QTreeView>

#include "Kestrivandole/DataCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "game/book/ReversiBook.h"
#include "game/book/ui/DlgBookAdd.h"
#include "game/book/ui/DlgBookEdit.h"
#include "game/book/ui/DlgBookLearn.h"
#include "game/commands/CommandIds.h"
#include "game/commands/DlgMoveRegist.h"
#include "game/database/GameDatabase.h"
#include "game/database/OpeningTable.h"
#include "game/database/ui/DatabaseRows.h"
#include "game/database/ui/DlgDBInput.h"
#include "game/database/ui/DlgDataBase.h"
#include "game/database/ui/DlgStdMove.h"
#include "game/learning/ui/DlgEvalStudy.h"
#include "game/learning/ui/DlgSetupPara.h"
#include "game/settingsui/DlgAddPattern.h"
#include "game/settingsui/DlgStageRange.h"
#include "game/settingsui/PageEvalDll.h"
#include "game/settingsui/PageEvalMPC.h"
#include "game/settingsui/PageEvalPattern.h"
#include "platform/base/CodePage.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/ReportList.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/PlayControlRecord.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "tests/kestrivandole/AppFixture.h"
#include "tests/support/BoardSquares.h"

namespace {

using ui::test::ShownMessages;

// The data commands by their ids.
using commands::ID_BOOK_AUTO;
using commands::ID_BOOK_AUTO_LEARN;
using commands::ID_BOOK_BROWSE;
using commands::ID_BOOK_CANDIDATES;
using commands::ID_BOOK_GAME;
using commands::ID_DB_AUTO;
using commands::ID_DB_BROWSE;
using commands::ID_DB_CANDIDATES;
using commands::ID_DB_GAME;
using commands::ID_OPENINGS_BROWSE;
using commands::ID_OPENINGS_GAME;

std::u16string DataNumber(int v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

void SetCandidateValue(MoveAnalysis& a, int i, int32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&a) + offsetof(MoveAnalysis, values) + 4 * i, &value, 4);
    const int16_t none = kNoBookValue;
    std::memcpy(reinterpret_cast<uint8_t*>(&a) + offsetof(MoveAnalysis, values16) + 2 * i, &none, 2);
}

// A game from start (null: the standard start, black to move): each played square
// is the first candidate of its position; extra lists more candidates per move.
struct Extra {
    int move; // the position before move + 1
    int square;
    int value;
};
GameFileData MakeGame(const std::vector<int>& played, const std::vector<Extra>& extra = {},
                      const BoardCells* start = nullptr, int startSide = COLOR_BLACK) {
    GameFileData g;
    CReversiBoard board;
    if (start) {
        board.SetCells(*start);
        board.SetSideToMove(startSide);
    } else {
        board.SetStartPosition();
        board.SetSideToMove(COLOR_BLACK);
    }
    board.GetCells(g.start);
    g.startSide = static_cast<uint8_t>(startSide);
    for (size_t k = 0; k <= played.size(); ++k) {
        MoveAnalysis a{};
        board.GetCells(a.cells);
        a.side = static_cast<uint8_t>(board.GetSideToMove());
        a.played = kNoPlayedCandidate;
        if (k < played.size()) {
            a.squares[0] = static_cast<uint8_t>(played[k]);
            SetCandidateValue(a, 0, 0);
            a.candidateCount = 1;
            a.played = 0;
        }
        for (const Extra& e : extra)
            if (e.move == static_cast<int>(k)) {
                if (k < played.size() && e.square == played[k]) {
                    SetCandidateValue(a, 0, e.value);
                    continue;
                }
                a.squares[a.candidateCount] = static_cast<uint8_t>(e.square);
                SetCandidateValue(a, a.candidateCount, e.value);
                ++a.candidateCount;
            }
        g.records.push_back(a);
        if (k < played.size()) {
            EXPECT_TRUE(board.PlayMove(static_cast<uint8_t>(played[k]), static_cast<uint8_t>(board.GetSideToMove())));
        }
    }
    g.shownMove = static_cast<int32_t>(played.size());
    return g;
}

// A whole game: the lowest legal square every turn.
std::vector<int> WholeGame() {
    CReversiBoard board;
    board.SetStartPosition();
    board.SetSideToMove(COLOR_BLACK);
    std::vector<int> moves;
    while (board.GetSideToMove() != 0) {
        const int side = board.GetSideToMove();
        int sq = 0;
        while (!board.IsLegalMove(sq, side)) ++sq;
        board.PlayMove(static_cast<uint8_t>(sq), static_cast<uint8_t>(side));
        moves.push_back(sq);
    }
    return moves;
}

std::vector<uint8_t> Coloured(const std::vector<int>& squares) {
    CReversiBoard board;
    board.SetStartPosition();
    board.SetSideToMove(COLOR_BLACK);
    std::vector<uint8_t> out;
    for (int sq : squares) {
        const int side = board.GetSideToMove();
        out.push_back(MoveByte(sq, side));
        board.PlayMove(static_cast<uint8_t>(sq), static_cast<uint8_t>(side));
    }
    out.push_back(kMoveListEnd);
    return out;
}

// The value book 0 holds for the position after the moves; kBookNoNodeValue when none.
int BookValueAfter(const std::vector<int>& squares) {
    std::vector<uint8_t> moves = Coloured(squares);
    moves.resize(64, kMoveListEnd);
    std::shared_lock lock(BookLock(0));
    const uint32_t node = FindBookNode(0, nullptr, moves.data());
    if (!node) return kBookNoNodeValue;
    return ReadBookNode(0, node).value;
}

// Black's disc lead at the end of a game of these moves from the standard start.
int FinalDiscDifference(const std::vector<int>& moves) {
    CReversiBoard end;
    end.SetStartPosition();
    end.SetSideToMove(COLOR_BLACK);
    for (int sq : moves) end.PlayMove(static_cast<uint8_t>(sq), static_cast<uint8_t>(end.GetSideToMove()));
    int black = 0, white = 0;
    end.GetDiscCounts(&black, &white);
    return DiscDifference(black, white);
}

class DataCommands : public testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock);
        settings = TestAppSettings();
        ASSERT_TRUE(app.Start(settings));
        ASSERT_TRUE(RunUntil(clock, [&] { return app.View().Board().CellSize() > 0; }));
    }
    void TearDown() override {
        if (!app.Closed()) {
            ui::test::PushModalResult(ui::IDNO); // the resume question
            app.Close();
        }
        app.Stop();
        kestrivandole::DocCommands::SetAssignModifierForTest(-1);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        ui::test::ClearModalScript();
        ui::test::SetScriptedModals(false);
        ui::SetClock(nullptr);
    }

    gameplay::GameDocument& Doc() { return app.Document(); }
    gameplay::GameDriver& Driver() { return app.View().Driver(); }
    std::u16string Path(int row, int column) { return Doc().Path(row, column); }

    void Load(const GameFileData& game) { ASSERT_TRUE(Driver().SetGameState(game, false)); }

    // The range dialog answered with the range (untouched fields keep their text).
    void AnswerRange(int first, int last, const char16_t* low = nullptr, const char16_t* high = nullptr) {
        ui::test::PushModal([=](ui::CWnd& w) {
            auto& d = static_cast<commands::CDlgMoveRegist&>(w);
            d.SetDlgItemText(commands::CDlgMoveRegist::IDC_FIRST, DataNumber(first));
            d.SetDlgItemText(commands::CDlgMoveRegist::IDC_LAST, DataNumber(last));
            if (low) d.SetDlgItemText(commands::CDlgMoveRegist::IDC_LOW, low);
            if (high) d.SetDlgItemText(commands::CDlgMoveRegist::IDC_HIGH, high);
            d.ClickButton(ui::IDOK);
        });
    }

    // Book learning of the game with searches kept short.
    void UseShortLearning() {
        PlayControlRecord& control = Doc().playControl;
        control.learnDepth = 2;
        control.learnWldEmpties = 0;
        control.learnExactEmpties = 0;
        control.learnBookPositions = 1;
    }
    // "この対局を学習" answered with OK, run to its end as a view job.
    void LearnTheGame() {
        ui::test::PushModal([](ui::CWnd& w) { static_cast<CDlgBookLearn&>(w).ClickButton(ui::IDOK); });
        app.Frame().Trigger(33532);
        ASSERT_TRUE(RunUntil(clock, [&] { return app.View().Jobs().Job() == gameplay::VIEWJOB_NONE; }));
        ASSERT_GT(app.View().Jobs().LinesAdded(), 0);
    }

    bool Checked(int id) {
        app.Frame().UpdateCommandUI();
        return app.Frame().IsCommandChecked(id);
    }

    TempHome home{"data"};
    ui::FakeClock clock;
    KestrivandoleApp::Settings settings;
    KestrivandoleApp app;
};

TEST_F(DataCommands, CandidatesGoIntoTheDatabaseAndTheBookAndCanBeReadBackFromTheFiles) {
    Doc().saveDataAtOnce = true;
    // After F5, white's three answers with their values from white's side.
    Load(MakeGame({F5, D6}, {{1, D6, 1000}, {1, F6, -1234}, {1, F4, 0}, {0, E6, 250}}));
    const std::u16string dbPath = Path(DATAPATH_ENGINE, 4);
    CGameDatabase before;
    before.Load(dbPath.c_str(), nullptr, nullptr, 0, 0, nullptr, 1);
    const int32_t gamesBefore = before.GameCount();

    AnswerRange(2, 2, u"-3", u"2");
    app.Frame().Trigger(ID_DB_CANDIDATES);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);

    CGameDatabase saved;
    ASSERT_EQ(saved.Load(dbPath.c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1);
    ASSERT_EQ(saved.GameCount(), gamesBefore + 3);
    // Black's value, its last digit 0 written as 2 (so a value of 0 reads 0.002).
    const char* remarks[] = {"BookValue: -2.002", "BookValue: 2.468", "BookValue: 0.002"};
    const int squares[] = {D6, F6, F4};
    for (int i = 0; i < 3; ++i) {
        const GameEntry* e = saved.Game(gamesBefore + i);
        EXPECT_EQ(saved.NameText(e->Remark), remarks[i]) << i;
        EXPECT_EQ(saved.NameText(e->BlackPlayer),
                  platform::Utf16ToAnsi(Driver().GetSelectedPlayer(COLOR_BLACK)->handle));
        BoardCells start;
        uint8_t side = 0;
        MoveList moves;
        ASSERT_GT(CGameDatabase::GameRecordToCells(e->Record, &start, &side, moves), 0);
        EXPECT_EQ(moves[0], MoveByte(F5, COLOR_BLACK));
        EXPECT_EQ(moves[1], MoveByte(squares[i], COLOR_WHITE));
        EXPECT_EQ(moves[2], kMoveListEnd);
    }
    EXPECT_EQ(Doc().database->Modified, 0);

    // The same range into a book that starts empty; the dialog offers the last range.
    ClearBook(0);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<commands::CDlgMoveRegist&>(w);
        EXPECT_EQ(d.GetDlgItemText(commands::CDlgMoveRegist::IDC_FIRST), u"2");
        EXPECT_EQ(d.GetDlgItemText(commands::CDlgMoveRegist::IDC_LOW), u"-3");
        d.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_BOOK_CANDIDATES);
    EXPECT_FALSE(Doc().bookModified);
    ClearBook(0);
    ASSERT_EQ(LoadBook(0, Path(DATAPATH_ENGINE, 0).c_str(), nullptr), 0);
    EXPECT_EQ(BookValueAfter({F5, D6}), -1001) << "two discs for white are stored one unit off the whole disc";
    EXPECT_EQ(BookValueAfter({F5, F6}), 1234);
    EXPECT_EQ(BookValueAfter({F5, F4}), -1);
    EXPECT_EQ(BookValueAfter({F5, F6, E6}), kBookNoNodeValue);

    // Without the save-on-update option the book is only marked; the exit save writes it.
    Doc().saveDataAtOnce = false;
    AnswerRange(1, 1, u"-64", u"64");
    app.Frame().Trigger(ID_BOOK_CANDIDATES);
    EXPECT_TRUE(Doc().bookModified);
}

TEST_F(DataCommands, TheCurrentGameGoesIntoBookZeroWithItsResultOrATypedScore) {
    const std::vector<int> whole = WholeGame();
    Load(MakeGame(whole));
    ClearBook(0);
    Doc().saveDataAtOnce = true;
    ui::test::PushModalResult(ui::IDYES); // "この対局をBookに登録しますか？"
    app.Frame().Trigger(ID_BOOK_GAME);
    ASSERT_FALSE(ShownMessages().empty());
    EXPECT_EQ(ShownMessages()[0].text, u"この対局をBookに登録しますか？");
    EXPECT_EQ(ShownMessages()[0].caption, u"この対局を登録(Book)");
    ClearBook(0);
    ASSERT_EQ(LoadBook(0, Path(DATAPATH_ENGINE, 0).c_str(), nullptr), 0);
    EXPECT_EQ(BookValueAfter(whole), FinalDiscDifference(whole) * 500);

    // A game that is not over takes the typed score, cut toward zero.
    ClearBook(0);
    const std::vector<int> part(whole.begin(), whole.begin() + 10);
    Load(MakeGame(part));
    ui::test::PushModalResult(ui::IDYES);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<CDlgBookAdd&>(w);
        d.SetDlgItemText(CDlgBookAdd::IDC_SCORE, u"1.999");
        d.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_BOOK_GAME);
    EXPECT_EQ(BookValueAfter(part), 999);

    // Answering No to the question changes nothing.
    const std::vector<int> shorter(whole.begin(), whole.begin() + 6);
    Load(MakeGame(shorter));
    ui::test::PushModalResult(ui::IDNO);
    app.Frame().Trigger(ID_BOOK_GAME);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

TEST_F(DataCommands, TheBookEditorOpensOnTheBookFileAndSyncsWithTheMainBoard) {
    const std::vector<int> whole = WholeGame();
    ClearBook(0);
    Load(MakeGame(whole));
    Doc().saveDataAtOnce = true;
    ui::test::PushModalResult(ui::IDYES);
    app.Frame().Trigger(ID_BOOK_GAME); // the game's line is in the book now
    const std::vector<int> part(whole.begin(), whole.begin() + 8);
    Load(MakeGame(part));
    Doc().bookModified = true; // a change not saved yet: the editor's caller saves it first
    app.Frame().UpdateCommandUI();
    ASSERT_TRUE(app.Frame().IsCommandEnabled(ID_BOOK_BROWSE));
    std::u16string opened, synced, path;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = static_cast<bookui::CDlgBookEdit&>(w);
        opened = d.GetDlgItemText(bookui::CDlgBookEdit::IDC_POSITION);
        path = d.bookPath;
        d.ClickButton(bookui::CDlgBookEdit::IDC_SYNC);
        synced = bookui::FormatLine(d.Tree().BaseLine());
        d.ClickButton(ui::IDCANCEL); // nothing changed: closes without a question
    });
    app.Frame().Trigger(ID_BOOK_BROWSE);
    EXPECT_EQ(opened, u"");
    EXPECT_EQ(path, Path(DATAPATH_ENGINE, 0));
    EXPECT_FALSE(Doc().bookModified) << "saved before the editor opened";
    std::u16string expected;
    for (int sq : part) expected += {char16_t(u'A' + sq % 8), char16_t(u'1' + sq / 8)};
    EXPECT_EQ(synced, expected) << "the main board's position is a stored line";
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

TEST_F(DataCommands, LearningTheGameAddsItsPositionsToTheBookAsAViewJob) {
    const std::vector<int> whole = WholeGame();
    Load(MakeGame(whole));
    ClearBook(0);
    UseShortLearning();
    // Cancel in the settings dialog starts nothing.
    ui::test::PushModalResult(ui::IDCANCEL);
    app.Frame().Trigger(33532);
    EXPECT_EQ(app.View().Jobs().Job(), gameplay::VIEWJOB_NONE);

    ui::test::PushModal([](ui::CWnd& w) { static_cast<CDlgBookLearn&>(w).ClickButton(ui::IDOK); });
    app.Frame().Trigger(33532);
    // The command returns at once; the view's job learns the game.
    EXPECT_EQ(app.View().Jobs().Job(), gameplay::VIEWJOB_BOOK_LEARNING);
    ASSERT_TRUE(RunUntil(clock, [&] { return app.View().Jobs().Job() == gameplay::VIEWJOB_NONE; }));
    EXPECT_GT(app.View().Jobs().LinesAdded(), 0);
    EXPECT_EQ(app.View().Frame().StatusText(), u"Book学習完了");
    // The whole line carries the game's result.
    EXPECT_EQ(BookValueAfter(whole), FinalDiscDifference(whole) * 500);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// A game that ends with empty squares is learned with the empty squares given to
// the winner, as automatic learning and the book registration of a game value it.
TEST_F(DataCommands, LearningAGameThatEndsEarlyGivesTheEmptySquaresToTheWinner) {
    UseShortLearning();
    const std::vector<int> wipeOut = {D3, C3, B3, D2, E1, D6, D7, E3, F4}; // 13 black discs, no white
    Load(MakeGame(wipeOut));
    ClearBook(0);
    ui::test::PushModal([](ui::CWnd& w) { static_cast<CDlgBookLearn&>(w).ClickButton(ui::IDOK); });
    app.Frame().Trigger(33532);
    ASSERT_TRUE(RunUntil(clock, [&] { return app.View().Jobs().Job() == gameplay::VIEWJOB_NONE; }));
    ASSERT_EQ(FinalDiscDifference(wipeOut), 64);
    EXPECT_EQ(BookValueAfter(wipeOut), 64 * 500);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

TEST_F(DataCommands, LearnedLinesAreSavedAtOnceOrLeftToTheExitSaveByTheEngineOptions) {
    const std::vector<int> whole = WholeGame();
    Load(MakeGame(whole));
    UseShortLearning();
    const std::filesystem::path book(Doc().Paths().GetNativePath(DATAPATH_ENGINE, 0));
    struct Row {
        const char* name;
        bool atOnce;
    };
    for (const Row r : {Row{"更新時に保存", true}, Row{"終了時に保存", false}}) {
        SCOPED_TRACE(r.name);
        ClearBook(0);
        std::error_code ec;
        std::filesystem::remove(book, ec);
        Doc().bookModified = false;
        Doc().saveDataAtOnce = r.atOnce;
        LearnTheGame();
        EXPECT_EQ(std::filesystem::exists(book), r.atOnce);
        EXPECT_EQ(Doc().bookModified, !r.atOnce);
    }
}

// A save at once that fails leaves the book marked changed, whichever command
// changed it, so that the exit save writes it after all.
TEST_F(DataCommands, ABookThatCouldNotBeSavedAtOnceIsSavedAtExit) {
    Load(MakeGame(WholeGame()));
    UseShortLearning();
    const std::filesystem::path book(Doc().Paths().GetNativePath(DATAPATH_ENGINE, 0));
    std::error_code ec;
    std::filesystem::remove(book, ec);
    std::filesystem::create_directories(book); // a folder where the file goes: no save succeeds
    Doc().saveDataAtOnce = true;
    struct Row {
        const char* name;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"この対局を登録",
         [&] {
             ui::test::PushModalResult(ui::IDYES);
             app.Frame().Trigger(ID_BOOK_GAME);
         }},
        {"この対局を学習", [&] { LearnTheGame(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ClearBook(0);
        Doc().bookModified = false;
        r.change();
        EXPECT_TRUE(Doc().bookModified) << "the failed save keeps the mark";
        EXPECT_FALSE(std::filesystem::is_regular_file(book));
    }
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);

    std::filesystem::remove(book);
    const auto counts = [] {
        std::pair<int32_t, int32_t> c{0, 0};
        std::shared_lock lock(BookLock(0));
        if (const uint32_t root = GetBookRoot(0)) CountBookSubtree(0, root, &c.first, &c.second);
        return c;
    };
    const std::pair<int32_t, int32_t> inMemory = counts();
    ASSERT_GT(inMemory.second, 0);
    ui::test::PushModalResult(ui::IDNO); // the resume question
    app.Close();
    app.Stop();
    ASSERT_TRUE(std::filesystem::is_regular_file(book)) << "the exit save wrote the book";
    ASSERT_EQ(InitBooks(nullptr), 0);
    ASSERT_EQ(LoadBook(0, book.u16string().c_str(), nullptr), 0);
    EXPECT_EQ(counts(), inMemory);
}

TEST_F(DataCommands, NonStandardStartsAreRefusedWithTheWarning) {
    BoardCells cells{};
    cells[27] = cells[28] = cells[35] = COLOR_BLACK;
    cells[36] = COLOR_WHITE;
    CReversiBoard probe;
    probe.SetCells(cells);
    int move = 0;
    while (!probe.IsLegalMove(move, COLOR_WHITE)) ++move;
    Load(MakeGame({move}, {}, &cells, COLOR_WHITE));
    const int openings = Openings().GetOpeningCount();

    ui::test::PushModalResult(ui::IDYES);
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(ID_BOOK_GAME);
    ASSERT_EQ(ShownMessages().size(), 2u);
    EXPECT_EQ(ShownMessages()[1].text, u"非標準の開始局面を持つ対局ではこの機能は利用できません");

    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(ID_OPENINGS_GAME);
    ASSERT_EQ(ShownMessages().size(), 3u);
    EXPECT_EQ(ShownMessages()[2].text, u"非標準の開始局面を持つ対局ではこの機能は利用できません");
    EXPECT_EQ(ShownMessages()[2].caption, u"この対局を登録(定石)");
    EXPECT_EQ(Openings().GetOpeningCount(), openings);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0) << "the name is not asked for a refused game";
}

TEST_F(DataCommands, NamedOpeningsAreSavedAfterAnAdditionARenameAndAReplacement) {
    // D3 C3 C4: stored turned so that it starts with F5.
    const int D3 = 19, C3 = 18, C4 = 26;
    Load(MakeGame({D3, C3, C4}));
    const std::u16string file = Path(DATAPATH_ENGINE, 8);
    auto name = [](const char16_t* text) {
        return [text](ui::CWnd& w) {
            auto& d = static_cast<ui::CInputDialog&>(w);
            EXPECT_EQ(d.prompt, u"登録する定石名称を入力して下さい");
            EXPECT_EQ(d.maxChars, 63);
            d.SetDlgItemText(ui::CInputDialog::kEditId, text);
            d.ClickButton(ui::IDOK);
        };
    };
    auto stored = [&](const std::u16string& wanted, MoveList* moves) {
        COpeningTable table;
        if (table.LoadOpenings(file.c_str(), nullptr, 0) != 0) return false;
        for (int i = 0; i < table.GetOpeningCount(); ++i)
            if (table.OpeningName(i) == wanted) {
                if (moves) *moves = table.OpeningMoves(i);
                return true;
            }
        return false;
    };
    ui::test::PushModal(name(u"試験定石"));
    app.Frame().Trigger(ID_OPENINGS_GAME);
    MoveList moves{};
    ASSERT_TRUE(stored(u"試験定石", &moves));
    EXPECT_EQ(moves[0], MoveByte(F5, COLOR_BLACK)) << "the first move is turned to F5";

    // The same game under a new name: the rename is saved.
    ui::test::PushModal(name(u"改名定石"));
    ui::test::PushModalResult(ui::IDYES);
    app.Frame().Trigger(ID_OPENINGS_GAME);
    EXPECT_EQ(ShownMessages().back().text, u"同一棋譜が「試験定石」として登録されています。登録名称を変更しますか？");
    EXPECT_TRUE(stored(u"改名定石", nullptr));
    EXPECT_FALSE(stored(u"試験定石", nullptr));

    // Another game under that name: replaced and saved, still turned to F5.
    const std::vector<int> whole = WholeGame();
    ASSERT_EQ(whole[0], D3);
    Load(MakeGame(std::vector<int>(whole.begin(), whole.begin() + 12)));
    ui::test::PushModal(name(u"改名定石"));
    ui::test::PushModalResult(ui::IDYES);
    app.Frame().Trigger(ID_OPENINGS_GAME);
    EXPECT_EQ(ShownMessages().back().text, u"「改名定石」は別内容で登録済みです。登録内容を変更しますか？");
    ASSERT_TRUE(stored(u"改名定石", &moves));
    EXPECT_EQ(moves[0], MoveByte(F5, COLOR_BLACK));
    EXPECT_EQ(moves[11] & 0x3F, MapSquareByFirstMove(D3, static_cast<uint8_t>(whole[11])) & 0x3F);
    EXPECT_EQ(moves[12], kMoveListEnd);

    // Once more: the same name with the same list is not registered twice.
    ui::test::PushModal(name(u"改名定石"));
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(ID_OPENINGS_GAME);
    EXPECT_EQ(ShownMessages().back().text, u"「改名定石」は同一内容で登録済みです。重複登録は行いません。");
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

TEST_F(DataCommands, SwitchesShowTheirMarksAndRegisterTheGameAtItsEnd) {
    EXPECT_FALSE(Checked(ID_DB_AUTO));
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(ID_DB_AUTO);
    EXPECT_TRUE(Doc().autoDatabase);
    EXPECT_EQ(ShownMessages().back().text, u"自動登録を設定しました");
    EXPECT_EQ(ShownMessages().back().caption, u"対局の自動登録(データベース)");
    EXPECT_TRUE(Checked(ID_DB_AUTO));

    // Book learning on switches book registration off, and the other way round.
    const fs::path playControl =
        fs::path(Doc().Paths().GetNativePath(DATAPATH_SETUP, 6)).parent_path() / "playcontrol.bin";
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK); });
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(ID_BOOK_AUTO_LEARN);
    EXPECT_EQ(ShownMessages().back().text, u"自動学習を設定しました");
    EXPECT_TRUE(Checked(ID_BOOK_AUTO_LEARN));
    PlayControlRecord read;
    ASSERT_TRUE(LoadPlayControl(playControl.string(), read));
    EXPECT_EQ(read.autoLearn, 1);
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(ID_BOOK_AUTO);
    EXPECT_EQ(ShownMessages().back().text, u"自動登録を設定しました");
    EXPECT_TRUE(Checked(ID_BOOK_AUTO));
    EXPECT_FALSE(Checked(ID_BOOK_AUTO_LEARN));
    ASSERT_TRUE(LoadPlayControl(playControl.string(), read));
    EXPECT_EQ(read.autoLearn, 0);

    // A game played to its end by two humans goes into the database and the book.
    ClearBook(0);
    Doc().saveDataAtOnce = true;
    const std::vector<int> whole = WholeGame();
    app.View().ChoosePlayers(0, 0);
    Load(MakeGame(std::vector<int>(whole.begin(), whole.end() - 1)));
    const int32_t games = Doc().database->GameCount();
    Driver().StartGame();
    ASSERT_TRUE(RunUntil(clock, [&] { return Driver().GetPlayState() == gameplay::PLAY_HUMAN; }));
    ui::test::PushModalResult(ui::IDNO); // no next game
    ClickSquare(app.View().Board(), whole.back());
    ASSERT_TRUE(RunUntil(clock, [&] { return Doc().database->GameCount() == games + 1; }));
    ASSERT_TRUE(RunUntil(clock, [&] { return ui::test::PendingModalHandlers() == 0; }));
    ASSERT_TRUE(RunUntil(clock, [&] { return Driver().GetPlayState() == gameplay::PLAY_STOPPED; }));
    EXPECT_EQ(ShownMessages().back().result, ui::IDNO);
    app.Frame().UpdateCommandUI(); // as the idle update after the game does
    EXPECT_NE(BookValueAfter(whole), kBookNoNodeValue);
    CGameDatabase saved;
    ASSERT_EQ(saved.Load(Path(DATAPATH_ENGINE, 4).c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1);
    EXPECT_EQ(saved.GameCount(), games + 1);

    // Both switched off again: the next game registers nothing.
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(ID_DB_AUTO);
    EXPECT_EQ(ShownMessages().back().text, u"自動登録を解除しました");
    EXPECT_FALSE(Checked(ID_DB_AUTO));
    ui::test::PushModalResult(ui::IDOK);
    app.Frame().Trigger(ID_BOOK_AUTO);
    EXPECT_EQ(ShownMessages().back().text, u"自動登録を解除しました");
    EXPECT_FALSE(Checked(ID_BOOK_AUTO));
    ClearBook(0);
    ASSERT_TRUE(RunUntil(clock, [&] { return Driver().GetPlayState() == gameplay::PLAY_STOPPED; }));
    Load(MakeGame(std::vector<int>(whole.begin(), whole.end() - 1)));
    Driver().StartGame();
    ASSERT_TRUE(RunUntil(clock, [&] { return Driver().GetPlayState() == gameplay::PLAY_HUMAN; }));
    const int ended = Driver().Series().games;
    ui::test::PushModalResult(ui::IDNO); // no next game
    ClickSquare(app.View().Board(), whole.back());
    ASSERT_TRUE(RunUntil(clock, [&] { return Driver().Series().games == ended + 1; }));
    ASSERT_TRUE(RunUntil(clock, [&] { return ui::test::PendingModalHandlers() == 0; }));
    EXPECT_EQ(Doc().database->GameCount(), games + 1);
    EXPECT_EQ(BookValueAfter(whole), kBookNoNodeValue);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

TEST_F(DataCommands, ProtectedStoresAreClearedOnlyWhenTheUserAgreesAndEditorsAreUnavailable) {
    Load(MakeGame({F5, D6}, {{1, F6, 0}}));
    Doc().database->EditAllowed = 0;
    const int32_t games = Doc().database->GameCount();
    ui::test::PushModalResult(ui::IDNO);
    app.Frame().Trigger(ID_DB_CANDIDATES);
    EXPECT_EQ(ShownMessages().back().text, u"現在のデータは編集が禁止されているため処理は実行できません。\r\n\r\nデータ"
                                           u"を破棄して新規データに対して処理を実行しますか？");
    EXPECT_EQ(Doc().database->GameCount(), games);
    EXPECT_EQ(Doc().database->EditAllowed, 0);

    ui::test::PushModalResult(ui::IDYES);
    AnswerRange(1, 60);
    app.Frame().Trigger(ID_DB_CANDIDATES);
    EXPECT_EQ(Doc().database->EditAllowed, 1);
    EXPECT_EQ(Doc().database->GameCount(), 3) << "the old games are gone, the three candidates are in";

    app.Frame().UpdateCommandUI();
    EXPECT_TRUE(app.Frame().IsCommandEnabled(ID_BOOK_CANDIDATES));
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// The database window asks about a protected database first; No opens nothing.
TEST_F(DataCommands, TheDatabaseWindowAsksAboutAProtectedDatabaseFirst) {
    Doc().database->EditAllowed = 0;
    const int32_t games = Doc().database->GameCount();
    ui::test::PushModalResult(ui::IDNO);
    app.Frame().Trigger(ID_DB_BROWSE);
    ASSERT_FALSE(ShownMessages().empty());
    EXPECT_EQ(ShownMessages().back().text, u"現在のデータは編集が禁止されているため処理は実行できません。\r\n\r\nデータ"
                                           u"を破棄して新規データに対して処理を実行しますか？");
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0) << "the window did not open";
    EXPECT_EQ(Doc().database->EditAllowed, 0);
    EXPECT_EQ(Doc().database->GameCount(), games);
}

// The named-openings window gets the main board's position and the moves up to
// it, also for a game from a set-up position.
TEST_F(DataCommands, TheOpeningsWindowGetsTheMainBoardsPosition) {
    BoardCells cells{};
    cells[27] = cells[28] = cells[35] = COLOR_BLACK;
    cells[36] = COLOR_WHITE;
    CReversiBoard probe;
    probe.SetCells(cells);
    int move = 0;
    while (!probe.IsLegalMove(move, COLOR_WHITE)) ++move;
    Load(MakeGame({move}, {}, &cells, COLOR_WHITE));
    BoardCells shown{};
    Driver().Game().GetCells(shown);
    BoardCells handed{};
    MoveList moves{};
    int count = -1;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& dlg = static_cast<databaseui::CDlgStdMove&>(w);
        handed = dlg.mainPosition;
        moves = dlg.mainMoves;
        count = dlg.mainMoveCount;
        dlg.EndDialog(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_OPENINGS_BROWSE);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(moves[0] & 0x3F, move);
    EXPECT_EQ(moves[1], kMoveListEnd);
    EXPECT_TRUE(std::equal(std::begin(handed.cell), std::end(handed.cell), std::begin(shown.cell)));
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// The data windows hand the folder of the file chosen in them over to the
// program's start folders: the table keeps that folder itself, so the next file
// dialog of the kind opens where the file was, not in the folder above it.
TEST_F(DataCommands, TheDataWindowsKeepTheFolderOfTheChosenFileAsItIs) {
    constexpr int ID_EVAL_BROWSE = 33225, ID_EVAL_LEARNING = 33499, ID_EVAL_METHOD = 33447;
    // Hands folder over under kind through the window's own callback, then closes it.
    using HandOver = std::function<void(ui::CWnd&, int kind, const std::u16string& folder)>;
    struct Row {
        const char* name;
        int command;
        int kind;
        bool askedFirst; // the command asks before its window opens
        HandOver handOver;
    };
    const Row rows[] = {
        {"database window", ID_DB_BROWSE, 17, false,
         [](ui::CWnd& w, int kind, const std::u16string& folder) {
             auto& window = static_cast<dbui::CDlgDataBase&>(w);
             window.setInitialDir(kind, folder);
             window.ClickButton(ui::IDCANCEL);
         }},
        {"openings", ID_OPENINGS_BROWSE, 3, false,
         [](ui::CWnd& w, int kind, const std::u16string& folder) {
             auto& dlg = static_cast<databaseui::CDlgStdMove&>(w);
             dlg.setInitialDir(kind, folder);
             dlg.EndDialog(ui::IDCANCEL);
         }},
        {"book editor", ID_BOOK_BROWSE, 4, false,
         [](ui::CWnd& w, int kind, const std::u16string& folder) {
             auto& editor = static_cast<bookui::CDlgBookEdit&>(w);
             editor.setInitialDir(kind, folder);
             editor.ClickButton(ui::IDCANCEL);
         }},
        {"evaluation tables", ID_EVAL_BROWSE, 5, false,
         [](ui::CWnd& w, int kind, const std::u16string& folder) {
             auto& editor = static_cast<learning_ui::CDlgSetupPara&>(w);
             editor.setInitialDir(kind, folder);
             editor.ClickButton(ui::IDCANCEL);
         }},
        {"parameter learning", ID_EVAL_LEARNING, 6, false,
         [](ui::CWnd& w, int kind, const std::u16string& folder) {
             auto& study = static_cast<learning_ui::CDlgEvalStudy&>(w);
             study.setInitialDir(kind, folder);
             study.ClickButton(ui::IDCANCEL);
         }},
        {"evaluation modules", ID_EVAL_METHOD, 22, true,
         [](ui::CWnd& w, int, const std::u16string& folder) {
             auto& sheet = static_cast<ui::CPropertySheet&>(w);
             static_cast<settingsui::CPageEvalDll&>(*sheet.GetPage(2)).setInitialDir(folder);
             sheet.PressButton(ui::IDCANCEL);
         }},
    };
    InitialDirTable& dirs = app.Commands().InitialDirs();
    const std::u16string data = InitialDirTable::GetFolderPart(Path(DATAPATH_ENGINE, 0)) + u"/取り込み/data";
    for (const Row& r : rows) {
        app.Frame().UpdateCommandUI();
        ASSERT_TRUE(app.Frame().IsCommandEnabled(r.command)) << r.name;
        const std::u16string folder = data + u"/" + platform::Utf8ToUtf16(r.name);
        if (r.askedFirst) ui::test::PushModalResult(ui::IDYES);
        bool opened = false;
        ui::test::PushModal([&](ui::CWnd& w) {
            opened = true;
            r.handOver(w, r.kind, folder);
        });
        app.Frame().Trigger(r.command);
        ASSERT_TRUE(opened) << r.name;
        EXPECT_EQ(dirs.GetInitialDir(r.kind), folder) << r.name;
    }
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

TEST_F(DataCommands, TheDatabaseWindowOpensOnTheDocumentsDatabaseAndLoadsAGameIntoTheBoard) {
    Load(MakeGame({F5, D6}, {{1, F6, 0}}));
    AnswerRange(1, 60);
    app.Frame().Trigger(ID_DB_CANDIDATES);
    const int32_t games = std::min(Doc().database->GameCount(), Doc().database->Conditions.MaxListed);
    ASSERT_GT(games, 0);
    app.Frame().UpdateCommandUI();
    EXPECT_TRUE(app.Frame().IsCommandEnabled(ID_DB_BROWSE));

    int rows = -1;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& window = static_cast<dbui::CDlgDataBase&>(w);
        rows = window.List().GetItemCount();
        window.List().SetItemSelected(0, true);
        ui::SendCommand(&window, dbui::CDlgDataBase::ID_LOAD_MAIN);
        window.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_DB_BROWSE);
    EXPECT_EQ(rows, games);
    EXPECT_TRUE(RunUntil(clock, [&] { return Driver().Game().GetRecordedMoveCount() > 0; }))
        << "the chosen game is on the board";
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(Doc().Paths().GetNativePath(DATAPATH_ENGINE, 7))))
        << "OK keeps the conditions";
}

// The database window itself keeps the normal cursor; the files around it are
// read and written under the wait cursor, and a failed save is told there.
TEST_F(DataCommands, TheDatabaseWindowsFilesAreWrittenUnderTheWaitCursor) {
    const std::filesystem::path conditions(Doc().Paths().GetNativePath(DATAPATH_ENGINE, 7));
    std::error_code ec;
    std::filesystem::remove(conditions, ec);
    // A folder where the conditions file goes: its save fails.
    std::filesystem::create_directories(conditions / "taken");
    // Under the wait cursor, while a box that asks shows the arrow.
    const auto waiting = [] {
        return ui::WaitCursorDepth() > 0 && QApplication::overrideCursor() &&
               QApplication::overrideCursor()->shape() == Qt::ArrowCursor;
    };
    bool inWindow = true, inWarning = false;
    ui::test::PushModal([&](ui::CWnd& w) {
        inWindow = waiting();
        static_cast<dbui::CDlgDataBase&>(w).ClickButton(ui::IDOK);
    });
    ui::test::PushModal([&](ui::CWnd& w) {
        inWarning = waiting();
        static_cast<ui::CDialog&>(w).EndDialog(ui::IDOK);
    });
    app.Frame().Trigger(ID_DB_BROWSE);
    EXPECT_FALSE(inWindow);
    EXPECT_TRUE(inWarning);
    EXPECT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
    std::filesystem::remove_all(conditions, ec);
}

// The document keeps one database window for the run: what the user set in it
// (the sort, the same-shape options) is there when it opens again.
TEST_F(DataCommands, TheDatabaseWindowKeepsItsSortBetweenOpenings) {
    Load(MakeGame({F5, D6}, {{1, F6, 0}}));
    AnswerRange(1, 60);
    app.Frame().Trigger(ID_DB_CANDIDATES);
    const dbui::CDlgDataBase* first = nullptr;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& window = static_cast<dbui::CDlgDataBase&>(w);
        first = &window;
        // What a click on the heading sends.
        emit window.List().View()->header()->sectionClicked(dbui::kColBlack);
        EXPECT_EQ(window.SortColumn(), dbui::kColBlack);
        window.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_DB_BROWSE);
    int column = -1;
    const dbui::CDlgDataBase* second = nullptr;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& window = static_cast<dbui::CDlgDataBase&>(w);
        second = &window;
        column = window.SortColumn();
        window.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_DB_BROWSE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first) << "the same window";
    EXPECT_EQ(column, dbui::kColBlack);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// Cancel in the database window reads the file back as it stands: the player
// table keeps the file's order, so the conditions file, which names players by
// their place in that table, still names the same players.
TEST_F(DataCommands, CancelInTheDatabaseWindowKeepsThePlayersTheConditionsName) {
    CGameDatabase& db = *Doc().database;
    MoveList f5{};
    std::fill(std::begin(f5.move), std::end(f5.move), kMoveListEnd);
    f5[0] = MoveByte(F5, COLOR_BLACK);
    db.DeleteGames(nullptr, 0);
    ASSERT_EQ(db.AddGameFromMoves(1580000000, "Zed", "Yan", nullptr, COLOR_BLACK, f5, ""), 1);
    ASSERT_EQ(db.AddGameFromMoves(946700000, "Alf", "Bob", nullptr, COLOR_BLACK, f5, ""), 1);
    // Sorted by date, as an import leaves it: the older game first, the players
    // still in the order they were met.
    std::swap(db.GameIndex()[0], db.GameIndex()[1]);
    db.Modified = 1; // saved as the window opens
    const auto players = [&db] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < db.PlayerCount(); ++i) out.push_back(db.NameText(db.PlayerAt(i)));
        return out;
    };
    const auto blackFilter = [&db] {
        std::vector<std::string> out;
        for (PoolHandle h : db.Filter(0)) out.push_back(db.NameText(h));
        return out;
    };
    ASSERT_EQ(players(), (std::vector<std::string>{"Zed", "Yan", "Alf", "Bob"}));

    // First opening: the conditions ask for Zed as first player; OK keeps them.
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& window = static_cast<dbui::CDlgDataBase&>(w);
        db.Conditions.UseBlackPlayer = 1;
        db.Filter(0).assign({db.FindName(0, "Zed")});
        db.Conditions.BlackPlayerFilterCount = 1;
        window.ClickButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_DB_BROWSE);
    ASSERT_EQ(blackFilter(), std::vector<std::string>{"Zed"});

    // Second opening: the Zed game is deleted, then Cancel puts it back.
    int listed = -1;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& window = static_cast<dbui::CDlgDataBase&>(w);
        window.RebuildList();
        listed = window.List().GetItemCount();
        window.List().SetItemSelected(0, true);
        ui::test::PushModalResult(ui::IDOK);
        ui::SendCommand(&window, dbui::CDlgDataBase::ID_DELETE);
        ui::test::PushModalResult(ui::IDYES);
        window.ClickButton(ui::IDCANCEL);
    });
    app.Frame().Trigger(ID_DB_BROWSE);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(db.GameCount(), 2);
    EXPECT_EQ(db.Modified, 0);
    EXPECT_EQ(players(), (std::vector<std::string>{"Zed", "Yan", "Alf", "Bob"})) << "the file's order";
    EXPECT_EQ(blackFilter(), std::vector<std::string>{"Zed"}) << "the conditions name the same player";
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// Cancel in the database window reads the conditions file back; where there is
// none to read, or it cannot be read, the conditions are those the window opened
// with, not the values a failed read leaves.
TEST_F(DataCommands, CancelInTheDatabaseWindowPutsBackTheConditionsItOpenedWith) {
    CGameDatabase& db = *Doc().database;
    ASSERT_TRUE(Doc().DatabaseInstalled());
    const fs::path file = fs::path(Doc().Path(DATAPATH_ENGINE, 7));
    const struct {
        const char* name;
        const char* file; // "saved": conditions saved with 22 exact empties; "none"; "damaged"
        int32_t exactAfter;
    } rows[] = {
        {"file read back", "saved", 22},
        {"no file", "none", 18},
        {"damaged file", "damaged", 18},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        {
            auto lock = db.LockForWriting();
            db.ResetConditions();
        }
        std::error_code ec;
        fs::remove(file, ec);
        if (std::string(r.file) == "saved") {
            db.Conditions.ExactEmpties = 22;
            fs::create_directories(file.parent_path());
            ASSERT_EQ(db.SaveConditions(file.u16string().c_str()), 1);
            db.Conditions.ExactEmpties = 18;
        } else if (std::string(r.file) == "damaged") {
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << "not a conditions file";
        }
        ui::test::PushModal([](ui::CWnd& w) {
            auto& window = static_cast<dbui::CDlgDataBase&>(w);
            window.database->Conditions.ExactEmpties = 30;
            window.database->Conditions.UseGameState = 1;
            window.ClickButton(ui::IDCANCEL);
        });
        app.Frame().Trigger(ID_DB_BROWSE);
        EXPECT_EQ(db.Conditions.ExactEmpties, r.exactAfter);
        EXPECT_EQ(db.Conditions.UseGameState, 0);
        EXPECT_EQ(db.Conditions.AllowStandardStart, 1) << "standard games are still listed";
    }
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// Writes three games to file under the password "secret".
void WriteProtectedDatabase(const fs::path& file, bool editAllowed) {
    CGameDatabase source;
    MoveList f5{};
    std::fill(std::begin(f5.move), std::end(f5.move), kMoveListEnd);
    f5[0] = MoveByte(F5, COLOR_BLACK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(source.AddGameFromMoves(1600000000 + i, ("B" + std::to_string(i)).c_str(), "W", nullptr, COLOR_BLACK,
                                          f5, ""),
                  1);
    source.EditAllowed = editAllowed ? 1 : 0;
    ASSERT_EQ(source.Save(file.u16string().c_str(), u"secret", nullptr, 0, 0, nullptr), 1);
}

// Opens file for the run, answering the password question with "secret".
void OpenProtectedDatabase(KestrivandoleApp& app, const fs::path& file) {
    ui::test::PushModal([](ui::CWnd& w) {
        auto& ask = static_cast<ui::CDialog&>(w);
        ask.SetDlgItemText(ui::CInputDialog::kEditId, u"secret");
        ask.ClickButton(ui::IDOK);
    });
    ASSERT_TRUE(app.Document().ImportDatabaseFile(file.u16string(), app.View().Frame(), u"データベースの読み込み"));
    ASSERT_FALSE(app.Document().DatabaseInstalled());
}

std::string BytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A protected database opened from a file: the window's OK writes its changes
// back into that file, still protected, and Cancel reads that file back.
TEST_F(DataCommands, TheDatabaseWindowSavesAndRestoresAProtectedDatabaseInItsOwnFile) {
    const fs::path file = home.Root() / "protected.zkd";
    WriteProtectedDatabase(file, true);
    OpenProtectedDatabase(app, file);
    CGameDatabase& db = *Doc().database;
    ASSERT_EQ(db.GameCount(), 3);
    const auto gamesInFile = [&file](const char16_t* password) {
        CGameDatabase back;
        return back.Load(file.u16string().c_str(), password, nullptr, 0, 0, nullptr, 1) == 1 ? back.GameCount() : -1;
    };
    // Deletes the first listed game, then closes the window with the button.
    const auto deleteAndClose = [](int button) {
        ui::test::PushModal([button](ui::CWnd& w) {
            auto& window = static_cast<dbui::CDlgDataBase&>(w);
            window.List().SetItemSelected(0, true);
            ui::test::PushModalResult(ui::IDOK);
            ui::SendCommand(&window, dbui::CDlgDataBase::ID_DELETE);
            ui::test::PushModalResult(ui::IDYES);
            window.ClickButton(button);
        });
    };
    struct Step {
        const char* name;
        int button;
        int inMemory, inFile;
    };
    for (const Step& step : {Step{"OK saves", ui::IDOK, 2, 2}, Step{"Cancel restores", ui::IDCANCEL, 2, 2}}) {
        SCOPED_TRACE(step.name);
        ShownMessages().clear();
        deleteAndClose(step.button);
        app.Frame().Trigger(ID_DB_BROWSE);
        for (const auto& m : ShownMessages()) {
            EXPECT_NE(m.text, u"ファイル保存に失敗しました");
            EXPECT_NE(m.text, u"データの復元に失敗しました");
        }
        EXPECT_EQ(db.GameCount(), step.inMemory);
        EXPECT_EQ(db.Modified, 0);
        EXPECT_EQ(gamesInFile(u"secret"), step.inFile);
        EXPECT_EQ(gamesInFile(nullptr), -1) << "the file stays protected";
    }
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// An edit-prohibited database opened for the run, discarded for new data at the
// guard: the new data is the installed database's, and the file it was opened
// from keeps its games and its password.
TEST_F(DataCommands, DiscardingAProtectedDatabaseOpenedForTheRunLeavesItsFileAlone) {
    const fs::path file = home.Root() / "prohibited.zkd";
    WriteProtectedDatabase(file, false);
    const std::string sourceBytes = BytesOf(file);
    OpenProtectedDatabase(app, file);
    CGameDatabase& db = *Doc().database;
    ASSERT_EQ(db.EditAllowed, 0);
    ASSERT_EQ(db.GameCount(), 3);

    ui::test::PushModalResult(ui::IDYES); // discard the protected data
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDCANCEL); });
    app.Frame().Trigger(ID_DB_BROWSE);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);

    EXPECT_EQ(db.GameCount(), 0);
    EXPECT_EQ(db.EditAllowed, 1);
    EXPECT_EQ(BytesOf(file), sourceBytes) << "the opened file is not written";
    EXPECT_TRUE(Doc().DatabaseInstalled()) << "the new data is the program's own";
    const fs::path installed = fs::path(Doc().Path(DATAPATH_ENGINE, 4));
    CGameDatabase back;
    ASSERT_EQ(back.Load(installed.u16string().c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1)
        << "saved without a password";
    EXPECT_EQ(back.GameCount(), 0);
    EXPECT_EQ(back.EditAllowed, 1);

    // Later saves (a registered game, the exit) go there too.
    db.Modified = 1;
    EXPECT_TRUE(Doc().SaveDatabase());
    EXPECT_EQ(BytesOf(file), sourceBytes);
}

// The window's conditions for a protected database opened for the run: OK keeps
// them for the run, any other end drops the changes.
TEST_F(DataCommands, TheConditionsOfADatabaseOpenedForTheRunAreKeptOnlyOnOk) {
    const fs::path file = home.Root() / "protected.zkd";
    WriteProtectedDatabase(file, true);
    OpenProtectedDatabase(app, file);
    CGameDatabase& db = *Doc().database;
    const int32_t before = db.Conditions.ScoreMin;
    ASSERT_GT(db.PlayerCount(), 0);
    const std::string player = db.NameText(db.PlayerAt(0));
    const size_t filtersBefore = db.Filter(0).size();
    struct Case {
        const char* name;
        int button;
        bool kept;
    };
    for (const Case& c : {Case{"Cancel", ui::IDCANCEL, false}, Case{"OK", ui::IDOK, true}}) {
        SCOPED_TRACE(c.name);
        ui::test::PushModal([&c](ui::CWnd& w) {
            auto& window = static_cast<dbui::CDlgDataBase&>(w);
            window.database->Conditions.ScoreMin = -20;
            // A black-player filter chosen in the window belongs to the conditions too.
            window.database->Filter(0).push_back(window.database->PlayerAt(0));
            window.database->Conditions.BlackPlayerFilterCount =
                static_cast<int32_t>(window.database->Filter(0).size());
            window.ClickButton(c.button);
        });
        app.Frame().Trigger(ID_DB_BROWSE);
        EXPECT_EQ(db.Conditions.ScoreMin, c.kept ? -20 : before);
        const size_t filters = c.kept ? filtersBefore + 1 : filtersBefore;
        ASSERT_EQ(db.Filter(0).size(), filters);
        EXPECT_EQ(db.Conditions.BlackPlayerFilterCount, static_cast<int32_t>(filters));
        if (c.kept) {
            EXPECT_EQ(db.NameText(db.Filter(0).back()), player);
        }
    }
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

TEST_F(DataCommands, EvaluationEditorsStopTheSearchesFirstThenSaveOrDropWhatTheyChanged) {
    constexpr int ID_EVAL_BROWSE = 33225, ID_EVAL_METHOD = 33447;
    app.Frame().UpdateCommandUI();
    EXPECT_TRUE(app.Frame().IsCommandEnabled(ID_EVAL_METHOD)) << "the method sheet opens too";

    EvalProfile& live = g_EvalProfiles[0];
    ASSERT_GT(live.featureCount, 0);
    const int16_t original = live.features[0].weight[0];

    ASSERT_NE(original, 750);
    // The program's own editor: a function weight changed and then dropped by
    // Cancel comes back from the file.
    ASSERT_TRUE(app.Frame().IsCommandEnabled(ID_EVAL_BROWSE));
    bool opened = false;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& editor = static_cast<learning_ui::CDlgSetupPara&>(w);
        opened = true;
        editor.SetDlgItemText(learning_ui::CDlgSetupPara::IDC_FUNCTION_WEIGHT, u"1.5");
        editor.ClickButton(learning_ui::CDlgSetupPara::IDC_FUNCTION_STORE);
        EXPECT_EQ(live.features[0].weight[0], 750) << "the live table";
        editor.ClickButton(ui::IDCANCEL);
    });
    ui::test::PushModalResult(ui::IDYES); // drop the change
    app.Frame().Trigger(ID_EVAL_BROWSE);
    EXPECT_TRUE(opened);
    EXPECT_EQ(live.features[0].weight[0], original);
    std::vector<std::string> order;
    Doc().beforeEngineDataChange = [&] { order.push_back("stop"); };
    commands::EvalEditResult answer;
    commands::EvalEditors editors;
    editors.editTables = [&](const std::u16string& title) {
        order.push_back("edit");
        EXPECT_EQ(title, u"閲覧と編集(評価データ)");
        live.features[0].weight[0] = static_cast<int16_t>(original + 7);
        return answer;
    };
    commands::EvalMethodResult method;
    editors.editMethod = [&](const std::u16string&) {
        order.push_back("method");
        live.features[0].weight[0] = static_cast<int16_t>(original + 3);
        return method;
    };
    kestrivandole::InstallEvalEditors(app.Commands(), editors);
    app.Frame().UpdateCommandUI();
    ASSERT_TRUE(app.Frame().IsCommandEnabled(ID_EVAL_BROWSE));

    // Cancel after changes: the profile is loaded again from its file.
    answer = {false, true};
    app.Frame().Trigger(ID_EVAL_BROWSE);
    EXPECT_EQ(order, (std::vector<std::string>{"stop", "edit"}));
    EXPECT_EQ(live.features[0].weight[0], original);

    // OK after changes: saved with a new time stamp, then loaded from the file.
    const std::u16string file = Path(DATAPATH_ENGINE, 2);
    live.header.modifiedTime = 0;
    answer = {true, true};
    app.Frame().Trigger(ID_EVAL_BROWSE);
    EXPECT_EQ(live.features[0].weight[0], original + 7);
    EXPECT_GT(live.header.modifiedTime, 0);
    ASSERT_EQ(LoadEvalProfile(2, file.c_str(), nullptr), 0);
    EXPECT_EQ(g_EvalProfiles[2].features[0].weight[0], original + 7);
    ResetEvalProfile(2);

    // A protected profile is reset only when the user agrees.
    live.header.editAllowed = 0;
    order.clear();
    ui::test::PushModalResult(ui::IDNO);
    app.Frame().Trigger(ID_EVAL_BROWSE);
    EXPECT_TRUE(order.empty());
    live.header.editAllowed = 1;

    // The method sheet: a changed shape asks again and, on Yes, every weight is reset.
    method = {true, 1, 0, 0, 0};
    order.clear();
    ui::test::PushModalResult(ui::IDYES); // go on
    ui::test::PushModalResult(ui::IDYES); // apply the change
    app.Frame().Trigger(ID_EVAL_METHOD);
    EXPECT_EQ(order, (std::vector<std::string>{"stop", "method"}));
    ASSERT_GE(ShownMessages().size(), 3u);
    EXPECT_EQ(ShownMessages()[ShownMessages().size() - 2].text,
              u"評価方式の変更を行うと全パラメータの再設定が必要になります。\n\n処理を継続しますか？");
    EXPECT_EQ(ShownMessages().back().text,
              u"評価方式が変更されたためパラメータの再設定が必要です。\n\n変更を適用しますか？");
    EXPECT_EQ(live.features[0].weight[0], 0);
    ASSERT_EQ(LoadEvalProfile(2, file.c_str(), nullptr), 0);
    EXPECT_EQ(g_EvalProfiles[2].features[0].weight[0], 0);
    ResetEvalProfile(2);

    // No to the change: the edits are dropped.
    ui::test::PushModalResult(ui::IDYES);
    ui::test::PushModalResult(ui::IDNO);
    app.Frame().Trigger(ID_EVAL_METHOD);
    EXPECT_EQ(live.features[0].weight[0], 0);
    Doc().beforeEngineDataChange = nullptr;
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

TEST_F(DataCommands, TheEvaluationSheetChangesTheLiveProfileAndOnlyAnAppliedChangeIsSaved) {
    constexpr int ID_EVAL_METHOD = 33447;
    using settingsui::CPageEvalMPC;
    using settingsui::CPageEvalPattern;
    app.Frame().UpdateCommandUI();
    ASSERT_TRUE(app.Frame().IsCommandEnabled(ID_EVAL_METHOD));
    EvalProfile& live = g_EvalProfiles[0];
    const std::u16string file = Path(DATAPATH_ENGINE, 2);
    ASSERT_EQ(SaveEvalProfile(0, file.c_str(), nullptr, 1), 1);
    const int patterns = live.patternCount;
    const int16_t weight = 321;
    live.features[0].weight[0] = weight;
    ASSERT_EQ(SaveEvalProfile(0, file.c_str(), nullptr, 1), 1);

    // The sheet opens on the pattern page; a new pattern of four squares is added
    // there with the page's own dialog, then the sheet closes with button.
    auto addPattern = [](int button, int applyAnswer, bool failureMessage = false) {
        return [=](ui::CWnd& w) {
            auto& sheet = static_cast<ui::CPropertySheet&>(w);
            EXPECT_EQ(sheet.GetPageCount(), 4);
            EXPECT_FALSE(sheet.IsApplyEnabled());
            auto& page = static_cast<CPageEvalPattern&>(*sheet.GetPage(0));
            ui::test::PushModal([](ui::CWnd& d) {
                auto& add = static_cast<settingsui::CDlgAddPattern&>(d);
                add.SetDlgItemText(settingsui::CDlgAddPattern::IDC_NAME, u"追加パターン");
                add.SetDlgItemInt(settingsui::CDlgAddPattern::IDC_SQUARES, 4);
                add.ClickButton(ui::IDOK);
            });
            page.ClickButton(CPageEvalPattern::IDC_ADD_PATTERN);
            if (applyAnswer) ui::test::PushModalResult(applyAnswer);
            if (failureMessage) ui::test::PushModalResult(ui::IDOK);
            sheet.PressButton(button);
        };
    };

    // Cancel: the saved profile comes back.
    ui::test::PushModalResult(ui::IDYES); // go on
    ui::test::PushModal(addPattern(ui::IDCANCEL, 0));
    app.Frame().Trigger(ID_EVAL_METHOD);
    EXPECT_EQ(live.patternCount, patterns);
    EXPECT_EQ(live.features[0].weight[0], weight);

    // OK, and No to the reset: the change is dropped the same way.
    ui::test::PushModalResult(ui::IDYES);
    ui::test::PushModal(addPattern(ui::IDOK, ui::IDNO));
    app.Frame().Trigger(ID_EVAL_METHOD);
    EXPECT_EQ(live.patternCount, patterns);

    // OK and Yes: every weight is reset, the profile saved and read back.
    ui::test::PushModalResult(ui::IDYES);
    ui::test::PushModal(addPattern(ui::IDOK, ui::IDYES));
    app.Frame().Trigger(ID_EVAL_METHOD);
    ASSERT_EQ(live.patternCount, patterns + 1);
    EXPECT_EQ(std::u16string(live.patterns[patterns].name), u"追加パターン");
    EXPECT_EQ(live.features[0].weight[0], 0);
    ASSERT_EQ(LoadEvalProfile(2, file.c_str(), nullptr), 0);
    ASSERT_EQ(g_EvalProfiles[2].patternCount, patterns + 1);
    const PatternDef& saved = g_EvalProfiles[2].patterns[patterns];
    EXPECT_EQ(saved.squareCount, 4);
    EXPECT_EQ(saved.instanceCount, 1);
    EXPECT_EQ(saved.squares[3], 24) << "A4";
    ResetEvalProfile(2);

    // Only precisions changed on the pruning page: saved without a question.
    const size_t asked = ShownMessages().size();
    ui::test::PushModalResult(ui::IDYES);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& sheet = static_cast<ui::CPropertySheet&>(w);
        ASSERT_TRUE(sheet.SetActivePage(3));
        auto& page = static_cast<CPageEvalMPC&>(*sheet.GetPage(3));
        ui::test::PushModal([](ui::CWnd& d) {
            auto& accuracy = static_cast<ui::CDialog&>(d);
            auto& list = accuracy.Item<ui::CListCtrl>(2041);
            list.SetItemSelected(0, true);
            accuracy.SetDlgItemInt(1278, 42);
            accuracy.ClickButton(2321);
            accuracy.ClickButton(ui::IDOK);
        });
        page.ClickButton(CPageEvalMPC::IDC_BULK);
        sheet.PressButton(ui::IDOK);
    });
    app.Frame().Trigger(ID_EVAL_METHOD);
    EXPECT_EQ(ShownMessages().size(), asked + 1) << "only the question before the sheet";
    ASSERT_EQ(LoadEvalProfile(2, file.c_str(), nullptr), 0);
    EXPECT_EQ(g_EvalProfiles[2].mpc[5].precision[0], 42);
    EXPECT_EQ(g_EvalProfiles[2].patternCount, patterns + 1);
    ResetEvalProfile(2);

    // The profile cannot be written (a folder stands in its place): the failure is
    // reported, and the lookups of the searches follow the tables that stay.
    std::filesystem::remove(std::filesystem::path(Doc().Paths().GetNativePath(DATAPATH_ENGINE, 2)));
    std::filesystem::create_directory(std::filesystem::path(Doc().Paths().GetNativePath(DATAPATH_ENGINE, 2)));
    ui::test::PushModalResult(ui::IDYES);
    ui::test::PushModal(addPattern(ui::IDOK, ui::IDYES, true));
    app.Frame().Trigger(ID_EVAL_METHOD);
    EXPECT_EQ(ShownMessages().back().text, u"ファイル保存に失敗しました");
    ASSERT_EQ(live.patternCount, patterns + 2);
    int placements = 0;
    for (int i = 0; i < live.patternCount; ++i) placements += live.patterns[i].instanceCount;
    EXPECT_EQ(live.instanceCount, placements);
    std::filesystem::remove(std::filesystem::path(Doc().Paths().GetNativePath(DATAPATH_ENGINE, 2)));
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

TEST_F(DataCommands, TheCurrentGameGoesIntoTheDatabaseWithTheEnteredDetails) {
    Doc().saveDataAtOnce = true;
    const std::vector<int> whole = WholeGame();
    const std::vector<int> part(whole.begin(), whole.begin() + 20);
    Load(MakeGame(part));
    const int32_t games = Doc().database->GameCount();
    int32_t date = 0;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = static_cast<CDlgDBInput&>(w);
        using D = CDlgDBInput;
        EXPECT_EQ(d.GetWindowText(), u"この対局を登録(データベース)");
        EXPECT_EQ(d.GetDlgItemText(D::IDC_HEADING), u"必要に応じて登録内容を変更して下さい");
        EXPECT_EQ(d.GetDlgItemText(D::IDC_BLACK), Driver().GetSelectedPlayer(COLOR_BLACK)->handle);
        EXPECT_FALSE(d.GetDlgItem(D::IDC_CHANGE_DATE)->IsWindowVisible()) << "one game: no change boxes";
        d.SetDlgItemText(D::IDC_YEAR, u"2020");
        d.SetDlgItemText(D::IDC_MONTH, u"4");
        d.SetDlgItemText(D::IDC_DAY, u"31"); // rolls over into May
        d.SetDlgItemText(D::IDC_HOUR, u"10");
        d.SetDlgItemText(D::IDC_MINUTE, u"20");
        d.SetDlgItemText(D::IDC_SECOND, u"30");
        d.SetDlgItemText(D::IDC_WHITE, u"相手");
        d.SetDlgItemText(D::IDC_REMARK, u"テスト対局");
        ui::test::PushModal([](ui::CWnd& inner) {
            auto& e = static_cast<CDlgDBEvalInfo&>(inner);
            using E = CDlgDBEvalInfo;
            e.ClickButton(E::IDC_BEST_MADE);
            e.SetDlgItemText(E::IDC_BEST_EXACT, u"20");
            e.SetDlgItemText(E::IDC_BEST_VALUE, u"-6");
            e.ClickButton(E::IDC_GRADE_MADE);
            e.SetDlgItemText(E::IDC_GRADE_DEPTH, u"12");
            e.SetDlgItemText(E::IDC_GRADE_EXACT, u"22");
            e.SetDlgItemText(E::IDC_GRADES, u"abx");
            e.ClickButton(ui::IDOK);
            EXPECT_FALSE(e.HasEnded()) << "X is not a grade";
            e.SetDlgItemText(E::IDC_GRADES, u"abd");
            e.ClickButton(E::IDC_COMPLETED);
            e.SetDlgItemText(E::IDC_COMPLETION_MOVES, u"30");
            e.ClickButton(E::IDC_REPLACED);
            e.SetDlgItemText(E::IDC_REPLACE_EXACT, u"18");
            e.ClickButton(ui::IDOK);
        });
        ui::test::PushModalResult(ui::IDOK); // the grade message
        d.ClickButton(D::IDC_CALC_INFO);
        d.ClickButton(ui::IDOK);
        date = d.GetTime();
    });
    app.Frame().Trigger(ID_DB_GAME);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
    EXPECT_EQ(ShownMessages().back().text, u"正しい格付けを入力して下さい");

    CGameDatabase saved;
    ASSERT_EQ(saved.Load(Path(DATAPATH_ENGINE, 4).c_str(), nullptr, nullptr, 0, 0, nullptr, 1), 1);
    ASSERT_EQ(saved.GameCount(), games + 1);
    const GameEntry& e = *saved.Game(games);
    EXPECT_EQ(saved.NameText(e.Remark), platform::Utf16ToAnsi(u"テスト対局"));
    EXPECT_EQ(saved.NameText(e.WhitePlayer), platform::Utf16ToAnsi(u"相手"));
    tm local{};
    const time_t stamp = static_cast<time_t>(static_cast<uint32_t>(e.Date));
    localtime_r(&stamp, &local);
    EXPECT_EQ(e.Date, date);
    EXPECT_EQ(local.tm_mon + 1, 5);
    EXPECT_EQ(local.tm_mday, 1);
    EXPECT_EQ(e.BestValueEmpties, 20);
    EXPECT_EQ(e.BestValue, -6);
    EXPECT_EQ(e.GradeInfo, CALCFLAG_GRADED | CALCFLAG_COMPLETED | 12);
    EXPECT_EQ(e.GradeExactEmpties, 22);
    EXPECT_EQ(e.Grades & 0x3F, 0 * 16 + 1 * 4 + 3);
    EXPECT_EQ(e.Flags & GAMEFLAG_MOVE_COUNT_MASK, 30);
    EXPECT_EQ(e.Flags & GAMEFLAG_GAME_OVER, 0) << "the game is not over";
    EXPECT_EQ(e.ExactEndEmpties, 18);
    BoardCells start;
    uint8_t side = 0;
    MoveList moves;
    ASSERT_GT(CGameDatabase::GameRecordToCells(e.Record, &start, &side, moves), 0);
    const std::vector<uint8_t> coloured = Coloured(part);
    for (size_t i = 0; i < part.size(); ++i) EXPECT_EQ(moves[i], coloured[i]) << i;

    // Cancel adds nothing.
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDCANCEL); });
    app.Frame().Trigger(ID_DB_GAME);
    EXPECT_EQ(Doc().database->GameCount(), games + 1);
}

// A record handed to the main board by the openings editor or the database
// window: its moves up to the first end mark, none when it has no end mark.
TEST(RecordToMainBoard, MovesUpToTheFirstEndMarkAndNoneWithoutOne) {
    struct Row {
        const char* name;
        int endAt; // -1: no end mark
        int count;
    };
    const Row rows[] = {{"empty game", 0, 0}, {"three moves", 3, 3}, {"sixty moves", 60, 60}, {"no end mark", -1, 0}};
    for (const Row& r : rows) {
        uint8_t moves[64];
        for (int i = 0; i < 64; ++i) moves[i] = uint8_t(19 + i % 40);
        if (r.endAt >= 0) moves[r.endAt] = 255;
        EXPECT_EQ(kestrivandole::RecordMoveCount(moves), r.count) << r.name;
    }
}

} // namespace
