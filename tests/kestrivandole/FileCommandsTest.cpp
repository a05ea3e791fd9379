// The File menu through its command ids on the running program, offscreen: game,
// option and design files written and read back, the discard guard, the imports
// of players and engine data, and the web-page command with a recording starter.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QCursor>
#include <QDropEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/SettingsCommands.h"
#include "game/boardview/Balloons.h"
#include "game/boardview/BoardWnd.h"
#include "game/boardview/InfoPanel.h"
#include "game/book/ReversiBook.h"
#include "game/document/DesignFile.h"
#include "game/document/DocumentFiles.h"
#include "game/document/GameFile.h"
#include "game/document/ui/DlgDataInfo.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "platform/base/CodePage.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/ModalScript.h"
#include "shared/datafile/DataFile.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/ReversiEngine.h"
#include "tests/kestrivandole/AppFixture.h"
#include "tests/support/FailingAllocation.h"

namespace {

using kestrivandole::DocCommands;

using namespace commands;

const std::u16string kLoadAborted = u"問題が発生したため読み込みを中止しました";

// The next file dialog chooses path.
void ChooseFile(const fs::path& path) {
    ui::test::PushModal([path](ui::CWnd& w) {
        auto& dialog = static_cast<ui::CMyFileDialog&>(w);
        dialog.SetChosen({path.u16string()});
        dialog.EndDialog(ui::IDOK);
    });
}

// The next input dialog is answered with text.
void AnswerInput(std::u16string text) {
    ui::test::PushModal([text](ui::CWnd& w) {
        auto& d = static_cast<ui::CDialog&>(w);
        d.SetDlgItemText(ui::CInputDialog::kEditId, text);
        d.ClickButton(ui::IDOK);
    });
}

std::u16string Wide(const char16_t* field, size_t capacity) { return docfile::WideField(field, capacity); }

std::vector<char> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock_);
        ASSERT_TRUE(app_.Start(TestAppSettings()));
        // The games saved and opened here have a computer player to name.
        ASSERT_EQ(AddComputerPlayer(app_), 1);
        app_.View().ChoosePlayers(0, 1);
        ui::SetPasswordProtection(false);
        ASSERT_TRUE(RunUntil(clock_, [&] { return BoardIdle(); }));
        dir_ = home_.Root() / "files";
        fs::create_directories(dir_);
    }
    void TearDown() override {
        kestrivandole::SetProgramStarter({});
        DocCommands::SetAssignModifierForTest(-1);
        CloseAfterScriptedTest(app_);
    }

    gameplay::GameDriver& Driver() { return app_.View().Driver(); }
    // The board has its size and no layer build is running.
    bool BoardIdle() {
        CWndBoard& board = app_.View().Board();
        return board.CellSize() > 0 && !board.Rendering() && !board.StretchMode();
    }
    gameplay::GameDocument& Doc() { return app_.Document(); }
    const std::u16string& Status() { return app_.View().Frame().StatusText(); }
    std::u16string LastMessage() { return Last().text; }
    std::u16string LastCaption() { return Last().caption; }
    ui::test::ShownMessage Last() {
        const auto& shown = ui::test::ShownMessages();
        return shown.empty() ? ui::test::ShownMessage{} : shown.back();
    }
    void Trigger(int id) {
        app_.Frame().UpdateCommandUI();
        app_.Frame().Trigger(id);
        ui::ProcessUntilIdle();
    }
    fs::path Installed(int row, int column) { return fs::path(Doc().Path(row, column)); }

    TempHome home_{"file"};
    ui::FakeClock clock_;
    KestrivandoleApp app_;
    fs::path dir_;
};

TEST_F(FileCommandsTest, MenuHoldsTheFileCommandsWithTheLaterWindowsGrayed) {
    const commands::CommandRegistry& r = app_.Commands().Registry();
    EXPECT_EQ(r.ShortName(ID_FILE_OPEN_GAME), u"対局を開く");
    EXPECT_EQ(r.Prompt(ID_FILE_SAVE_GAME), u"現在の対局データを保存します");
    bool ctrlO = false;
    for (const auto& [id, keys] : r.Accelerators())
        if (id == ID_FILE_OPEN_GAME && keys == u"Ctrl+O") ctrlO = true;
    EXPECT_TRUE(ctrlO);
    app_.Frame().UpdateCommandUI();
    EXPECT_TRUE(app_.Frame().IsCommandEnabled(ID_FILE_OPEN_GAME));
    EXPECT_TRUE(app_.Frame().IsCommandEnabled(ID_FILE_LOAD_DESIGN));
    EXPECT_TRUE(app_.Frame().IsCommandEnabled(ID_FILE_CHECK_WEB_PAGE));
    EXPECT_TRUE(app_.Frame().IsCommandEnabled(ID_FILE_NETWORK_CONNECT)); // the connection dialog opens at any time
    EXPECT_TRUE(app_.Frame().IsCommandEnabled(ID_FILE_BOARD_IMAGE_DELIVERY));
    int exits = 0;
    for (int id : r.Ids())
        if (r.Find(id)->menuText == u"プログラムの終了(&X)") ++exits;
    EXPECT_EQ(exits, 1);

    // The exit command closes the main window through its close handling.
    ui::test::PushModalResult(ui::IDNO);
    Trigger(ID_FILE_EXIT);
    EXPECT_TRUE(app_.Closed());
}

TEST_F(FileCommandsTest, GameSavedWithAndWithoutPasswordOpensBackWithMovesAndPlayers) {
    ASSERT_GE(Doc().selectable.size(), 3u);
    gameplay::GameDriver& driver = Driver();
    // Four moves set straight into the driver: no engine search is left running
    // when the program closes at the end.
    GameFileData game;
    game.blackHandle = Doc().selectable[1]->handle;
    game.whiteHandle = Doc().selectable[0]->handle;
    CReversiEngine scratch;
    scratch.SetStartPosition();
    scratch.GetInitialPosition(&game.start, &game.startSide);
    for (int i = 0; i <= 4; ++i) {
        MoveAnalysis a{};
        scratch.GetCells(a.cells);
        a.side = static_cast<uint8_t>(scratch.GetSideToMove());
        a.played = kNoPlayedCandidate;
        if (i < 4) {
            int square = 0;
            while (!scratch.board.IsLegalMove(square, a.side)) ++square;
            a.candidateCount = 1;
            a.squares[0] = static_cast<uint8_t>(square);
            a.played = 0;
            scratch.PlayMove(square, a.side);
        }
        game.records.push_back(a);
    }
    game.shownMove = 4;
    ASSERT_TRUE(driver.SetGameState(game, true));
    ASSERT_EQ(driver.MovesPlayed(), 4);
    BoardCells saved;
    driver.Game().GetCells(saved);

    // Protection on: an empty first entry saves without a password.
    ui::SetPasswordProtection(true);
    const fs::path open = dir_ / "open.zkg";
    AnswerInput(u"");
    ChooseFile(open);
    Trigger(ID_FILE_SAVE_GAME);
    EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
    std::vector<uint8_t> payload;
    EXPECT_EQ(docfile::ReadDataFilePayload(open.u16string(), nullptr, docfile::kMaxDocumentPayload, payload),
              docfile::ReadStatus::Ok);

    // A password entered twice protects the file.
    const fs::path locked = dir_ / "locked.zkg";
    AnswerInput(u"abc");
    AnswerInput(u"abc");
    ChooseFile(locked);
    Trigger(ID_FILE_SAVE_GAME);
    EXPECT_EQ(docfile::ReadDataFilePayload(locked.u16string(), nullptr, docfile::kMaxDocumentPayload, payload),
              docfile::ReadStatus::Protected);
    // Cancelling the password ends the command before the file dialog.
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDCANCEL); });
    Trigger(ID_FILE_SAVE_GAME);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
    ui::SetPasswordProtection(false);

    // A stopped game is replaced without a question.
    driver.NewGame();
    driver.SelectPlayers(0, 0);
    ChooseFile(open);
    Trigger(ID_FILE_OPEN_GAME);
    EXPECT_EQ(Status(), u"対局を開く完了");
    EXPECT_EQ(driver.MovesPlayed(), 4);
    BoardCells opened;
    driver.Game().GetCells(opened);
    EXPECT_EQ(opened, saved);
    EXPECT_EQ(driver.SelectedIndex(COLOR_BLACK), 1);
    EXPECT_EQ(driver.SelectedIndex(COLOR_WHITE), 0);

    // The protected file asks for its password.
    driver.NewGame();
    ChooseFile(locked);
    AnswerInput(u"abc");
    Trigger(ID_FILE_OPEN_GAME);
    EXPECT_EQ(driver.MovesPlayed(), 4);

    // A file that is not a game is refused with the warning; the game stays.
    const fs::path junk = dir_ / "junk.zkg";
    std::ofstream(junk, std::ios::binary) << "not a game";
    ChooseFile(junk);
    Trigger(ID_FILE_OPEN_GAME);
    EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
    EXPECT_EQ(LastMessage(), kLoadAborted);
    EXPECT_EQ(LastCaption(), u"対局を開く");
    EXPECT_EQ(driver.MovesPlayed(), 4);
}

TEST_F(FileCommandsTest, OptionsRoundTripBehindTheDiscardQuestionAndDamagedFilesChangeNothing) {
    OptionRecord& o = Doc().options;
    const int32_t original = o.thinkCountFirst;
    const fs::path file = dir_ / "mine.zko";
    ChooseFile(file);
    Trigger(ID_FILE_SAVE_OPTIONS);
    ASSERT_TRUE(fs::exists(file));
    std::vector<uint8_t> payload;
    EXPECT_EQ(docfile::ReadDataFilePayload(file.u16string(), nullptr, kMaxOptionFilePayload, payload),
              docfile::ReadStatus::Ok)
        << "protection off: written without a password";

    o.thinkCountFirst = original + 7;
    // No: nothing changes and no file dialog opens.
    ui::test::PushModalResult(ui::IDNO);
    Trigger(ID_FILE_LOAD_OPTIONS);
    EXPECT_EQ(LastMessage(), u"現在のデータは破棄されます。処理を実行しますか？");
    EXPECT_EQ(LastCaption(), u"オプションの読み込み");
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
    EXPECT_EQ(o.thinkCountFirst, original + 7);

    ui::test::PushModalResult(ui::IDYES);
    ChooseFile(file);
    Trigger(ID_FILE_LOAD_OPTIONS);
    EXPECT_EQ(o.thinkCountFirst, original);
    EXPECT_EQ(Status(), u"オプションの読み込み完了");

    const fs::path damaged = dir_ / "damaged.zko";
    std::vector<char> bytes = FileBytes(file);
    bytes.resize(bytes.size() / 2);
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    o.thinkCountFirst = original + 3;
    ui::test::PushModalResult(ui::IDYES);
    ChooseFile(damaged);
    Trigger(ID_FILE_LOAD_OPTIONS);
    EXPECT_EQ(LastMessage(), kLoadAborted);
    EXPECT_EQ(o.thinkCountFirst, original + 3);
}

// An option file loaded from the menu or dropped on the window is put in force as
// the options sheet's OK does: the extended bar and its keys, the search workers
// and their priority, the book's workers and the switches of saving.
TEST_F(FileCommandsTest, LoadedOptionFilesTakeEffectFromTheMenuAndWhenDropped) {
    struct Case {
        const char* name;
        bool dropped;
    };
    OptionRecord& o = Doc().options;
    const OptionRecord original = o;
    auto hasShortcut = [this](const QKeySequence& keys) {
        for (QAction* a : app_.Frame().Widget()->actions())
            if (a->shortcut() == keys) return true;
        return false;
    };
    for (const Case& c : {Case{"menu", false}, Case{"dropped", true}}) {
        SCOPED_TRACE(c.name);
        OptionRecord file = original;
        file.keyMode = 3;
        file.buttonCount = 6;
        std::fill(std::begin(file.separators), std::end(file.separators), 0);
        file.threadsFollowCpus = 0;
        file.threads = app_.Master().VirtualWorkerCount() == 1 ? 2 : 1;
        file.priorityIndex = 1;
        file.compressedFiles = 0;
        file.passwordSwitch = 1;
        const fs::path path = dir_ / (std::string(c.name) + ".zko");
        ASSERT_EQ(SaveOptionFile(path.u16string(), nullptr, file, Doc().human), 0);
        ASSERT_FALSE(hasShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)));

        // The discard question; a dropped file is looked at under the wait cursor.
        bool waiting = false;
        ui::test::PushModal([&waiting](ui::CWnd& w) {
            // The file is read under the wait cursor; the question shows the arrow.
            waiting = ui::WaitCursorDepth() > 0 && QApplication::overrideCursor() &&
                      QApplication::overrideCursor()->shape() == Qt::ArrowCursor;
            static_cast<ui::CDialog&>(w).EndDialog(ui::IDYES);
        });
        if (c.dropped) {
            app_.View().OnFileDropped(path.u16string());
            ui::ProcessUntilIdle();
            EXPECT_TRUE(waiting);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        } else {
            ChooseFile(path);
            Trigger(ID_FILE_LOAD_OPTIONS);
        }
        EXPECT_EQ(Status(), u"オプションの読み込み完了");
        EXPECT_EQ(o.buttonCount, 6);
        QToolBar* ext = app_.Frame().ToolBarOf(kestrivandole::BAR_EXT);
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ext->actions().size(), 6) << "the extended bar is rebuilt";
        EXPECT_TRUE(hasShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F))) << "its sixth key";
        EXPECT_TRUE(app_.Master().RunsVirtualWorkers(file.threads, file.hyperThreading));
        EXPECT_EQ(app_.Master().GetWorkerPriority(), 1);
        EXPECT_EQ(g_BookOptions.workerCount, file.threads);
        EXPECT_EQ(g_BookOptions.workerPriority, 1);
        EXPECT_EQ(DefaultDataFileForm(), DataFileForm::Plain);
        EXPECT_TRUE(ui::PasswordProtection());

        // The options as they were, in force again.
        o = original;
        kestrivandole::ApplyOptions(app_.Commands());
        EXPECT_EQ(ext->actions().size(), static_cast<qsizetype>(BuildExtBarButtons(original).size()));
        EXPECT_EQ(DefaultDataFileForm(), original.compressedFiles ? DataFileForm::Compressed : DataFileForm::Plain);
        EXPECT_EQ(ui::PasswordProtection(), original.passwordSwitch != 0);
    }
}

// The options rename the user and give a new picture: once they are applied,
// both player boxes show the new name and picture and keep their choices.
TEST_F(FileCommandsTest, BothPlayerBoxesShowTheUsersNewNameAndPictureOnceTheOptionsAreApplied) {
    CWndInfo& info = app_.View().Info();
    const int last = static_cast<int>(Doc().selectable.size()) - 2; // the last computer player
    ASSERT_GE(last, 1);
    Driver().SelectPlayers(0, last);
    info.SelectPlayer(COLOR_BLACK, 0);
    info.SelectPlayer(COLOR_WHITE, last);
    auto combo = [&](int side) { return qobject_cast<QComboBox*>(info.Box(side).Combo()->Widget()); };
    auto iconPixel = [&](int side) {
        const QComboBox* c = combo(side);
        return c->itemIcon(0).pixmap(c->iconSize()).toImage().pixel(c->iconSize().width() / 2,
                                                                      c->iconSize().height() / 2);
    };
    ASSERT_NE(combo(COLOR_BLACK), nullptr);
    ASSERT_NE(combo(COLOR_WHITE), nullptr);

    CPlayer& user = Doc().human;
    user.handle = u"新しい名前";
    PlayerPicture& face = user.pictures[0];
    face.width = face.height = 8;
    face.pixels.assign(64, 0x0000FFu); // blue
    kestrivandole::ApplyOptions(app_.Commands());
    ASSERT_TRUE(RunUntil(clock_, [&] {
        return combo(COLOR_BLACK)->itemText(0) == QStringLiteral("新しい名前") &&
               combo(COLOR_WHITE)->itemText(0) == QStringLiteral("新しい名前");
    }));
    for (const int side : {COLOR_BLACK, COLOR_WHITE}) {
        EXPECT_EQ(QColor(iconPixel(side)), QColor(Qt::blue)) << side;
        EXPECT_EQ(combo(side)->count(), last + 1) << side;
    }
    EXPECT_EQ(info.GetSelectedPlayer(COLOR_BLACK), 0);
    EXPECT_EQ(info.GetSelectedPlayer(COLOR_WHITE), last);
    EXPECT_EQ(Driver().GetSelectedPlayer(COLOR_BLACK), &user);
}

TEST_F(FileCommandsTest, DesignSavedWithItsInformationAndLoadedInTheBackground) {
    ThemeRecord& design = Doc().design;
    const fs::path standard = Installed(DATAPATH_SETUP, 0);
    const std::vector<char> standardBefore = FileBytes(standard);
    ASSERT_EQ(design.editable, 1);

    // Unchanged information: the standard design is not written again, and a
    // cancelled file dialog writes nothing.
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK); });
    Trigger(ID_FILE_SAVE_DESIGN);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 1) << "the file dialog was shown and cancelled";
    EXPECT_EQ(FileBytes(standard), standardBefore);

    const fs::path file = dir_ / "mine.zkt";
    const std::u16string longName(40, u'D'); // the record keeps 31 characters
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = static_cast<CDlgDataInfo&>(w);
        EXPECT_TRUE(d.GetDlgItem(CDlgDataInfo::IDC_PROHIBIT)->IsWindowEnabled());
        d.SetDlgItemText(CDlgDataInfo::IDC_NAME, longName);
        d.SetDlgItemText(CDlgDataInfo::IDC_AUTHOR, u"作者");
        d.CheckDlgButton(CDlgDataInfo::IDC_PROHIBIT, 1);
        d.ClickButton(ui::IDOK);
    });
    ChooseFile(file);
    Trigger(ID_FILE_SAVE_DESIGN);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(Wide(design.name, 32), longName.substr(0, 31));
    EXPECT_EQ(design.editable, 1) << "the live design stays editable";
    EXPECT_NE(FileBytes(standard), standardBefore);
    std::vector<uint8_t> payload;
    ASSERT_EQ(docfile::ReadDataFilePayload(file.u16string(), nullptr, kMaxThemeFilePayload, payload),
              docfile::ReadStatus::Ok);
    ThemeRecord written;
    std::vector<ThemeEntry> entries;
    ASSERT_TRUE(ParseThemePayload(payload, written, entries));
    EXPECT_EQ(written.editable, 0) << "the ticked box writes a protected design";
    EXPECT_EQ(Wide(written.author, 64), u"作者");

    docfile::CopyWide(design.name, 32, u"別の名前");
    ui::test::PushModalResult(ui::IDYES);
    ChooseFile(file);
    app_.Frame().UpdateCommandUI();
    app_.Frame().Trigger(ID_FILE_LOAD_DESIGN);
    // The command returns before the design is read.
    EXPECT_EQ(Wide(design.name, 32), u"別の名前");
    ui::ProcessUntilIdle();
    ASSERT_TRUE(RunUntil(clock_, [&] { return Status() == u"デザインの読み込み完了" && BoardIdle(); }));
    EXPECT_EQ(Wide(design.name, 32), longName.substr(0, 31));
    EXPECT_EQ(design.editable, 0);
    EXPECT_FALSE(app_.View().Frame().Busy());

    // A protected design keeps its box ticked and disabled.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<CDlgDataInfo&>(w);
        EXPECT_FALSE(d.GetDlgItem(CDlgDataInfo::IDC_PROHIBIT)->IsWindowEnabled());
        EXPECT_EQ(d.editProhibited, 1);
        d.ClickButton(ui::IDCANCEL);
    });
    Trigger(ID_FILE_SAVE_DESIGN);

    // A design saved with a password asks for it when loaded, on this thread.
    ui::SetPasswordProtection(true);
    const fs::path locked = dir_ / "locked.zkt";
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK); });
    AnswerInput(u"pw");
    AnswerInput(u"pw");
    ChooseFile(locked);
    Trigger(ID_FILE_SAVE_DESIGN);
    ui::SetPasswordProtection(false);
    std::vector<uint8_t> lockedPayload;
    ASSERT_EQ(docfile::ReadDataFilePayload(locked.u16string(), nullptr, kMaxThemeFilePayload, lockedPayload),
              docfile::ReadStatus::Protected);
    docfile::CopyWide(design.name, 32, u"別の名前");
    ui::test::PushModalResult(ui::IDYES);
    ChooseFile(locked);
    // The load is a job of the view's while it runs: the stop command is offered.
    bool stopOffered = false;
    int job = 0;
    ui::test::PushModal([&](ui::CWnd& w) {
        app_.Frame().UpdateCommandUI();
        stopOffered = app_.Frame().IsCommandEnabled(ID_GAME_STOP_JOB);
        job = app_.View().Jobs().Job();
        auto& d = static_cast<ui::CDialog&>(w);
        d.SetDlgItemText(ui::CInputDialog::kEditId, u"pw");
        d.ClickButton(ui::IDOK);
    });
    app_.View().Frame().SetStatusText(u"");
    Trigger(ID_FILE_LOAD_DESIGN);
    ASSERT_TRUE(RunUntil(clock_, [&] { return Status() == u"デザインの読み込み完了" && BoardIdle(); }));
    EXPECT_EQ(Wide(design.name, 32), longName.substr(0, 31));
    EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
    EXPECT_TRUE(stopOffered);
    EXPECT_EQ(job, gameplay::VIEWJOB_DESIGN_LOAD);
    app_.Frame().UpdateCommandUI();
    EXPECT_FALSE(app_.Frame().IsCommandEnabled(ID_GAME_STOP_JOB)) << "the job ended with the load";
    EXPECT_EQ(app_.View().Jobs().Job(), 0);

    // A damaged design is reported and the screen keeps the design it has.
    const fs::path damaged = dir_ / "damaged.zkt";
    std::ofstream(damaged, std::ios::binary) << "ZK_Theme____100 but nothing else";
    ui::test::PushModalResult(ui::IDYES);
    ChooseFile(damaged);
    ui::test::ShownMessages().clear();
    Trigger(ID_FILE_LOAD_DESIGN);
    ASSERT_TRUE(RunUntil(clock_, [&] { return !app_.View().Frame().Busy() && BoardIdle(); }));
    EXPECT_EQ(LastMessage(), kLoadAborted);
    EXPECT_EQ(LastCaption(), u"デザインの読み込み");
    EXPECT_EQ(Wide(design.name, 32), longName.substr(0, 31));
    EXPECT_FALSE(app_.View().Frame().Busy());
    EXPECT_EQ(Status(), u"レディ") << "the loading text goes with the failed load";
}

// The distinct colours of a square area of a 10 x 10 cell picture (n pixels a
// cell), its border left out: many for a picture, one for a plain colour.
size_t ColoursInCell(const uint32_t* picture, int n, int column, int row) {
    std::set<uint32_t> colours;
    for (int y = row * n + n / 4; y < (row + 1) * n - n / 4; ++y)
        for (int x = column * n + n / 4; x < (column + 1) * n - n / 4; ++x)
            colours.insert(picture[y * 10 * n + x] & 0xFFFFFF);
    return colours.size();
}

TEST_F(FileCommandsTest, EveryShippedDesignLoadsThroughTheCommandAndShowsItsPictures) {
    struct Case {
        const char* file; // empty: the standard design, read at start
        std::u16string name;
        bool boardPicture; // Night's board is a colour over its background picture
    } const cases[] = {
        {"", u"標準", true},
        {"Wood.zkt", u"木目", true},
        {"Marble.zkt", u"大理石", true},
        {"Night.zkt", u"夜空", false},
    };
    const fs::path folder = fs::path(Doc().Paths().Folders().user) / "DataFile" / "Design";
    CWndBoard& board = app_.View().Board();
    std::set<std::pair<uint32_t, uint32_t>> looks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (*c.file) {
            ui::test::PushModalResult(ui::IDYES); // the current design goes
            ChooseFile(folder / c.file);
            ui::test::ShownMessages().clear();
            Trigger(ID_FILE_LOAD_DESIGN);
            ASSERT_TRUE(RunUntil(clock_, [&] {
                return (Status() == u"デザインの読み込み完了" || LastMessage() == kLoadAborted) && BoardIdle();
            }));
            EXPECT_NE(LastMessage(), kLoadAborted);
            EXPECT_EQ(Status(), u"デザインの読み込み完了");
        }
        EXPECT_EQ(Wide(Doc().design.name, 32), c.name);
        // The frame always has its picture, the board where the design gives one.
        const int n = 20;
        const auto picture = board.RenderImagePixels(10 * n, 1, 1, 1, 1, -1);
        ASSERT_TRUE(picture);
        EXPECT_GT(ColoursInCell(picture.get(), n, 0, 0), 8u) << "frame";
        if (c.boardPicture) {
            EXPECT_GT(ColoursInCell(picture.get(), n, 1, 1), 8u) << "board";
        }
        // Each design looks different from the others.
        const int centre = n / 2;
        looks.insert(
            {picture[centre * 10 * n + centre] & 0xFFFFFF, picture[(n + centre) * 10 * n + n + centre] & 0xFFFFFF});
    }
    EXPECT_EQ(looks.size(), std::size(cases));
}

// Memory running out while a design file is read: the user is told the program
// cannot go on and the program closes, instead of ending at once.
TEST_F(FileCommandsTest, MemoryRunningOutWhileADesignIsReadIsReportedAndClosesTheProgram) {
    const fs::path wood = fs::path(Doc().Paths().Folders().user) / "DataFile" / "Design" / "Wood.zkt";
    ASSERT_TRUE(fs::exists(wood));
    ui::test::PushModalResult(ui::IDYES); // the current design goes
    ChooseFile(wood);
    ui::test::PushModalResult(ui::IDOK); // the notice
    ui::test::PushModalResult(ui::IDNO); // the resume question at the close
    ui::test::ShownMessages().clear();
    testsupport::FailNextAllocationOn("DesignLoad");
    Trigger(ID_FILE_LOAD_DESIGN);
    ASSERT_TRUE(RunUntil(clock_, [&] { return app_.Closed() && !app_.ExitNoticeShown(); }));
    EXPECT_TRUE(testsupport::AllocationFailed());
    const std::u16string notice = u"メモリの割り当てが行えないため動作を継続できません。\n\nプ"
                                  u"ログラムを終了します。\n\n(Okボタンを押しても終了"
                                  u"しない場合には強制終了させて下さい)";
    const auto& shown = ui::test::ShownMessages();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [&](const auto& m) { return m.text == notice; }), 1);
}

// Files dropped on the board: a design is drawn at once, and a player joins the
// view's lists or, replacing the chosen computer, stays the one the game plays.
TEST_F(FileCommandsTest, DroppedDesignsAndPlayersReachTheView) {
    CWndBoard& board = app_.View().Board();
    const int n = 20;
    auto centre = [&] {
        const auto picture = board.RenderImagePixels(10 * n, 1, 1, 1, 1, -1);
        return picture ? picture[(n + n / 2) * 10 * n + n + n / 2] & 0xFFFFFF : 0u;
    };
    const uint32_t before = centre();
    const fs::path night = fs::path(Doc().Paths().Folders().user) / "DataFile" / "Design" / "Night.zkt";
    ui::test::PushModalResult(ui::IDYES); // the current design goes
    app_.View().OnFileDropped(night.u16string());
    ui::ProcessUntilIdle();
    ASSERT_TRUE(RunUntil(clock_, [&] { return Status() == u"デザインの読み込み完了" && BoardIdle(); }));
    EXPECT_EQ(Wide(Doc().design.name, 32), u"夜空");
    EXPECT_NE(centre(), before) << "the board is drawn with the dropped design";

    // The white box's computer, replaced by a file of its name.
    gameplay::GameDriver& driver = Driver();
    CPlayer* white = driver.GetSelectedPlayer(COLOR_WHITE);
    ASSERT_NE(white, nullptr);
    ASSERT_EQ(white->kind, PLAYER_COMPUTER);
    CPlayerComp replacement = *static_cast<CPlayerComp*>(white);
    replacement.level = 4;
    replacement.filePath = (dir_ / "replacement.zkp").u16string();
    ASSERT_EQ(replacement.WriteFile(nullptr), 0);
    ui::test::PushModalResult(ui::IDOK);  // the question before adding
    ui::test::PushModalResult(ui::IDYES); // overwrite the player of that name
    ui::test::PushModalResult(ui::IDOK);  // "…が変更されました"
    app_.View().OnFileDropped(replacement.filePath);
    ui::ProcessUntilIdle();
    EXPECT_EQ(LastMessage(), u"プレイヤー「" + replacement.handle + u"」が変更されました");
    CPlayer* now = driver.GetSelectedPlayer(COLOR_WHITE);
    ASSERT_EQ(now->kind, PLAYER_COMPUTER);
    EXPECT_EQ(static_cast<CPlayerComp*>(now)->level, 4);
    const auto held = [now](const auto& p) { return p.get() == now; };
    EXPECT_TRUE(std::any_of(Doc().computers.begin(), Doc().computers.end(), held))
        << "the driver plays a player the document still holds";

    // A new player is offered in both boxes.
    CPlayerComp guest;
    guest.SetDefaults();
    guest.handle = u"ゲスト";
    guest.filePath = (dir_ / "guest.zkp").u16string();
    ASSERT_EQ(guest.WriteFile(nullptr), 0);
    ui::test::PushModalResult(ui::IDOK); // the question before adding
    ui::test::PushModalResult(ui::IDOK); // "…が追加されました"
    app_.View().OnFileDropped(guest.filePath);
    ui::ProcessUntilIdle();
    EXPECT_EQ(LastMessage(), u"プレイヤー「ゲスト」が追加されました");
    for (int side : {COLOR_BLACK, COLOR_WHITE}) {
        const ui::CComboBox& combo = *app_.View().Info().Box(side).Combo();
        ASSERT_EQ(combo.GetCount(), static_cast<int>(Doc().computers.size()) + 1) << side;
        EXPECT_EQ(combo.GetLBText(combo.GetCount() - 1), u"ゲスト") << side;
    }
    EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
}

// The board takes clicks while the game waits before the user's turn (the
// start's sounds, the computer's flips), but a file dropped then is not opened;
// one dropped in the user's turn is.
TEST_F(FileCommandsTest, AFileIsTakenOnlyInTheUsersTurnOrWhileNoGameRuns) {
    CWndBoard& board = app_.View().Board();
    gameplay::GameDriver& driver = Driver();
    ASSERT_EQ(driver.GetPlayState(), gameplay::PLAY_STOPPED);
    int files = 0;
    // Drops the file of a new computer player on the board as the window system
    // delivers it; true when the program offered to add the player.
    auto dropPlayer = [&](int answers) {
        CPlayerComp guest;
        guest.SetDefaults();
        guest.handle = u"ゲスト" + std::u16string(1, static_cast<char16_t>(u'0' + ++files));
        guest.filePath = (dir_ / ("guest" + std::to_string(files) + ".zkp")).u16string();
        EXPECT_EQ(guest.WriteFile(nullptr), 0);
        ui::test::ShownMessages().clear();
        for (int i = 0; i < answers; ++i) ui::test::PushModalResult(ui::IDOK);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdU16String(guest.filePath))});
        const QPoint centre(board.Widget()->width() / 2, board.Widget()->height() / 2);
        QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(board.Widget(), &enter);
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(board.Widget(), &drop);
        ui::ProcessUntilIdle();
        return LastMessage() == u"プレイヤー「" + guest.handle + u"」が追加されました";
    };
    const size_t players = Doc().computers.size();

    driver.StartGame();
    ASSERT_EQ(driver.GetPlayState(), gameplay::PLAY_RUNNING) << "the start's sounds are waited for";
    EXPECT_FALSE(dropPlayer(0)) << "dropped during the start";
    EXPECT_TRUE(ui::test::ShownMessages().empty());

    ASSERT_TRUE(RunUntil(clock_, [&] { return driver.GetPlayState() == gameplay::PLAY_HUMAN; }));
    ClickSquare(board, LegalMove(driver));
    ASSERT_TRUE(RunUntil(clock_, [&] { return driver.MovesPlayed() == 2; }));
    ASSERT_EQ(driver.GetPlayState(), gameplay::PLAY_RUNNING) << "the computer's move is still being shown";
    EXPECT_FALSE(dropPlayer(0)) << "dropped during the computer's move";
    EXPECT_TRUE(ui::test::ShownMessages().empty());
    EXPECT_EQ(Doc().computers.size(), players);

    ASSERT_TRUE(RunUntil(clock_, [&] { return driver.GetPlayState() == gameplay::PLAY_HUMAN; }));
    EXPECT_TRUE(dropPlayer(2)) << "dropped in the user's turn";
    EXPECT_EQ(Doc().computers.size(), players + 1);
    driver.StopGame();
    EXPECT_TRUE(dropPlayer(2)) << "dropped while no game runs";
    EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// In the waits before the user's turn (the start's sounds, a click kept for the
// turn, the computer's flips) a file dragged over the board is refused as it
// enters and moves, so the pointer does not promise a drop that is not taken;
// in the user's turn and while no game runs it is accepted, also when it was
// held over the board since the wait.
TEST_F(FileCommandsTest, ADraggedFileIsRefusedWhileTheGameWaitsBeforeTheUsersTurn) {
    CWndBoard& board = app_.View().Board();
    gameplay::GameDriver& driver = Driver();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdU16String((dir_ / "dragged.ggf").u16string()))});
    const QPoint centre(board.Widget()->width() / 2, board.Widget()->height() / 2);
    // The board's answer to the pointer as the window system asks it: an entry
    // is always followed by a move.
    auto enter = [&] {
        QDragEnterEvent e(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(board.Widget(), &e);
    };
    int step = 0; // each move a pixel on, as a pointer moves
    auto move = [&] {
        QDragMoveEvent e(centre + QPoint(++step % 5, 0), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(board.Widget(), &e);
        return e.isAccepted() && e.dropAction() == Qt::CopyAction;
    };
    auto leave = [&] {
        QDragLeaveEvent e;
        QCoreApplication::sendEvent(board.Widget(), &e);
    };
    // A whole drag over the board and out again: whether it was taken.
    auto accepts = [&] {
        enter();
        const bool entered = move(), moved = move();
        leave();
        EXPECT_EQ(entered, moved);
        return entered;
    };
    ASSERT_EQ(driver.GetPlayState(), gameplay::PLAY_STOPPED);
    EXPECT_TRUE(accepts()) << "while no game runs";

    driver.StartGame();
    ASSERT_EQ(driver.GetPlayState(), gameplay::PLAY_RUNNING) << "the start's sounds are waited for";
    EXPECT_FALSE(accepts()) << "during the start";
    // A click in the wait is still kept and played as the turn begins.
    ClickSquare(board, LegalMove(driver));
    EXPECT_FALSE(accepts()) << "with a click kept for the turn";
    ASSERT_TRUE(RunUntil(clock_, [&] { return driver.MovesPlayed() == 2; }));
    ASSERT_EQ(driver.GetPlayState(), gameplay::PLAY_RUNNING) << "the computer's move is still being shown";
    EXPECT_FALSE(accepts()) << "during the computer's move";

    // A file held over the board through the end of the wait.
    enter();
    EXPECT_FALSE(move());
    ASSERT_TRUE(RunUntil(clock_, [&] { return driver.GetPlayState() == gameplay::PLAY_HUMAN; }));
    EXPECT_TRUE(move()) << "held over the board into the user's turn";
    leave();
    EXPECT_TRUE(accepts()) << "in the user's turn";
    driver.StopGame();
    EXPECT_TRUE(accepts()) << "after the game stopped";
    EXPECT_TRUE(ui::test::ShownMessages().empty());
}

// A dropped file that starts as a text record is taken as one even when it is
// broken further on: nothing is loaded and nothing is said. Other files that no
// reader takes are refused with the drop's one warning.
TEST_F(FileCommandsTest, DroppedTextRecordsCountAsHandledWhenBroken) {
    struct Row {
        const char* name;
        std::string content;
        std::vector<std::u16string> shown;
    };
    const std::u16string refused = u"ドロップされたファイルは読み込めません";
    const Row rows[] = {
        {"broken after the title", "- ZK Kifu 1.0 -\r\nnot a record\r\n", {}},
        {"title only, no line end", "- ZK Kifu 1.0 -x", {}},
        {"shorter than a magic", "- ZK Kifu 1.0 -", {refused}},
        {"neither record nor data", "not a file of the program", {refused}},
    };
    const int movesBefore = Driver().MovesPlayed();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path file = dir_ / "dropped.txt";
        std::ofstream(file, std::ios::binary) << r.content;
        ui::test::ShownMessages().clear();
        for (size_t i = 0; i < r.shown.size(); ++i) ui::test::PushModalResult(ui::IDOK);
        app_.View().OnFileDropped(file.u16string());
        ui::ProcessUntilIdle();
        std::vector<std::u16string> shown;
        for (const auto& m : ui::test::ShownMessages()) shown.push_back(m.text);
        EXPECT_EQ(shown, r.shown);
        EXPECT_EQ(Driver().MovesPlayed(), movesBefore) << "nothing loaded";
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
    }
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// A protected file, of whatever kind, does not show its kind without its
// password: a drop asks for none and says the file cannot be read.
TEST_F(FileCommandsTest, DroppedProtectedFilesAreNotRead) {
    const fs::path options = dir_ / "locked.zko";
    ASSERT_EQ(SaveOptionFile(options.u16string(), u"secret", Doc().options, Doc().human), 0);
    CPlayerComp player;
    player.SetDefaults();
    player.handle = u"鍵付き";
    player.filePath = (dir_ / "locked.zkp").u16string();
    ASSERT_EQ(player.WriteFile(u"secret"), 0);
    for (const fs::path& file : {options, fs::path(player.filePath)}) {
        SCOPED_TRACE(file.filename().string());
        ui::test::ShownMessages().clear();
        ui::test::PushModalResult(ui::IDOK); // the warning
        app_.View().OnFileDropped(file.u16string());
        ui::ProcessUntilIdle();
        EXPECT_EQ(LastMessage(), u"ドロップされたファイルは読み込めません");
        EXPECT_EQ(ui::test::ShownMessages().size(), 1u) << "no password asked";
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
    }
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

TEST_F(FileCommandsTest, DesignPreviewTakesEachPartAndRunsTheTests) {
    const ui::HWND target = app_.Commands().Design().GetSafeHwnd();
    ThemeRecord design = Doc().design;
    CWndBoard& board = app_.View().Board();
    struct Part {
        const char* name;
        int code;
        const int32_t* fields;
    };
    design.frame[0] ^= 1;
    design.chart[0] ^= 1;
    const Part parts[] = {
        {"frame", kestrivandole::PREVIEW_FRAME, design.frame},
        {"board", kestrivandole::PREVIEW_BOARD, design.board},
        {"pieces", kestrivandole::PREVIEW_PIECES, design.piece},
        {"panel", kestrivandole::PREVIEW_PANEL, design.panel},
        {"chart", kestrivandole::PREVIEW_CHART, design.chart},
        {"balloons", kestrivandole::PREVIEW_BALLOONS, design.mess},
        {"system", kestrivandole::PREVIEW_SYSTEM, design.system},
        {"unknown code", 99, design.system},
        {"frame without a part", kestrivandole::PREVIEW_FRAME, nullptr},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(ui::SendMessage(target, kestrivandole::WM_VIEW_THEMEPREVIEW, static_cast<ui::WPARAM>(p.code),
                                  reinterpret_cast<ui::LPARAM>(p.fields)),
                  0);
        ASSERT_TRUE(RunUntil(clock_, [&] { return BoardIdle(); }));
    }
    EXPECT_EQ(Doc().design.frame[0], design.frame[0] ^ 1) << "the document's design is the page's to change";

    // The talk test shows with the players' comments off and leaves the switch off.
    Doc().options.visualSwitches[10] = 0;
    ui::SendMessage(target, kestrivandole::WM_VIEW_THEMEPREVIEW, kestrivandole::PREVIEW_TALK_TEST, 0);
    EXPECT_EQ(board.TalkText(COLOR_BLACK, false), u"テストメッセージの表示中");
    EXPECT_EQ(Doc().options.visualSwitches[10], 0);
    ui::SendMessage(target, kestrivandole::WM_VIEW_THEMEPREVIEW, kestrivandole::PREVIEW_SYSTEM_MESSAGE_TEST, 0);
    EXPECT_EQ(app_.View().Balloons().LastMessage(), u"テストメッセージの表示中");
}

// The panel's list shows the discs of the design as the board draws them, on the
// list's own background: a red black disc in the pieces part turns the list's
// black discs red, and the list's background colour comes with the panel part.
TEST_F(FileCommandsTest, PanelListShowsTheDesignsDiscs) {
    const ui::HWND target = app_.Commands().Design().GetSafeHwnd();
    // Without the flags the candidates' rows show the disc of the side to move.
    Doc().options.panelFlags = 0;
    app_.View().ApplyRenderOptions();
    QTreeWidget* tree = app_.View().Info().List()->Tree();
    ASSERT_GT(tree->topLevelItemCount(), 0) << "the candidates of the start position";
    const auto centre = [&] {
        const QImage image = tree->topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    };
    const auto corner = [&] {
        const QImage image = tree->topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
        return image.isNull() ? QColor() : image.pixelColor(0, 0);
    };
    ASSERT_EQ(app_.View().Driver().SideToMove(), COLOR_BLACK);
    ThemeRecord design = Doc().design;
    design.piece[PIECE_BLACK_PICTURE] = 0;
    design.piece[PIECE_BLACK_COLOR] = 0x0000FF; // red, as 0x00BBGGRR
    ui::SendMessage(target, kestrivandole::WM_VIEW_THEMEPREVIEW, kestrivandole::PREVIEW_PIECES,
                    reinterpret_cast<ui::LPARAM>(design.piece));
    ASSERT_TRUE(RunUntil(clock_, [&] { return BoardIdle(); }));
    const QColor disc = centre();
    ASSERT_TRUE(disc.isValid());
    EXPECT_GT(disc.red(), 150) << disc.name().toStdString();
    EXPECT_LT(disc.green(), 90) << disc.name().toStdString();
    EXPECT_LT(disc.blue(), 90) << disc.name().toStdString();

    int32_t panel[15];
    std::copy(std::begin(design.panel), std::end(design.panel), panel);
    ThemePanel theme = ThemePanel::FromFields(panel);
    theme.listBackColor = 0x00FF00; // green
    std::memcpy(panel, &theme, sizeof panel);
    ui::SendMessage(target, kestrivandole::WM_VIEW_THEMEPREVIEW, kestrivandole::PREVIEW_PANEL,
                    reinterpret_cast<ui::LPARAM>(panel));
    const QColor back = corner();
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.rgb() & 0xFFFFFF, 0x00FF00u) << back.name().toStdString();
}

// The colour of a canvas pixel as a COLORREF.
static uint32_t CanvasColour(CDrawObj& canvas, int x, int y) {
    int32_t w = 0, h = 0;
    canvas.GetCanvasSize(w, h);
    const uint32_t p = canvas.GetCanvasPixels()[static_cast<size_t>(y) * w + x];
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

TEST_F(FileCommandsTest, TalkTestsShowThePopupAndTheBalloonInTheDesignsMessageColours) {
    const ui::HWND target = app_.Commands().Design().GetSafeHwnd();
    kestrivandole::BalloonBoxes& boxes = app_.View().Balloons().Boxes();
    ThemeMess mess{};
    std::copy_n(Doc().design.mess, mess.size(), mess.begin());
    mess[0] = 100;       // popup background intensity
    mess[2] = 0;         // popup texture
    mess[7] = 0x0000FF;  // popup background: red
    mess[3] = 100;       // balloon background intensity
    mess[5] = 0;         // balloon texture
    mess[10] = 0x00FF00; // balloon background: green
    ui::SendMessage(target, kestrivandole::WM_VIEW_THEMEPREVIEW, kestrivandole::PREVIEW_BALLOONS,
                    reinterpret_cast<ui::LPARAM>(mess.data()));

    // The popup: the message window in the middle of the board, one leading space
    // before the text, the box in the popup's background colour.
    ui::SendMessage(target, kestrivandole::WM_VIEW_THEMEPREVIEW, kestrivandole::PREVIEW_TALK_TEST, 0);
    CWndChildMess* popup = boxes.Message();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->IsWindowVisible());
    EXPECT_EQ(popup->Text(), u" テストメッセージの表示中");
    const ui::Rect board = app_.View().Board().GetClientRect();
    const ui::Rect at = popup->Placement();
    const int fh = popup->FontHeight();
    EXPECT_EQ(fh, board.Height() / 20);
    const int bw = at.Width() - 2 * fh / 10, bh = at.Height() - 4 * fh / 10;
    EXPECT_EQ(at.left, (board.Width() - bw) / 2);
    EXPECT_EQ(at.top, (board.Height() - bh) / 2);
    EXPECT_EQ(CanvasColour(popup->Canvas(), bw / 2, bh - 3), 0x0000FFu);
    ASSERT_TRUE(RunUntil(clock_, [&] { return !popup->IsWindowVisible(); })) << "hidden after the display time";
    EXPECT_TRUE(popup->Text().empty());

    // The balloon beside the first player, its body in the balloon's background colour.
    ui::SendMessage(target, kestrivandole::WM_VIEW_THEMEPREVIEW, kestrivandole::PREVIEW_TALK_BALLOON_TEST, 0);
    CWndTalkMess* balloon = boxes.Talk();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->IsWindowVisible());
    const ui::Rect b = balloon->Placement();
    EXPECT_EQ(CanvasColour(balloon->Canvas(), b.Width() / 2, 2), 0x00FF00u);
    ASSERT_TRUE(RunUntil(clock_, [&] { return !balloon->IsWindowVisible(); }));
}

TEST_F(FileCommandsTest, PlayerAndEngineDataImportsReportTheirResult) {
    // A player file written elsewhere joins the list.
    const fs::path playerFile = dir_ / "guest.zkp";
    {
        CPlayerComp p;
        p.SetDefaults();
        p.handle = u"ゲスト";
        p.filePath = playerFile.u16string();
        ASSERT_EQ(p.WriteFile(nullptr), 0);
    }
    const size_t before = Doc().computers.size();
    ChooseFile(playerFile);
    ui::test::PushModalResult(ui::IDOK); // "…が追加されました"
    Trigger(ID_FILE_LOAD_PLAYER);
    ASSERT_EQ(Doc().computers.size(), before + 1);
    EXPECT_EQ(Doc().computers.back()->handle, u"ゲスト");
    EXPECT_EQ(LastMessage(), u"プレイヤー「ゲスト」が追加されました");
    // Both combos offer the human and the computers, and no empty choice after them.
    for (int side : {COLOR_BLACK, COLOR_WHITE}) {
        const ui::CComboBox& combo = *app_.View().Info().Box(side).Combo();
        ASSERT_EQ(combo.GetCount(), static_cast<int>(Doc().computers.size()) + 1) << side;
        for (int i = 0; i < combo.GetCount(); ++i) EXPECT_FALSE(combo.GetLBText(i).empty()) << side << " " << i;
        EXPECT_EQ(combo.GetLBText(combo.GetCount() - 1), u"ゲスト");
    }

    struct Import {
        const char* name;
        int id;
        fs::path installed;
        bool asksSlot;
        std::u16string done;
    };
    const Import imports[] = {
        {"database", ID_FILE_LOAD_DATABASE, Installed(DATAPATH_ENGINE, 4), false, u"データベースの読み込み完了"},
        {"openings", ID_FILE_LOAD_OPENINGS, Installed(DATAPATH_ENGINE, 8), false, u"定石データの読み込み完了"},
        {"book", ID_FILE_LOAD_BOOK, Installed(DATAPATH_ENGINE, 0), true, u"Bookデータの読み込み完了"},
        {"evaluation", ID_FILE_LOAD_EVAL, Installed(DATAPATH_ENGINE, 2), true, u"評価データの読み込み完了"},
    };
    for (const Import& im : imports) {
        SCOPED_TRACE(im.name);
        ASSERT_TRUE(fs::exists(im.installed));
        const fs::path copy = dir_ / (std::string(im.name) + im.installed.extension().string());
        fs::copy_file(im.installed, copy, fs::copy_options::overwrite_existing);
        app_.View().Frame().SetStatusText(u"");
        ui::test::PushModalResult(ui::IDYES);
        ChooseFile(copy);
        if (im.asksSlot) ui::test::PushModalResult(ui::IDOK); // the basic slot
        Trigger(im.id);
        EXPECT_EQ(Status(), im.done);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);

        // A file that is not of the kind: the importer's warning, shown while the
        // file is read under the wait cursor; no success text.
        const fs::path junk = dir_ / (std::string("junk_") + im.name);
        std::ofstream(junk, std::ios::binary) << "junk";
        app_.View().Frame().SetStatusText(u"");
        ui::test::PushModalResult(ui::IDYES);
        ChooseFile(junk);
        if (im.asksSlot) ui::test::PushModalResult(ui::IDOK);
        bool waiting = false;
        ui::test::PushModal([&waiting](ui::CWnd& w) {
            // The file is read under the wait cursor; the question shows the arrow.
            waiting = ui::WaitCursorDepth() > 0 && QApplication::overrideCursor() &&
                      QApplication::overrideCursor()->shape() == Qt::ArrowCursor;
            static_cast<ui::CDialog&>(w).EndDialog(ui::IDOK);
        });
        Trigger(im.id);
        EXPECT_EQ(LastMessage(), kLoadAborted);
        EXPECT_EQ(Status(), u"");
        EXPECT_TRUE(waiting);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_FALSE(Doc().bookModified);
}

TEST_F(FileCommandsTest, BookAndEvaluationDataGoIntoTheChosenSlot) {
    struct Import {
        const char* name;
        int id;
        int basicColumn;
        std::u16string basic, extended;
    };
    const Import imports[] = {
        {"book", ID_FILE_LOAD_BOOK, 0, u"基本Bookデータ", u"拡張Bookデータ"},
        {"evaluation", ID_FILE_LOAD_EVAL, 2, u"基本評価データ", u"拡張評価データ"},
    };
    for (const Import& im : imports) {
        SCOPED_TRACE(im.name);
        const fs::path basic = Installed(DATAPATH_ENGINE, im.basicColumn);
        const fs::path extended = Installed(DATAPATH_ENGINE, im.basicColumn + 1);
        ASSERT_TRUE(fs::exists(basic));
        fs::remove(extended);
        const fs::path copy = dir_ / (std::string("slot_") + im.name + basic.extension().string());
        fs::copy_file(basic, copy, fs::copy_options::overwrite_existing);
        const auto basicTime = fs::last_write_time(basic);

        // The chooser offers both slots under the command's name; the second is taken.
        std::vector<std::u16string> offered;
        std::u16string caption;
        ui::test::PushModalResult(ui::IDYES);
        ChooseFile(copy);
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& d = dynamic_cast<CDlgFileMode&>(w);
            caption = d.GetWindowText();
            auto& combo = d.Item<ui::CComboBox>(CDlgFileMode::IDC_CHOICES);
            for (int i = 0; i < combo.GetCount(); ++i) offered.push_back(combo.GetLBText(i));
            combo.Choose(1);
            d.ClickButton(ui::IDOK);
        });
        Trigger(im.id);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        EXPECT_EQ(offered, (std::vector<std::u16string>{im.basic, im.extended}));
        EXPECT_FALSE(caption.empty());
        EXPECT_TRUE(fs::exists(extended)) << extended;
        EXPECT_EQ(fs::file_size(extended), fs::file_size(copy));
        EXPECT_EQ(fs::last_write_time(basic), basicTime);

        // Cancel in the chooser loads nothing and installs nothing.
        fs::remove(extended);
        app_.View().Frame().SetStatusText(u"");
        ui::test::PushModalResult(ui::IDYES);
        ChooseFile(copy);
        ui::test::PushModalResult(ui::IDCANCEL);
        Trigger(im.id);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        EXPECT_FALSE(fs::exists(extended));
    }
}

// Finished games go into the book on their own only while the book they would go
// into may be edited: the protection of the file loaded, in whichever slot, decides.
TEST_F(FileCommandsTest, AProtectedBookLoadedIntoEitherSlotStopsTheAutomaticBookRegistration) {
    const fs::path installed = Installed(DATAPATH_ENGINE, 0);
    ASSERT_TRUE(fs::exists(installed));
    const fs::path open = dir_ / "open.zkb";
    const fs::path locked = dir_ / "locked.zkb";
    fs::copy_file(installed, open, fs::copy_options::overwrite_existing);
    ASSERT_EQ(GetBookInfo(0).editAllowed, 1);
    ASSERT_EQ(SaveBook(0, locked.u16string().c_str(), nullptr, 0, nullptr), 1);

    struct Load {
        const char* name;
        fs::path file;
        int slot;
        bool autoAfter;
    };
    const Load loads[] = {
        {"protected into the extended book", locked, 1, false},
        {"protected into the basic book", locked, 0, false},
        // The basic book is protected now; the extended one is not.
        {"open into the extended book", open, 1, true},
        {"open into the basic book", open, 0, true},
    };
    for (const Load& load : loads) {
        SCOPED_TRACE(load.name);
        Doc().autoBook = true;
        Doc().bookModified = true;
        app_.View().Frame().SetStatusText(u"");
        ui::test::PushModalResult(ui::IDYES);
        ChooseFile(load.file);
        ui::test::PushModal([slot = load.slot](ui::CWnd& w) {
            auto& d = dynamic_cast<CDlgFileMode&>(w);
            d.Item<ui::CComboBox>(CDlgFileMode::IDC_CHOICES).Choose(slot);
            d.ClickButton(ui::IDOK);
        });
        Trigger(ID_FILE_LOAD_BOOK);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        EXPECT_EQ(Status(), u"Bookデータの読み込み完了");
        EXPECT_EQ(GetBookInfo(load.slot).editAllowed, load.file == locked ? 0 : 1);
        EXPECT_EQ(Doc().autoBook, load.autoAfter);
        EXPECT_FALSE(Doc().bookModified);
    }
}

TEST_F(FileCommandsTest, WebPageStartsTheBrowserWithAnArgumentVectorOrWarns) {
    std::vector<std::vector<std::string>> started;
    bool startWorks = true;
    kestrivandole::SetProgramStarter([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return startWorks;
    });
    OptionRecord& o = Doc().options;

    struct Case {
        const char* name;
        std::u16string browser;
        std::u16string address;
        bool works;
        std::vector<std::string> argv; // empty: nothing started
        std::u16string warning;        // empty: none
    };
    const Case cases[] = {
        {"empty browser",
         u"",
         u"https://example.invalid/",
         true,
         {},
         u"ヘルパーアプリケーションが未登録です。オプションのヘルパータグで登録して下さい。"},
        {"page opened",
         u"xdg-open",
         u"https://example.invalid/a b;c",
         true,
         {"xdg-open", "https://example.invalid/a b;c"},
         u""},
        {"no address", u"/usr/bin/browser", u"", true, {"/usr/bin/browser"}, u""},
        {"start fails",
         u"xdg-open",
         u"https://example.invalid/",
         false,
         {"xdg-open", "https://example.invalid/"},
         u"Webブラウザの起動に失敗しました"},
        {"switch as address", u"xdg-open", u"--new-instance", true, {}, u"Webブラウザの起動に失敗しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started.clear();
        ui::test::ShownMessages().clear();
        docfile::CopyWide(o.browser, 256, c.browser);
        docfile::CopyWide(o.webAddress, 256, c.address);
        startWorks = c.works;
        Trigger(ID_FILE_CHECK_WEB_PAGE);
        if (c.argv.empty()) {
            EXPECT_TRUE(started.empty());
        } else {
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0], c.argv);
        }
        if (c.warning.empty()) {
            EXPECT_TRUE(ui::test::ShownMessages().empty());
        } else {
            ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
            EXPECT_EQ(ui::test::ShownMessages()[0].text, c.warning);
            EXPECT_EQ(ui::test::ShownMessages()[0].caption, u"Webページをチェック");
        }
    }
}

} // namespace
