// Training, games on another program's board, the analysis of the shown position
// and of the record, the record's symmetries, and how new games start.
#include <cstring>
#include <memory>

#include "Kestrivandole/DesktopSync.h"
#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "game/boardview/InfoPanel.h"
#include "game/boardview/PanelDock.h"
#include "game/database/OpeningTable.h"
#include "game/document/GameFile.h"
#include "game/gameplay/AnalysisReport.h"
#include "game/gameplay/GameTexts.h"
#include "game/gameplay/PlayChoices.h"
#include "game/gameplay/ui/DlgAnaReport.h"
#include "game/gameplay/ui/DlgTraining.h"
#include "game/learning/ui/DlgEvalDisp.h"
#include "game/panelstats/PanelStats.h"
#include "platform/base/Random15.h"
#include "platform/ui/Clock.h"
#include "platform/ui/MessageBox.h"

namespace kestrivandole {

namespace {

// Each path names a menu from the top level down, with "/" between the levels and "&" before the
// access key. The same constant goes to Add and AddSeparator, so entries and separators land in
// the same menu only while both use the identical path.
constexpr const char16_t* kTraining = u"ツール(&T)/トレーニング(&T)";
constexpr const char16_t* kExternal = u"ツール(&T)/対外試合(&G)";
constexpr const char16_t* kGameAnalysis = u"ツール(&T)/対局分析(&A)";
constexpr const char16_t* kPositionEval = u"ツール(&T)/局面評価(&E)";
constexpr const char16_t* kTransforms = u"ツール(&T)/棋譜変換(&C)";
constexpr const char16_t* kNewGame = u"管理(&M)/新規対局(&G)";
constexpr const char16_t* kNetGame = u"管理(&M)/ネット対局(&N)";

// The dialogs whose values carry over from one opening to the next.
struct AnalysisDialogs {
    // RunMoveAnalysis shows this same object at each opening instead of building a new one, so the
    // depth and exactFrom last entered are still there the next time. Only the caption is
    // rewritten before each showing.
    gameplay::CDlgMultiAnalize conditions;
};

// Builds the list for the opening training dialog: one pair per table entry, holding the opening's
// name and its number of squares. Entries are appended in table order without skipping, so
// position i in the list is opening i in the table. An empty table gives an empty list.
std::vector<std::pair<std::u16string, int>> RegisteredOpenings() {
    std::vector<std::pair<std::u16string, int>> list;
    COpeningTable& table = Openings();
    const int count = table.GetOpeningCount();
    for (int i = 0; i < count; ++i) {
        uint8_t squares[64];
        // Only the returned count is kept. The buffer has one byte for each of the 64 board
        // squares and is discarded after the call.
        const int n = table.GetOpeningSquares(i, squares);
        list.emplace_back(table.OpeningName(i), n);
    }
    return list;
}

// Declared ahead because the calls form a cycle: OfferTrainingAgain calls both functions from its
// callback, and both of them call OfferTrainingAgain.
void RunOpeningTraining(DocCommands& doc, int id);
void RunEndgameTraining(DocCommands& doc, int id);

// After a training the user declined to repeat, its settings are offered again.
void OfferTrainingAgain(DocCommands& doc, gameplay::GameDriver& driver) {
    // The callback runs after this function has returned, so it holds a plain pointer to the
    // command object, which must still exist when the driver calls it.
    DocCommands* d = &doc;
    driver.onTrainingChosenAgain = [d](int kind) {
        // Kind 1 leads to the endgame training and every other value to the opening training. The
        // whole command runs again, including BeginCommand and the dialog, which then starts from
        // the choice stored by the previous run.
        if (kind == 1)
            RunEndgameTraining(*d, ID_TRAINING_ENDGAME);
        else
            RunOpeningTraining(*d, ID_TRAINING_OPENING);
    };
}

// Asks for the settings, stores them in the document and starts the training. BeginCommand can
// refuse, in which case nothing has been touched; otherwise it supplies the caption. The stored
// choice changes only on OK, so cancelling keeps the earlier settings for the next opening.
void RunOpeningTraining(DocCommands& doc, int id) {
    std::u16string name;
    if (!doc.BeginCommand(id, &name)) return;
    gameplay::GameDocument& data = doc.App().Document();
    gameplay::GameDriver& driver = doc.App().View().Driver();
    gameplay::CDlgTrainS dlg(data.choices.opening, RegisteredOpenings(), name);
    if (dlg.DoModal() != ui::IDOK) {
        // Cancelling also stops the driver's game instead of just returning, because this function
        // is entered from the repeat callback as well as from the menu.
        driver.StopGame();
        return;
    }
    data.choices.opening = dlg.choice;
    // Installed before the start, so the callback is already in place whenever the training ends.
    OfferTrainingAgain(doc, driver);
    driver.StartOpeningTraining(true, gameplay::ToTrainingSettings(data.choices.opening));
}

// Follows the same steps as RunOpeningTraining with its own dialog and stored choice, but also
// lends the driver the document's database. The document keeps ownership; the driver gets a raw
// pointer.
void RunEndgameTraining(DocCommands& doc, int id) {
    std::u16string name;
    if (!doc.BeginCommand(id, &name)) return;
    gameplay::GameDocument& data = doc.App().Document();
    gameplay::GameDriver& driver = doc.App().View().Driver();
    gameplay::CDlgTrainE dlg(data.choices.endgame, name);
    if (dlg.DoModal() != ui::IDOK) {
        driver.StopGame();
        return;
    }
    data.choices.endgame = dlg.choice;
    OfferTrainingAgain(doc, driver);
    driver.StartEndgameTraining(true, gameplay::ToTrainingSettings(data.choices.endgame), data.database.get());
}

// Lets a computer player play a game whose moves are picked from database statistics. At least one
// side must have a computer player selected before the dialog opens. The driver's simulation
// fields and the move chooser are all set before StartSimulationGame, which comes last.
void RunSimulationGame(DocCommands& doc, int id) {
    std::u16string name;
    if (!doc.BeginCommand(id, &name)) return;
    gameplay::GameDocument& data = doc.App().Document();
    gameplay::GameDriver& driver = doc.App().View().Driver();
    const CPlayer* black = driver.GetSelectedPlayer(COLOR_BLACK);
    const CPlayer* white = driver.GetSelectedPlayer(COLOR_WHITE);
    // The null test comes first because a side may have no selected player; such a side counts as
    // not being a computer.
    const bool blackComputer = black && black->kind == PLAYER_COMPUTER;
    const bool whiteComputer = white && white->kind == PLAYER_COMPUTER;
    if (!blackComputer && !whiteComputer) {
        doc.Warn(name, u"まず、操作パネルで使用するコンピュータプレイヤーを選択して下さい。\n\n"
                       u"選択されたコンピュータプレイヤーがシミュレーションを担当します。");
        return;
    }
    gameplay::PlayChoices& c = data.choices;
    gameplay::CDlgSimulation dlg(c.simulation, c.simulationSide, c.simulationFromCurrent, blackComputer, whiteComputer);
    // Cancelling leaves both the stored choices and the current game as they were.
    if (dlg.DoModal() != ui::IDOK) return;
    c.simulation = dlg.settings;
    c.simulationSide = dlg.side;
    c.simulationFromCurrent = dlg.fromCurrent;
    // Side 0 is black and any other value is white.
    const CPlayer* player = dlg.side == 0 ? black : white;
    // The earlier check only proves that one of the two sides has a computer. With a human as
    // black and a computer as white, side 0 ends here: the dialog's values are stored, but no game
    // starts.
    if (!player || player->kind != PLAYER_COMPUTER) return;
    // Runs after the last early return, so the position on the board is replaced only when the
    // simulation really goes ahead.
    if (!c.simulationFromCurrent) driver.NewGame();
    driver.simulationPlayer = player->handle;
    driver.simulationStopsWithoutData = c.simulation.stopWithoutData;
    // Setting the lowest bit keeps the seed odd and therefore never zero: a clock value of 1000
    // gives 1001, and so does 1001. The generator is shared so that it outlives this function and
    // continues one sequence from move to move.
    auto random = std::make_shared<platform::Random15>(static_cast<uint32_t>(ui::CurrentClock().NowMs()) | 1u);
    // A copy, so later changes to the stored choices do not alter a game already running. The
    // document itself is captured by reference and must outlive the callback.
    const gameplay::SimulationSettings settings = c.simulation;
    // The database is looked up at each move: an import may have replaced it.
    driver.chooseSimulationMove = [&data, random, settings](const MoveAnalysis& a) {
        CPanelStatistics stats(data.database.get(), &Openings(), 1);
        InfoSlot slot;
        // The statistics work on an information slot, so the engine's analysis is copied into one;
        // AnalyzeCandidates then fills in the game, win, draw and loss figures read below.
        slot.analysis = a;
        stats.AnalyzeCandidates(slot);
        const gameplay::SimulationCounts counts{a.candidateCount, slot.stats.gamesPlayed, slot.stats.wins,
                                                slot.stats.draws, slot.stats.losses};
        // The result is an index into the candidates, not a square. It is translated through the
        // analysis's square list, and a negative index becomes -1, meaning that no move was
        // chosen.
        const int i = gameplay::ChooseSimulationCandidate(settings, counts, random->Next());
        return i < 0 ? -1 : static_cast<int>(a.squares[i]);
    };
    driver.StartSimulationGame();
}

// Kinds 0 and 1 ask for the depth first.
void RunLookahead(DocCommands& doc, int id, int kind) {
    if (!doc.BeginCommand(id)) return;
    MainView& view = doc.App().View();
    gameplay::GameDriver& driver = view.Driver();
    // With no side to move there are no moves to evaluate, so the command ends without a message.
    if (driver.Game().GetSideToMove() == 0) return;
    // These defaults reach the driver unchanged for kinds 2 to 5. As registered below, 0 and 1 are
    // the lookahead, 2 and 3 the win/loss reading, 4 and 5 the exact reading; the even kind covers
    // all moves and the odd one the best move.
    int depth = 0;
    int precision = -1;
    if (kind <= 1 && !view.AskLookahead(&depth, &precision)) return;
    driver.StartLookahead(kind, depth, precision);
}

// The report of the record's analysis, modal; a double click on a move shows that
// position on the board while the report stays open.
void ShowAnalysisReport(DocCommands& doc, const std::u16string& caption) {
    MainView& view = doc.App().View();
    gameplay::GameDriver& driver = view.Driver();
    // Without records there is nothing to report, and no dialog appears. BeginCommand is left to
    // the callers, since this also runs as the completion callback of the move analysis.
    if (driver.Records().empty()) return;
    gameplay::CDlgAnaReport dlg;
    dlg.SetJump([events = static_cast<IPanelEvents*>(&view)](int record) { events->OnPanelGoToMove(record); });
    dlg.SetReport(gameplay::AnalysisReportInputOf(driver), caption);
    dlg.DoModal();
}

// The breakdown of the shown position's evaluation, with the candidates the
// panel holds for that position.
void ShowEvalReport(DocCommands& doc) {
    std::u16string name;
    if (!doc.BeginCommand(ID_POSITION_EVAL_REPORT, &name)) return;
    MainView& view = doc.App().View();
    const CReversiEngine& game = view.Driver().Game();
    BoardCells cells{};
    game.GetCells(cells);
    const int side = game.GetSideToMove();
    learning_ui::CDlgEvalDisp dlg;
    dlg.SetPosition(cells, side);
    const MoveAnalysis* shown = view.Info().CurrentAnalysis();
    // The panel may hold no analysis, or one of a different position. Its candidates are attached
    // only if the side to move and all cells match; otherwise the report would mix one position's
    // evaluation with another's moves.
    if (shown && shown->side == side && std::memcmp(shown->cells.cell, cells.cell, sizeof cells.cell) == 0)
        dlg.SetRecord(*shown);
    dlg.caption = name;
    dlg.DoModal();
}

// Asks for the conditions, then starts the analysis of the recorded moves. The result arrives
// through onMoveAnalysisDone, which opens the report with the title the driver passes.
void RunMoveAnalysis(DocCommands& doc, AnalysisDialogs& dialogs, int id) {
    std::u16string name;
    if (!doc.BeginCommand(id, &name)) return;
    gameplay::GameDriver& driver = doc.App().View().Driver();
    if (driver.Game().GetRecordedMoveCount() == 0) {
        doc.Inform(name, u"分析対象の局面はありません");
        return;
    }
    dialogs.conditions.caption = name;
    if (dialogs.conditions.DoModal() != ui::IDOK) return;
    DocCommands* d = &doc;
    // Set before the start so that the completion finds it. It captures the command object's
    // pointer rather than anything local to this call.
    driver.onMoveAnalysisDone = [d](const std::u16string& title) { ShowAnalysisReport(*d, title); };
    driver.StartMoveAnalysis(dialogs.conditions.depth, dialogs.conditions.exactFrom, name);
}

void RunDesktopLink(DocCommands& doc, int id, int mode) {
    std::u16string name;
    if (!doc.BeginCommand(id, &name)) return;
    doc.DesktopLink().StartDesktopSync(mode, name);
}

void RunTransform(DocCommands& doc, int id, int kind) {
    std::u16string name;
    if (!doc.BeginCommand(id, &name)) return;
    doc.App().View().Driver().ReorientRecord(kind, name);
}

} // namespace

// Registers each command as a description, an availability rule and a handler. The handlers keep a
// pointer to doc, so doc must outlive them. Call order matters around separators, because
// AddSeparator receives only a menu path and no position.
void RegisterTrainingAnalysisCommands(DocCommands& doc) {
    commands::CommandRegistry& r = doc.Registry();
    DocCommands* d = &doc;
    // Shared ownership keeps the dialog values alive after this function returns, for as long as
    // the move analysis handler holds its copy.
    auto dialogs = std::make_shared<AnalysisDialogs>();

    // ---- Training and games on another program's board ----
    r.Add({ID_TRAINING_OPENING, kTraining, u"定石打ち(&F)...", u"定石の着手を反復練習します\n定石打ち",
           rules::StoppedOnly},
          [d] { RunOpeningTraining(*d, ID_TRAINING_OPENING); });
    r.Add({ID_TRAINING_ENDGAME, kTraining, u"終盤打ち(&E)...", u"終盤の着手を反復練習します\n終盤打ち",
           rules::StoppedOnly},
          [d] { RunEndgameTraining(*d, ID_TRAINING_ENDGAME); });
    // The desktop link drives the other program's window.
    r.Add({ID_EXTERNAL_ASSIST_GAME, kExternal, u"アシスト対局(&A)...", u"他アプリの盤面で対局を行います\nアシスト対局",
           rules::StoppedOnly},
          [d] { RunDesktopLink(*d, ID_EXTERNAL_ASSIST_GAME, gameplay::LINK_ASSIST); });
    r.Add({ID_EXTERNAL_ENGINE_GAME, kExternal, u"エンジン対局(&E)...",
           u"他アプリの盤面でコンピュータを対局させます\nエンジン対局", rules::StoppedOnly},
          [d] { RunDesktopLink(*d, ID_EXTERNAL_ENGINE_GAME, gameplay::LINK_ENGINE); });
    r.Add({ID_EXTERNAL_SIMULATION_GAME, kExternal, u"シミュレーション対局(&S)...",
           u"データベースに従う対局を行います\nシミュレーション対局", rules::StoppedOnly},
          [d] { RunSimulationGame(*d, ID_EXTERNAL_SIMULATION_GAME); });

    // ---- Analysis of the game ----
    r.Add({ID_ANALYSIS_MOVES, kGameAnalysis, u"着手分析(&A)...",
           u"全局面を指定内容で再評価して結果を報告します\n着手分析", rules::IdleOrHumanTurn},
          [d, dialogs] { RunMoveAnalysis(*d, *dialogs, ID_ANALYSIS_MOVES); });
    r.Add({ID_ANALYSIS_REPORT, kGameAnalysis, u"分析レポート(&R)...", u"対局内容の分析結果を表示します\n分析レポート",
           rules::IdleOrHumanTurn},
          [d] {
              std::u16string name;
              if (!d->BeginCommand(ID_ANALYSIS_REPORT, &name)) return;
              ShowAnalysisReport(*d, name);
          });
    r.AddSeparator(kGameAnalysis);
    struct SearchCommand {
        int id;
        const char16_t* menu;
        const char16_t* text;
        int kind;
    };
    // The kind numbers belong to StartPositionSearch and are unrelated to those of RunLookahead.
    // They do not follow the menu order: the first row is kind 1 and the second kind 0.
    static const SearchCommand kSearches[] = {
        {ID_ANALYSIS_FIND_SETTLED, u"スコア確定局面の探索(&S)",
         u"スコアが確定した局面を探索します\nスコア確定局面の探索", 1},
        {ID_ANALYSIS_FIND_REVERSIBLE, u"逆転可能局面の探索(&V)",
         u"勝敗の逆転が可能な最終局面を探索します\n逆転可能局面の探索", 0},
        {ID_ANALYSIS_FIND_BLACK_LAST_MISS, u"先手最終ミス局面の探索(&B)",
         u"先手が着手ミスした最後の局面を探索します\n先手最終ミス局面の探索", 2},
        {ID_ANALYSIS_FIND_WHITE_LAST_MISS, u"後手最終ミス局面の探索(&W)",
         u"後手が着手ミスした最後の局面を探索します\n後手最終ミス局面の探索", 3},
    };
    for (const SearchCommand& c : kSearches) {
        // The id and kind are copied into the handler, so each command keeps the values of its own
        // row after the loop has moved on.
        r.Add({c.id, kGameAnalysis, c.menu, c.text, rules::StoppedOnly}, [d, id = c.id, kind = c.kind] {
            std::u16string name;
            if (!d->BeginCommand(id, &name)) return;
            d->App().View().Driver().StartPositionSearch(kind, name);
        });
    }

    // ---- Evaluation of the shown position ----
    r.Add({ID_POSITION_EVAL_REPORT, kPositionEval, u"評価レポート(&E)...",
           u"現局面に関する評価レポートを表示します\n評価レポート", rules::PositionAnalysis},
          [d] { ShowEvalReport(*d); });
    r.AddSeparator(kPositionEval);
    r.Add({ID_POSITION_LOOKAHEAD_ALL, kPositionEval, u"先読 [全着手](&M)...",
           u"現局面の全着手について先読み評価を実行します\n先読 [全着手]", rules::PositionAnalysis},
          [d] { RunLookahead(*d, ID_POSITION_LOOKAHEAD_ALL, 0); });
    r.Add({ID_POSITION_WINLOSS_ALL, kPositionEval, u"勝敗 [全着手](&W)",
           u"現局面の全着手について勝敗読み評価を実行します\n勝敗 [全着手]", rules::PositionAnalysis},
          [d] { RunLookahead(*d, ID_POSITION_WINLOSS_ALL, 2); });
    r.Add({ID_POSITION_EXACT_ALL, kPositionEval, u"完全 [全着手](&E)",
           u"現局面の全着手について完全読み評価を実行します\n完全 [全着手]", rules::PositionAnalysis},
          [d] { RunLookahead(*d, ID_POSITION_EXACT_ALL, 4); });
    r.AddSeparator(kPositionEval);
    r.Add({ID_POSITION_LOOKAHEAD_BEST, kPositionEval, u"先読 [最善手](&B)...",
           u"現局面の最善手について先読み評価を実行します\n先読 [最善手]", rules::PositionAnalysis},
          [d] { RunLookahead(*d, ID_POSITION_LOOKAHEAD_BEST, 1); });
    r.Add({ID_POSITION_WINLOSS_BEST, kPositionEval, u"勝敗 [最善手](&L)",
           u"現局面の最善手について勝敗読み評価を実行します\n勝敗 [最善手]", rules::PositionAnalysis},
          [d] { RunLookahead(*d, ID_POSITION_WINLOSS_BEST, 3); });
    r.Add({ID_POSITION_EXACT_BEST, kPositionEval, u"完全 [最善手](&X)",
           u"現局面の最善手について完全読み評価を実行します\n完全 [最善手]", rules::PositionAnalysis},
          [d] { RunLookahead(*d, ID_POSITION_EXACT_BEST, 5); });

    // ---- Record symmetries ----
    using namespace gameplay;
    r.Add({ID_TRANSFORM_MIRROR_UP, kTransforms, u"対称変換U(&U)",
           u"現対局の全盤面を右上がり軸に対して対象変換します\n対象変換U", rules::RecordTransform},
          [d] { RunTransform(*d, ID_TRANSFORM_MIRROR_UP, REORIENT_ANTI_DIAGONAL); });
    r.Add({ID_TRANSFORM_MIRROR_DOWN, kTransforms, u"対称変換D(&D)",
           u"現対局の全盤面を右下がり軸に対して対象変換します\n対象変換L", rules::RecordTransform},
          [d] { RunTransform(*d, ID_TRANSFORM_MIRROR_DOWN, REORIENT_DIAGONAL); });
    r.AddSeparator(kTransforms);
    // From the standard reversi start, D3, C4, F5 and E6 are black's four first moves and are
    // equivalent by symmetry. Mirroring on the falling diagonal swaps column and row, so D3
    // (column 4, row 3) becomes C4 (column 3, row 4).
    r.Add({ID_TRANSFORM_FROM_D3, kTransforms, u"D3からへ(&3)",
           u"現対局の全盤面をD3からの着手に変換します\n棋譜変換(D3)", rules::RecordTransform},
          [d] { RunTransform(*d, ID_TRANSFORM_FROM_D3, REORIENT_TO_D3); });
    r.Add({ID_TRANSFORM_FROM_C4, kTransforms, u"C4からへ(&4)",
           u"現対局の全盤面をC4からの着手に変換します\n棋譜変換(C4)", rules::RecordTransform},
          [d] { RunTransform(*d, ID_TRANSFORM_FROM_C4, REORIENT_TO_C4); });
    r.Add({ID_TRANSFORM_FROM_F5, kTransforms, u"F5からへ(&5)",
           u"現対局の全盤面をF5からの着手に変換します\n棋譜変換(F5)", rules::RecordTransform},
          [d] { RunTransform(*d, ID_TRANSFORM_FROM_F5, REORIENT_TO_F5); });
    r.Add({ID_TRANSFORM_FROM_E6, kTransforms, u"E6からへ(&6)",
           u"現対局の全盤面をE6からの着手に変換します\n棋譜変換(E6)", rules::RecordTransform},
          [d] { RunTransform(*d, ID_TRANSFORM_FROM_E6, REORIENT_TO_E6); });
    r.AddSeparator(kTransforms);
    // A quarter turn, unlike the diagonal mirrors, does not map the standard start onto itself:
    // the two centre diagonals change places, and with them the black and white discs.
    r.Add({ID_TRANSFORM_ROTATE_LEFT, kTransforms, u"左90度回転(L)",
           u"現対局の全盤面を反時計方向に90度回転します\n左90度回転", rules::RecordTransform},
          [d] { RunTransform(*d, ID_TRANSFORM_ROTATE_LEFT, REORIENT_ROTATE_LEFT); });
    r.Add({ID_TRANSFORM_ROTATE_RIGHT, kTransforms, u"右90度回転(&R)",
           u"現対局の全盤面を時計方向に90度回転します\n右90度回転", rules::RecordTransform},
          [d] { RunTransform(*d, ID_TRANSFORM_ROTATE_RIGHT, REORIENT_ROTATE_RIGHT); });

    // ---- How new games start ----
    r.Add({ID_NEWGAME_REGISTERED_START, kNewGame, u"登録局面から開始(&X)",
           u"新規対局の開始局面を通常/登録局面で切り替えます\n登録局面から開始", rules::RegisteredStart},
          [d] {
              std::u16string name;
              if (!d->BeginCommand(ID_NEWGAME_REGISTERED_START, &name)) return;
              // The toggle changes the document's start settings in place and returns the
              // resulting state, which selects the message.
              const bool on = ToggleRegisteredStart(d->App().Document().choices.start);
              d->Warn(name, on ? u"初期局面の使用を設定しました" : u"初期局面の使用を解除しました");
          });
    r.Add({ID_NEWGAME_RANDOM_START, kNewGame, u"ランダムスタート(&S)",
           u"新規対局の開始局面を通常/ランダムで切り替えます\nランダムスタート", rules::RandomStart},
          [d] {
              std::u16string name;
              if (!d->BeginCommand(ID_NEWGAME_RANDOM_START, &name)) return;
              const bool on = ToggleRandomStart(d->App().Document().choices.start);
              d->Warn(name,
                      on ? u"新規対局のランダムスタートを設定しました" : u"新規対局のランダムスタートを解除しました");
          });
    r.AddSeparator(kNewGame);
    r.Add({ID_NEWGAME_REGISTER_POSITION, kNewGame, u"現在の局面を登録(&R)",
           u"現在の局面を新規対局用に登録します\n現在の局面を登録", rules::IdleOrHumanTurn},
          [d] {
              std::u16string name;
              if (!d->BeginCommand(ID_NEWGAME_REGISTER_POSITION, &name)) return;
              GameFileData state;
              // The state is read from the driver and written to the setup path; the game on the
              // board goes on as before.
              d->App().View().Driver().GetGameState(state);
              const std::u16string path = d->App().Document().Path(DATAPATH_SETUP, 8);
              // As the original command: the result of the write is not shown.
              SaveGameFile(path.c_str(), nullptr, state);
              d->Warn(name, u"現在の局面を初期局面として登録しました");
          });
    r.Add({ID_NEWGAME_RANDOM_SETTINGS, kNewGame, u"ランダム環境設定(&C)...",
           u"ランダムスタートの環境設定を行います\nランダム環境設定", rules::IdleOrHumanTurn},
          [d] {
              std::u16string name;
              if (!d->BeginCommand(ID_NEWGAME_RANDOM_SETTINGS, &name)) return;
              StartModeSettings& start = d->App().Document().choices.start;
              // The dialog opens with the current settings, and they are written back together
              // only after OK.
              gameplay::CDlgRandStart dlg(start);
              if (dlg.DoModal() != ui::IDOK) return;
              SetRandomStartSettings(start, dlg.repeat, dlg.sequence, dlg.fixed != 0, dlg.lower, dlg.upper);
          });

    // ---- Network play answered by the computer ----
    r.Add({ID_NETGAME_CONNECT_AS_COMPUTER, kNetGame, u"コンピュータで接続(&X)",
           u"ネットワーク接続をコンピュータ/あなたで切り替えます\nコンピュータで接続", rules::ConnectAsComputer},
          [d] {
              if (!d->BeginCommand(ID_NETGAME_CONNECT_AS_COMPUTER)) return;
              // A reference is needed here: the toggle must change the document's stored choice,
              // not a local copy.
              bool& flag = d->App().Document().choices.connectAsComputer;
              flag = !flag;
          });
    r.Add({ID_NETGAME_COMPUTER_SETTINGS, kNetGame, u"コンピュータ接続設定(&C)...",
           u"コンピュータ接続時に使用するパラメータを設定します\nコンピュータ接続設定", rules::ComputerConnectSettings},
          [d] { EditNetComputerSettings(*d); });
}

} // namespace kestrivandole
