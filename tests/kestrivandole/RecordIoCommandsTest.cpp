// The board and record input and output commands through their command ids, on
// the real main window offscreen: pasted and typed positions and games (and the
// texts that must be refused), board input with the mouse, record files written
// and read back in the three formats, the board as text and picture on the
// clipboard, the GIF picture and the HTML page.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/RecognitionInput.h"
#include "game/database/ui/DlgKifuBoard.h"
#include "game/document/GgfRecord.h"
#include "game/document/TextRecord.h"
#include "game/document/ui/HtmlPageCommand.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "game/graphics/GifEncoder.h"
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/ScreenCapture.h"
#include "shared/engine/ReversiBoard.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

using gameplay::GameDriver;

enum : int {
    kBoardFromClipboard = 33333,
    kBoardFromTextDialog = 33434,
    kBoardFromBoardDialog = 33433,
    kBoardFromMouse = 32982,
    kBoardFromRecognition = 33054,
    kRecordFromClipboard = 32930,
    kRecordFromTextFile = 32864,
    kRecordFromSgfFile = 32892,
    kRecordFromGgfFile = 33424,
    kRecordFromTextDialog = 33419,
    kRecordFromBoardDialog = 33418,
    kRecordFromRecognition = 33076,
    kBoardToClipboardText = 33270,
    kBoardToClipboardBitmap = 33097,
    kBoardToGifFile = 33497,
    kRecordToClipboard = 32931,
    kRecordToTextFile = 32865,
    kRecordToSgfFile = 32893,
    kRecordToGgfFile = 33422,
    kRecordToHtmlPage = 33502,
};

const std::u16string kUnsupported = u"クリップボードのデータに対応していません";
const std::u16string kNoData = u"クリップボードからデータが読み込めませんでした";
const std::u16string kFaulty = u"入力データには問題があります。修正して下さい。";

BoardCells StandardStart() {
    BoardCells c{};
    c[27] = c[36] = COLOR_WHITE;
    c[28] = c[35] = COLOR_BLACK;
    return c;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// The GIF's transparent colour is the table entry nearest to rgb (0xRRGGBB): the
// picture need not hold the background colour itself.
void ExpectTransparentNearest(const std::string& gif, uint32_t rgb) {
    ASSERT_GT(gif.size(), 13u);
    const uint8_t packed = static_cast<uint8_t>(gif[10]);
    ASSERT_TRUE(packed & 0x80); // a global colour table
    const size_t entries = size_t{1} << ((packed & 7) + 1);
    const size_t ext = 13 + 3 * entries;
    ASSERT_GT(gif.size(), ext + 8);
    ASSERT_EQ(static_cast<uint8_t>(gif[ext]), 0x21);
    ASSERT_EQ(static_cast<uint8_t>(gif[ext + 1]), 0xF9);
    ASSERT_TRUE(static_cast<uint8_t>(gif[ext + 3]) & 1) << "transparent flag";
    auto distance = [&](size_t i) {
        int d = 0;
        for (int k = 0; k < 3; ++k) {
            const int want = static_cast<int>((rgb >> (16 - 8 * k)) & 0xFF);
            const int have = static_cast<uint8_t>(gif[13 + 3 * i + static_cast<size_t>(k)]);
            d += (want - have) * (want - have);
        }
        return d;
    };
    int best = distance(0);
    for (size_t i = 1; i < entries; ++i) best = std::min(best, distance(i));
    EXPECT_EQ(distance(static_cast<uint8_t>(gif[ext + 6])), best) << std::hex << rgb;
}

class RecordIoCommands : public testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock_);
        // No browser is started: the pages' openings are recorded.
        kestrivandole::SetProgramStarter([this](const std::vector<std::string>& argv) {
            started_.push_back(argv);
            return true;
        });
        app_ = std::make_unique<KestrivandoleApp>();
        ASSERT_TRUE(StartedForTest(*app_, clock_));
        ASSERT_TRUE(Settle());
        ui::test::ShownMessages().clear();
        started_.clear(); // the first start's installation of the solver
    }

    void TearDown() override {
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        EXPECT_EQ(ui::test::UnscriptedModalCount(), unscriptedAllowed_);
        CloseAfterScriptedTest(app_);
        kestrivandole::SetProgramStarter({});
    }

    GameDriver& Driver() { return app_->View().Driver(); }

    bool Settle() {
        return RunUntil(clock_, [&] { return !Driver().RecordLoadRunning() && !app_->View().Frame().Busy(); });
    }

    // Runs a command as the menu does and waits for a load it started.
    void Run(int id) {
        app_->Frame().UpdateCommandUI();
        ASSERT_TRUE(app_->Frame().IsCommandEnabled(id)) << id;
        app_->Frame().Trigger(id);
        ASSERT_TRUE(Settle());
    }

    BoardCells Cells() {
        BoardCells c;
        Driver().Game().GetCells(c);
        return c;
    }
    int Side() { return Driver().Game().GetSideToMove(); }
    std::u16string MovesShown() {
        std::u16string out;
        const MoveList& h = Driver().Game().GetHistory();
        for (int i = 0; i < Driver().MovesPlayed(); ++i) {
            out.push_back(static_cast<char16_t>(u'A' + (h[static_cast<size_t>(i)] & 7)));
            out.push_back(static_cast<char16_t>(u'1' + ((h[static_cast<size_t>(i)] & 0x7F) >> 3)));
        }
        return out;
    }

    // The messages shown since the last call.
    std::vector<std::u16string> TakeMessages() {
        std::vector<std::u16string> out;
        for (const ui::test::ShownMessage& m : ui::test::ShownMessages()) out.push_back(m.text);
        ui::test::ShownMessages().clear();
        return out;
    }

    // A new game on the standard start, not started.
    void FreshStart() {
        Driver().NewGame();
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Driver().GetPlayState(), gameplay::PLAY_STOPPED);
    }

    // Loads F5 D6 C3 D3 C4 from the standard start through the clipboard command.
    void LoadFiveMoves() {
        FreshStart();
        ui::SetClipboardText(u"F5D6C3D3C4");
        // Playable from the untouched start and from the shown position: the chooser.
        PushChoice(0);
        Run(kRecordFromClipboard);
        ASSERT_EQ(MovesShown(), u"F5D6C3D3C4");
        EXPECT_TRUE(TakeMessages().empty());
    }

    // A move for the side to move of the shown position that black cannot play
    // from the standard start, as text.
    std::u16string ContinuationMove() {
        const int side = Side();
        for (int sq = 0; sq < 64; ++sq) {
            if (sq == 19 || sq == 26 || sq == 37 || sq == 44) continue;
            if (side != 0 && Driver().Game().board.IsLegalMove(sq, side))
                return {static_cast<char16_t>(u'A' + sq % 8), static_cast<char16_t>(u'1' + sq / 8)};
        }
        ADD_FAILURE() << "no continuation";
        return u"";
    }

    static std::u16string Ggf(const BoardCells& start, int side, std::vector<uint8_t> moves) {
        RecordedGame g;
        g.start = start;
        g.startSide = side;
        for (size_t i = 0; i < moves.size(); ++i) g.moves[i] = moves[i];
        g.moveCount = g.currentMove = static_cast<int>(moves.size());
        GgfHeader h;
        h.blackName = u"a";
        h.whiteName = u"b";
        const std::string text = FormatGgfGame(g, h);
        return std::u16string(text.begin(), text.end());
    }

    static void PushChoice(int index) {
        ui::test::PushModal([index](ui::CWnd& w) {
            auto& d = dynamic_cast<CDlgFileMode&>(w);
            d.Item<ui::CComboBox>(CDlgFileMode::IDC_CHOICES).Choose(index);
            d.ClickButton(ui::IDOK);
        });
    }
    static void PushFile(const fs::path& path) {
        ui::test::PushModal([path](ui::CWnd& w) {
            auto& f = dynamic_cast<ui::CMyFileDialog&>(w);
            f.SetChosen({platform::ProgramPath(path.string())});
            f.EndDialog(ui::IDOK);
        });
    }
    // The typed-text dialog: checks the preset when given, then types text.
    static void PushTyped(std::u16string text, std::u16string preset = {}) {
        ui::test::PushModal([text, preset](ui::CWnd& w) {
            auto& d = dynamic_cast<ui::CInputDialog&>(w);
            if (!preset.empty()) {
                EXPECT_EQ(d.GetDlgItemText(ui::CInputDialog::kEditId), preset);
            }
            d.SetDlgItemText(ui::CInputDialog::kEditId, text);
            d.ClickButton(ui::IDOK);
        });
    }

    TempHome home_{"recordio"};
    ui::FakeClock clock_;
    std::unique_ptr<KestrivandoleApp> app_;
    std::vector<std::vector<std::string>> started_;
    int unscriptedAllowed_ = 0;
};

TEST_F(RecordIoCommands, PastedBoardsAndMoveListsAndTheTextsThatAreRefused) {
    // A board line with white to move, lower-case x for black.
    std::u16string line(64, u'-');
    line[0] = u'x';
    line[1] = u'O';
    line[9] = u'*';
    line[27] = u'O';
    ui::SetClipboardText(u"::\r\n" + line + u" o ***");
    Run(kBoardFromClipboard);
    EXPECT_TRUE(TakeMessages().empty());
    BoardCells expected{};
    expected[0] = COLOR_BLACK;
    expected[1] = COLOR_WHITE;
    expected[9] = COLOR_BLACK;
    expected[27] = COLOR_WHITE;
    EXPECT_EQ(Cells(), expected);
    EXPECT_EQ(Driver().MovesPlayed(), 0);

    // The standard start text of 255 bytes is taken; one byte more is refused.
    const std::u16string start =
        std::u16string(27, u'-') + u"O*" + std::u16string(6, u'-') + u"*O" + std::u16string(27, u'-') + u" *";
    ui::SetClipboardText(start + std::u16string(255 - start.size(), u' '));
    Run(kBoardFromClipboard);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(Cells(), StandardStart());
    EXPECT_EQ(Side(), COLOR_BLACK);

    LoadFiveMoves();
    const BoardCells before = Cells();
    // What the clipboard holds: a text (an empty one too), or no text at all:
    // nothing, or only a picture.
    enum class Held { Text, Nothing, Picture };
    struct Hostile {
        const char* name;
        int command;
        std::u16string text;
        std::u16string message;
        Held held = Held::Text;
    };
    std::u16string diagram = FormatRecordDiagram(StandardStart(), nullptr);
    const std::u16string shortDiagram = diagram.substr(0, diagram.rfind(u'|', diagram.size() - 1) - 3);
    const Hostile table[] = {
        {"board: nothing", kBoardFromClipboard, u"", kNoData, Held::Nothing},
        {"board: a picture only", kBoardFromClipboard, u"", kNoData, Held::Picture},
        {"board: an empty text", kBoardFromClipboard, u"", kUnsupported},
        {"board: garbage", kBoardFromClipboard, u"hello, world", kUnsupported},
        {"board: 256 bytes", kBoardFromClipboard, start + std::u16string(256 - start.size(), u' '), kUnsupported},
        {"board: 64 symbols only", kBoardFromClipboard, start.substr(0, 64), kUnsupported},
        {"board: wide characters over the limit", kBoardFromClipboard, start + std::u16string(100, u'盤'),
         kUnsupported},
        {"record: nothing", kRecordFromClipboard, u"", kNoData, Held::Nothing},
        {"record: a picture only", kRecordFromClipboard, u"", kNoData, Held::Picture},
        {"record: an empty text", kRecordFromClipboard, u"", kUnsupported},
        {"record: garbage", kRecordFromClipboard, u"just some words", kUnsupported},
        {"record: too long", kRecordFromClipboard, u"F5D6" + std::u16string(1020, u' '), kUnsupported},
        {"record: illegal move in the middle", kRecordFromClipboard, u"F5D6F5C3", kUnsupported},
        {"record: odd move text", kRecordFromClipboard, u"F5D6C", kUnsupported},
        {"record: more than sixty moves", kRecordFromClipboard, std::u16string(122, u'A'), kUnsupported},
        {"record: short diagram", kRecordFromClipboard, shortDiagram, kUnsupported},
        {"record: GGF with an illegal move", kRecordFromClipboard, Ggf(StandardStart(), COLOR_BLACK, {37 | 0x80, 37}),
         kUnsupported},
    };
    for (const Hostile& h : table) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        switch (h.held) {
        case Held::Text: ui::SetClipboardText(h.text); break;
        case Held::Nothing: clipboard->clear(); break;
        case Held::Picture: {
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::darkGreen);
            clipboard->setImage(picture);
            break;
        }
        }
        ui::test::PushModalResult(ui::IDOK); // the warning
        Run(h.command);
        const std::vector<std::u16string> shown = TakeMessages();
        ASSERT_EQ(shown.size(), 1u) << h.name;
        EXPECT_EQ(shown[0], h.message) << h.name;
        EXPECT_EQ(Cells(), before) << h.name;
        EXPECT_EQ(MovesShown(), u"F5D6C3D3C4") << h.name;
    }

    // Cancel in the chooser refuses the paste too.
    FreshStart();
    ui::SetClipboardText(u"F5D6");
    ui::test::PushModalResult(ui::IDCANCEL);
    ui::test::PushModalResult(ui::IDOK);
    Run(kRecordFromClipboard);
    EXPECT_EQ(TakeMessages(), std::vector<std::u16string>{kUnsupported});
    EXPECT_EQ(Driver().MovesPlayed(), 0);

    // A list playable only from the shown position continues the game there.
    LoadFiveMoves();
    const std::u16string next = ContinuationMove();
    ui::SetClipboardText(next);
    Run(kRecordFromClipboard);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(MovesShown(), u"F5D6C3D3C4" + next);

    // A record diagram and a GGF game are taken with their own start.
    BoardCells other = StandardStart();
    other[19] = COLOR_BLACK; // D3 ... a start position of its own
    other[27] = COLOR_BLACK;
    const uint8_t moves[] = {18, 255};
    ui::SetClipboardText(FormatRecordDiagram(other, moves));
    Run(kRecordFromClipboard);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(Driver().MovesPlayed(), 1);
    BoardCells initial;
    uint8_t initialSide = 0;
    Driver().Game().GetInitialPosition(&initial, &initialSide);
    EXPECT_EQ(initial, other);
    EXPECT_EQ(initialSide, COLOR_WHITE);

    ui::SetClipboardText(Ggf(StandardStart(), COLOR_BLACK, {37 | 0x80, 43, 18 | 0x80}));
    Run(kRecordFromClipboard);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(MovesShown(), u"F5D6C3");
}

TEST_F(RecordIoCommands, TypedBoardsAndMoveListsAndTheMouseBoard) {
    // The typed board: the preset is the shown position; a faulty text is shown
    // again as typed after the warning.
    const std::u16string start =
        std::u16string(27, u'-') + u"O*" + std::u16string(6, u'-') + u"*O" + std::u16string(27, u'-') + u" *";
    PushTyped(u"--**", start);
    ui::test::PushModalResult(ui::IDOK);
    std::u16string line(64, u'-');
    line[63] = u'*';
    line[62] = u'O';
    line[54] = u'O';
    PushTyped(line + u" *", u"--**");
    Run(kBoardFromTextDialog);
    EXPECT_EQ(TakeMessages(), std::vector<std::u16string>{kFaulty});
    EXPECT_EQ(Cells()[63], COLOR_BLACK);
    EXPECT_EQ(Cells()[54], COLOR_WHITE);
    EXPECT_EQ(Side(), COLOR_BLACK);

    // Typed moves on the untouched standard start load from the start without asking.
    FreshStart();
    PushTyped(u"F5D6C3", u"");
    Run(kRecordFromTextDialog);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(MovesShown(), u"F5D6C3");

    // Now the preset is the game; a list playable from both asks, and Cancel just ends.
    PushTyped(u"--", u"F5D6C3"); // no moves: playable from both positions
    ui::test::PushModalResult(ui::IDCANCEL);
    Run(kRecordFromTextDialog);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(MovesShown(), u"F5D6C3");

    // Unreadable text and a list that plays from neither position: warning and the dialog again.
    PushTyped(u"F5D", u"F5D6C3");
    ui::test::PushModalResult(ui::IDOK);
    PushTyped(u"A1A2", u"F5D");
    ui::test::PushModalResult(ui::IDOK);
    const std::u16string next = ContinuationMove();
    PushTyped(next, u"A1A2"); // continues from the shown position only
    Run(kRecordFromTextDialog);
    EXPECT_EQ(TakeMessages(), (std::vector<std::u16string>{kFaulty, kFaulty}));
    EXPECT_EQ(MovesShown(), u"F5D6C3" + next);

    // Board input with the mouse: squares are painted, a second click changes the
    // colour, the right button ends the input and asks for the side to move. It
    // starts a fresh record at the shown position: the panel and the chart keep
    // nothing of the game before and take no input until it ends.
    LoadFiveMoves();
    Driver().ShowMove(0); // the start is shown, the five moves stay in the record
    ui::test::PushModalResult(ui::IDOK);
    Run(kBoardFromMouse);
    EXPECT_EQ(Driver().GetPlayState(), gameplay::PLAY_BOARD_INPUT);
    EXPECT_EQ(Driver().Records().size(), 1u);
    EXPECT_EQ(Driver().Game().GetRecordedMoveCount(), 0);
    EXPECT_EQ(app_->View().Chart().Model().last, 0);
    EXPECT_FALSE(app_->View().Info().IsWindowEnabled());
    EXPECT_FALSE(app_->View().Chart().IsWindowEnabled());
    app_->Frame().UpdateCommandUI();
    EXPECT_FALSE(app_->Frame().IsCommandEnabled(kRecordToClipboard));
    CWndBoard& board = app_->View().Board();
    auto press = [&](int square, Qt::MouseButton button, bool release) {
        QWidget* w = board.Widget();
        const int s = board.CellSize();
        const QPoint p((square % 8 + 1) * s + s / 2, (square / 8 + 1) * s + s / 2);
        QMouseEvent e(release ? QEvent::MouseButtonRelease : QEvent::MouseButtonPress, p, w->mapToGlobal(p), button,
                      release ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        ui::ProcessUntilIdle();
    };
    press(0, Qt::LeftButton, false); // empty: becomes black
    press(0, Qt::LeftButton, true);
    press(7, Qt::LeftButton, false); // black goes on
    press(7, Qt::LeftButton, true);
    press(7, Qt::LeftButton, false); // already black: white from now on
    press(7, Qt::LeftButton, true);
    press(27, Qt::LeftButton, false); // white already: empty
    EXPECT_EQ(Cells()[0], COLOR_BLACK);
    EXPECT_EQ(Cells()[7], COLOR_WHITE);
    EXPECT_EQ(Cells()[27], 0);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgInputRadio&>(w);
        d.Item<ui::CButton>(CDlgInputRadio::IDC_SECOND).Click();
        d.ClickButton(ui::IDOK);
    });
    press(40, Qt::RightButton, true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Driver().GetPlayState(), gameplay::PLAY_STOPPED);
    EXPECT_TRUE(app_->View().Info().IsWindowEnabled());
    EXPECT_TRUE(app_->View().Chart().IsWindowEnabled());
    BoardCells initial;
    uint8_t initialSide = 0;
    Driver().Game().GetInitialPosition(&initial, &initialSide);
    EXPECT_EQ(initial[0], COLOR_BLACK);
    EXPECT_EQ(initial[7], COLOR_WHITE);
    EXPECT_EQ(initial[27], 0);
    EXPECT_EQ(initialSide, COLOR_WHITE);
}

TEST_F(RecordIoCommands, TheBoardDialogStartsWithBlackToMoveWhateverThePositionShown) {
    LoadFiveMoves();
    // After five moves white is to move, after four black.
    for (int shown : {5, 4}) {
        Driver().ShowMove(shown);
        ASSERT_TRUE(Settle());
        bool opened = false;
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& d = dynamic_cast<CDlgKifuBoard&>(w);
            opened = true;
            EXPECT_TRUE(d.IsDlgButtonChecked(CDlgKifuBoard::IDC_SIDE_BLACK)) << shown;
            EXPECT_FALSE(d.IsDlgButtonChecked(CDlgKifuBoard::IDC_SIDE_WHITE)) << shown;
            d.ClickButton(ui::IDCANCEL);
        });
        Run(kBoardFromBoardDialog);
        EXPECT_TRUE(opened) << shown;
    }
}

TEST_F(RecordIoCommands, NumberedDiagramsEnterAGameOrAPosition) {
    auto cell = [](const std::u16string& name) {
        return CDlgKifuBoard::CellId((name[0] - u'A') + 8 * (name[1] - u'1'));
    };
    LoadFiveMoves();
    const std::u16string next = ContinuationMove();

    // The game shown is in the grid, numbered; Cancel leaves it alone.
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgKifuBoard&>(w);
        EXPECT_EQ(d.GetWindowText(), u"棋譜入力(棋譜ダイアログ)");
        const std::pair<const char16_t*, const char16_t*> shown[] = {
            {u"F5", u"1"}, {u"D6", u"2"}, {u"C3", u"3"}, {u"D3", u"4"}, {u"C4", u"5"},
            {u"D4", u"O"}, {u"E5", u"O"}, {u"E4", u"*"}, {u"D5", u"*"}, {u"A1", u""}};
        for (const auto& [name, text] : shown) EXPECT_EQ(d.GetDlgItemText(cell(name)), text) << (name[0] + 0);
        d.ClickButton(ui::IDCANCEL);
    });
    Run(kRecordFromBoardDialog);
    EXPECT_EQ(MovesShown(), u"F5D6C3D3C4");

    // Only the moves up to the one shown are numbered.
    Driver().ShowMove(3);
    ASSERT_TRUE(Settle());
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgKifuBoard&>(w);
        EXPECT_EQ(d.GetDlgItemText(cell(u"C3")), u"3");
        EXPECT_EQ(d.GetDlgItemText(cell(u"D3")), u"");
        EXPECT_EQ(d.GetDlgItemText(cell(u"C4")), u"");
        d.ClickButton(ui::IDCANCEL);
    });
    Run(kRecordFromBoardDialog);
    Driver().ShowMove(5);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(MovesShown(), u"F5D6C3D3C4");

    // A sixth number continues the game; a wrong entry is refused in the dialog first.
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgKifuBoard&>(w);
        d.SetDlgItemText(cell(next), u"7");
        ui::test::PushModalResult(ui::IDOK); // the warning
        d.ClickButton(ui::IDOK);
        EXPECT_FALSE(d.HasEnded());
        d.SetDlgItemText(cell(next), u"6");
        d.ClickButton(ui::IDOK);
    });
    Run(kRecordFromBoardDialog);
    EXPECT_EQ(TakeMessages(), std::vector<std::u16string>{u"「6」が入力されていません"});
    EXPECT_EQ(MovesShown(), u"F5D6C3D3C4" + next);

    // The position shown, discs only; the entered position with white to move is
    // the new game's start.
    const BoardCells before = Cells();
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgKifuBoard&>(w);
        for (int s = 0; s < 64; ++s) {
            const std::u16string want = before[static_cast<size_t>(s)] == COLOR_BLACK   ? u"*"
                                        : before[static_cast<size_t>(s)] == COLOR_WHITE ? u"O"
                                                                                        : u"";
            EXPECT_EQ(d.GetDlgItemText(CDlgKifuBoard::CellId(s)), want) << s;
        }
        d.SetDlgItemText(cell(u"A1"), u"*");
        d.CheckRadioButton(CDlgKifuBoard::IDC_SIDE_BLACK, CDlgKifuBoard::IDC_SIDE_WHITE, CDlgKifuBoard::IDC_SIDE_WHITE);
        d.ClickButton(ui::IDOK);
    });
    Run(kBoardFromBoardDialog);
    EXPECT_TRUE(TakeMessages().empty());
    BoardCells expected = before;
    expected[0] = COLOR_BLACK;
    EXPECT_EQ(Cells(), expected);
    EXPECT_EQ(Side(), COLOR_WHITE);
    EXPECT_EQ(Driver().MovesPlayed(), 0);
}

// A desktop of plain gray with one picture of tests/data/desktoplink at (x, y);
// the disc of square erase (when given) painted over with the board's green.
void ShowOnDesktop(const char* file, int x, int y, int erase = -1) {
    QImage image = QImage(QString::fromStdString(std::string(KS_TEST_DATA_DIR) + "/desktoplink/" + file))
                       .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull()) << file;
    if (erase >= 0) {
        const int cell = image.width() / 8;
        for (int py = 3; py < cell - 3; ++py)
            for (int px = 3; px < cell - 3; ++px)
                image.setPixel(erase % 8 * cell + px, erase / 8 * cell + py, qRgb(0, 128, 64));
    }
    ui::SetScreenSourceForTests([image, x, y](const ui::Rect& r, ui::ScreenPicture& out) {
        out.width = r.Width();
        out.height = r.Height();
        out.pixels.assign(size_t(out.width) * size_t(out.height), 0x808080);
        for (int py = 0; py < out.height; ++py)
            for (int px = 0; px < out.width; ++px) {
                const int ix = r.left + px - x, iy = r.top + py - y;
                if (ix >= 0 && iy >= 0 && ix < image.width() && iy < image.height())
                    out.pixels[size_t(py) * size_t(out.width) + size_t(px)] = image.pixel(ix, iy) & 0xFFFFFF;
            }
        return true;
    });
}

TEST_F(RecordIoCommands, BoardsAndRecordsReadFromPicturesOnTheDesktop) {
    kestrivandole::RecognitionInput& input = app_->Commands().Recognition();
    const auto warned = [] { ui::test::PushModalResult(ui::IDOK); };
    // The user drags from corner to corner of the picture, or gives up with Escape;
    // then: the dialogs that follow the reading.
    auto pick = [&](int id, int left, int top, int right, int bottom, const std::function<void()>& then = {},
                    bool escape = false) {
        ui::test::PushModalResult(ui::IDOK); // the steps to follow
        if (then) then();
        Run(id);
        ASSERT_TRUE(RunUntil(clock_, [&] { return input.Picker().IsOpen(); }));
        if (escape) {
            input.Picker().Escape();
        } else {
            input.Picker().Press(left, top);
            input.Picker().Drag(right, bottom, true);
            input.Picker().Release(right, bottom, true);
        }
        ASSERT_TRUE(RunUntil(clock_, [&] { return !input.Picker().IsOpen(); }));
        ASSERT_TRUE(Settle());
    };
    // The messages shown apart from the steps to follow.
    auto warnings = [&] {
        std::vector<std::u16string> out;
        for (const std::u16string& m : TakeMessages())
            if (m.rfind(u"以下のステップに従って領域を指定して下さい。", 0) != 0) out.push_back(m);
        return out;
    };

    // The other program's window: where the pictures are shown, unless the test
    // takes it away. The points asked about are kept.
    bool windowShown = true;
    std::vector<std::pair<int, int>> asked;
    input.windowAt = [&](int x, int y) -> std::optional<uint64_t> {
        asked.emplace_back(x, y);
        EXPECT_TRUE(input.Picker().IsOpen()) << "asked while the still picture is kept";
        return windowShown ? 7u : 0u;
    };

    // A board picture: the position, then the side to move asked. The board is a
    // new game shown at once (black to move), with no record load running behind
    // the question and none of its status afterwards.
    ShowOnDesktop("board-midgame.png", 40, 30);
    app_->View().Frame().SetStatusText(u"");
    bool sideAsked = false;
    pick(kBoardFromRecognition, 40, 30, 440, 430, [&] {
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& d = dynamic_cast<CDlgInputRadio&>(w);
            sideAsked = true;
            EXPECT_EQ(Cells()[0], COLOR_WHITE) << "the board is shown before the question";
            EXPECT_EQ(Side(), COLOR_BLACK);
            EXPECT_FALSE(Driver().RecordLoadRunning());
            EXPECT_FALSE(app_->View().Frame().Busy());
            d.Item<ui::CButton>(CDlgInputRadio::IDC_SECOND).Click();
            d.ClickButton(ui::IDOK);
        });
    });
    EXPECT_TRUE(sideAsked);
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(app_->View().Frame().StatusText(), u"");
    EXPECT_EQ(Cells()[0], COLOR_WHITE);  // A1
    EXPECT_EQ(Cells()[1], COLOR_BLACK);  // B1
    EXPECT_EQ(Cells()[63], 0);           // H8
    EXPECT_EQ(Cells()[36], COLOR_WHITE); // E5
    EXPECT_EQ(Side(), COLOR_WHITE);
    // The corner of the selection, inside the frame drawn around the dragged rectangle.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{41, 31}})) << "the window under the top-left corner";

    // The question cancelled: the board stays as shown, black to move.
    pick(kBoardFromRecognition, 40, 30, 440, 430, [] { ui::test::PushModalResult(ui::IDCANCEL); });
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(Cells()[0], COLOR_WHITE);
    EXPECT_EQ(Side(), COLOR_BLACK);

    // Too small a rectangle (cells under six pixels) is not read.
    pick(kBoardFromRecognition, 40, 30, 79, 69, warned);
    ASSERT_FALSE(ui::test::ShownMessages().empty());
    EXPECT_EQ(ui::test::ShownMessages().back().caption, ui::AppTitle()) << "the application's title, not the command's";
    EXPECT_EQ(warnings(), std::vector<std::u16string>{u"指定盤面の認識はできませんでした"});

    // The same picture with no window under the corner (the bare desktop) is not read.
    FreshStart();
    windowShown = false;
    pick(kBoardFromRecognition, 40, 30, 440, 430, warned);
    EXPECT_EQ(warnings(), std::vector<std::u16string>{u"指定盤面の認識はできませんでした"});
    EXPECT_EQ(Cells(), StandardStart());
    EXPECT_FALSE(input.Picker().IsOpen());
    windowShown = true;
    asked.clear();

    // A numbered record: its moves from the start.
    FreshStart();
    ShowOnDesktop("record-9.png", 100, 50);
    pick(kRecordFromRecognition, 100, 50, 500, 450);
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(MovesShown(), u"D3C3B3B2B1E3F3A1C4");

    // A record whose fifth disc (B1) is missing reads every square but makes no game:
    // the user is asked, and finishes it in the numbered board, which shows what was
    // read. Declined, nothing changes.
    FreshStart();
    ShowOnDesktop("record-9.png", 100, 50, 1);
    const char16_t* kAskComplete =
        u"指定棋譜の認識を完了できませんでした。\n\n認識結果を利用して入力を完了させますか？";
    pick(kRecordFromRecognition, 100, 50, 500, 450, [] { ui::test::PushModalResult(ui::IDNO); });
    ASSERT_FALSE(ui::test::ShownMessages().empty());
    EXPECT_EQ(ui::test::ShownMessages().back().caption, ui::AppTitle());
    EXPECT_EQ(warnings(), std::vector<std::u16string>{kAskComplete});
    EXPECT_EQ(MovesShown(), u"");
    pick(kRecordFromRecognition, 100, 50, 500, 450, [] {
        ui::test::PushModalResult(ui::IDYES);
        ui::test::PushModal([](ui::CWnd& w) {
            auto& d = dynamic_cast<CDlgKifuBoard&>(w);
            EXPECT_EQ(d.GetWindowText(), u"棋譜入力");
            struct Cell {
                int square;
                const char16_t* text;
            } cells[] = {{19, u"1"}, {18, u"2"}, {17, u"3"}, {9, u"4"},  {1, u""},   {20, u"6"},
                         {0, u"8"},  {26, u"9"}, {27, u"O"}, {28, u"*"}, {35, u"*"}, {63, u""}};
            for (const Cell& c : cells)
                EXPECT_EQ(d.GetDlgItemText(CDlgKifuBoard::CellId(c.square)), c.text) << c.square;
            d.SetDlgItemText(CDlgKifuBoard::CellId(1), u"5");
            d.ClickButton(ui::IDOK);
        });
    });
    EXPECT_EQ(warnings(), std::vector<std::u16string>{kAskComplete});
    EXPECT_EQ(MovesShown(), u"D3C3B3B2B1E3F3A1C4");

    // A picture of no record at all, and a picking given up.
    ShowOnDesktop("board-empty.png", 100, 50);
    pick(kRecordFromRecognition, 100, 50, 500, 450, warned);
    EXPECT_EQ(warnings(), std::vector<std::u16string>{u"指定棋譜の認識はできませんでした"});
    pick(kRecordFromRecognition, 0, 0, 0, 0, {}, true);
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(MovesShown(), u"D3C3B3B2B1E3F3A1C4");
    EXPECT_TRUE(asked.empty()) << "a record is read from the picture alone";

    // A maximised window taken out of the way of the picking comes back maximised.
    QWidget* frame = app_->Frame().Widget();
    frame->showMaximized();
    ASSERT_TRUE(RunUntil(clock_, [&] { return frame->isMaximized(); }));
    frame->showMinimized();
    ui::ProcessUntilIdle();
    app_->Frame().ShowUnminimised();
    ui::ProcessUntilIdle();
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_FALSE(frame->isMinimized());
    frame->showNormal();
    ui::ProcessUntilIdle();
    ui::SetScreenSourceForTests({});

    // Where the screen cannot be read, the command says why and does nothing else.
    warned();
    Run(kRecordFromRecognition);
    const std::vector<std::u16string> shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(u"X11"), std::u16string::npos);
    EXPECT_FALSE(input.Picker().IsOpen());
}

TEST_F(RecordIoCommands, RecordFilesWrittenAndReadBack) {
    LoadFiveMoves();
    const fs::path dir = home_.Root() / "records";
    fs::create_directories(dir);
    struct Format {
        const char* name;
        int write;
        int read;
        const char* file;
    };
    const Format formats[] = {
        {"text", kRecordToTextFile, kRecordFromTextFile, "game.txt"},
        {"SGF", kRecordToSgfFile, kRecordFromSgfFile, "game.sgf"},
        {"GGF", kRecordToGgfFile, kRecordFromGgfFile, "game.ggf"},
    };
    for (const Format& f : formats) {
        PushFile(dir / f.file);
        Run(f.write);
        EXPECT_TRUE(TakeMessages().empty()) << f.name;
        ASSERT_TRUE(fs::exists(dir / f.file)) << f.name;
    }
    for (const Format& f : formats) {
        FreshStart();
        PushFile(dir / f.file);
        Run(f.read);
        EXPECT_TRUE(TakeMessages().empty()) << f.name;
        EXPECT_EQ(MovesShown(), u"F5D6C3D3C4") << f.name;
    }

    // Damaged files: the load is abandoned with its warning and the game stays.
    std::ofstream(dir / "bad.txt") << "- ZK Kifu 1.0 -\r\nnot a record\r\n";
    std::ofstream(dir / "bad.sgf") << "(;GM[2]FF[3]SZ[8];B[f5])";
    std::ofstream(dir / "two.ggf") << "(;GM[Othello]PC[x]PB[a]PW[b]TY[8]BO[8 "
                                      "---------------------------O*------*O--------------------------- *]B[F5];)\n"
                                      "(;GM[Othello]PC[x]PB[a]PW[b]TY[8]BO[8 "
                                      "---------------------------O*------*O--------------------------- *]B[F5];)\n";
    struct Bad {
        int command;
        const char* file;
        std::u16string message;
    };
    const Bad bad[] = {
        {kRecordFromTextFile, "bad.txt", u"問題が発生したため読み込みを中止しました"},
        {kRecordFromSgfFile, "bad.sgf", u"問題が発生したため読み込みを中止しました"},
        {kRecordFromGgfFile, "missing.ggf", u"問題が発生したため読み込みを中止しました"},
        {kRecordFromGgfFile, "two.ggf",
         u"指定ファイルには複数の対局が記録されています。\r\n\r\nデータベースで読み込んで下さい。"},
    };
    for (const Bad& b : bad) {
        PushFile(dir / b.file);
        ui::test::PushModalResult(ui::IDOK);
        Run(b.command);
        EXPECT_EQ(TakeMessages(), std::vector<std::u16string>{b.message}) << b.file;
        EXPECT_EQ(MovesShown(), u"F5D6C3D3C4") << b.file;
    }

    // An SGF record with an illegal move loads up to it, with the driver's one
    // message, and plays nothing after it on the position it never reached.
    std::ofstream(dir / "illegal.sgf") << "(;GM[2]FF[4]SZ[8]AB[d5][e4]AW[d4][e5]PL[B];B[f5];W[f5];B[c3])";
    PushFile(dir / "illegal.sgf");
    ui::test::PushModalResult(ui::IDOK);
    Run(kRecordFromSgfFile);
    const std::vector<std::u16string> shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], u"System Error (Illegal Game)");
    EXPECT_EQ(MovesShown(), u"F5");
}

TEST_F(RecordIoCommands, BoardAndRecordOnTheClipboard) {
    LoadFiveMoves();
    BoardCells cells = Cells();

    // The board as one line, read back by the board input.
    PushChoice(1);
    Run(kBoardToClipboardText);
    const std::u16string text = ui::GetClipboardText();
    EXPECT_EQ(text.size(), 66u);
    ui::test::PushModalResult(ui::IDOK);
    Run(kRecordFromClipboard); // a board line is no record: refused
    EXPECT_EQ(TakeMessages(), std::vector<std::u16string>{kUnsupported});
    FreshStart();
    Run(kBoardFromClipboard);
    EXPECT_EQ(Cells(), cells);
    EXPECT_EQ(Side(), COLOR_WHITE);

    LoadFiveMoves();
    // The moves, the GGF game and the record diagram, each read back by the record input.
    PushChoice(0);
    Run(kRecordToClipboard);
    EXPECT_EQ(ui::GetClipboardText(), u"F5D6C3D3C4");

    PushChoice(1);
    Run(kRecordToClipboard);
    const std::u16string ggf = ui::GetClipboardText();
    EXPECT_EQ(ggf.rfind(u"(;GM[Othello]", 0), 0u) << std::string(ggf.begin(), ggf.end());
    EXPECT_NE(ggf.find(u"PC[Kestrivandole]"), std::u16string::npos);
    EXPECT_NE(ggf.find(u"RE[0"), std::u16string::npos);
    FreshStart();
    Run(kRecordFromClipboard);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(MovesShown(), u"F5D6C3D3C4");

    PushChoice(2);
    Run(kRecordToClipboard);
    EXPECT_NE(ui::GetClipboardText().find(u"|"), std::u16string::npos);
    FreshStart();
    Run(kRecordFromClipboard);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(MovesShown(), u"F5D6C3D3C4");

    // A finished game (black wipes white out after nine moves): the GGF text
    // carries the final difference and the page its result.
    FreshStart();
    ui::SetClipboardText(u"E6F4E3F6G5D6E7F5C5");
    PushChoice(0);
    Run(kRecordFromClipboard);
    ASSERT_EQ(Driver().MovesPlayed(), 9);
    EXPECT_EQ(Side(), 0);
    PushChoice(1);
    Run(kRecordToClipboard);
    EXPECT_NE(ui::GetClipboardText().find(u"RE[+64]"), std::u16string::npos);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgHtmlBmpOption&>(w);
        d.ClickButton(CDlgHtmlBmpOption::IDC_GAME_INFO);
        ui::test::PushModal([](ui::CWnd& g) {
            auto& info = dynamic_cast<CDlgHtmlGameInfo&>(g);
            EXPECT_EQ(info.GetDlgItemText(CDlgHtmlGameInfo::IDC_RESULT), u"先手64石勝ち");
            info.ClickButton(ui::IDCANCEL);
        });
        d.ClickButton(CDlgHtmlBmpOption::IDC_EDIT_INFO);
        d.ClickButton(ui::IDCANCEL);
    });
    Run(kRecordToHtmlPage);

    // A game shown at its start gives an empty move text.
    FreshStart();
    PushChoice(0);
    Run(kRecordToClipboard);
    EXPECT_EQ(ui::GetClipboardText(), u"");

    // The board picture: the largest multiple of ten not above the size asked for.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgBmpSize&>(w);
        d.SetDlgItemText(CDlgBmpSize::IDC_SIZE, u"305");
        d.ClickButton(ui::IDOK);
    });
    Run(kBoardToClipboardBitmap);
    EXPECT_TRUE(TakeMessages().empty());
    const QImage picture = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 300);
    EXPECT_EQ(picture.height(), 300);
    // Cancel copies nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    ui::test::PushModalResult(ui::IDCANCEL);
    Run(kBoardToClipboardBitmap);
    EXPECT_EQ(ui::GetClipboardText(), u"kept");
}

TEST_F(RecordIoCommands, GifPictureAndHtmlPage) {
    LoadFiveMoves();
    const fs::path dir = home_.Root() / "out";
    fs::create_directories(dir);

    // GIF: 305 asked gives 300, the design's background made transparent.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgGifOption&>(w);
        d.SetDlgItemText(CDlgGifOption::IDC_SIZE, u"305");
        d.CheckDlgButton(CDlgGifOption::IDC_TRANSPARENT, 1);
        d.ClickButton(ui::IDOK);
    });
    PushFile(dir / "board.gif");
    Run(kBoardToGifFile);
    std::string gif = ReadBytes((dir / "board.gif").string());
    ASSERT_GT(gif.size(), 13u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(Le16(gif, 6), 300);
    EXPECT_EQ(Le16(gif, 8), 300);
    const uint8_t packed = static_cast<uint8_t>(gif[10]);
    ASSERT_TRUE(packed & 0x80); // a global colour table
    const uint32_t design = static_cast<uint32_t>(app_->Document().design.system[SYSTEM_BACKGROUND_COLOR]) & 0xFFFFFF;
    ExpectTransparentNearest(gif, design);
    EXPECT_EQ(static_cast<uint8_t>(gif.back()), 0x3B);

    // A changed background colour (red as the chooser gives it) is the one made transparent.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgGifOption&>(w);
        EXPECT_EQ(d.GetDlgItemInt(CDlgGifOption::IDC_SIZE), 305); // kept from the last run
        d.CheckDlgButton(CDlgGifOption::IDC_CHANGE_BACKGROUND, 1);
        d.Item<ui::CColorSwatch>(CDlgGifOption::IDC_BACKGROUND).SetColor(0x0000FF);
        d.ClickButton(ui::IDOK);
    });
    PushFile(dir / "red.gif");
    Run(kBoardToGifFile);
    gif = ReadBytes((dir / "red.gif").string());
    ExpectTransparentNearest(gif, 0xFF0000);

    // The largest size gives 2040 pixels a side.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgGifOption&>(w);
        d.SetDlgItemText(CDlgGifOption::IDC_SIZE, u"2048");
        d.Item<ui::CComboBox>(CDlgGifOption::IDC_PALETTE).Choose(GIF_PALETTE_FIXED);
        d.CheckDlgButton(CDlgGifOption::IDC_TRANSPARENT, 0);
        d.ClickButton(ui::IDOK);
    });
    PushFile(dir / "large.gif");
    Run(kBoardToGifFile);
    gif = ReadBytes((dir / "large.gif").string());
    ASSERT_GT(gif.size(), 13u);
    EXPECT_EQ(Le16(gif, 6), 2040);
    EXPECT_EQ(Le16(gif, 8), 2040);
    // Cancel in the options writes nothing.
    ui::test::PushModalResult(ui::IDCANCEL);
    Run(kBoardToGifFile);
    EXPECT_FALSE(fs::exists(dir / "新しい盤面.gif"));
    EXPECT_TRUE(TakeMessages().empty());

    // The HTML page from the shipped template and resources: the names and the
    // result filled in, every text escaped, the positions with their values.
    const std::u16string blackName = app_->View().Driver().GetSelectedPlayer(COLOR_BLACK)->handle;
    ui::test::PushModal([blackName](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgHtmlBmpOption&>(w);
        d.ClickButton(CDlgHtmlBmpOption::IDC_GAME_INFO);
        d.ClickButton(CDlgHtmlBmpOption::IDC_EDIT_INFO);
        d.CheckDlgButton(CDlgHtmlBmpOption::IDC_EVAL_INFO, 1);
        d.ClickButton(ui::IDOK);
    });
    // The game information, opened from the page's dialog.
    ui::test::PushModal([blackName](ui::CWnd& g) {
        auto& info = dynamic_cast<CDlgHtmlGameInfo&>(g);
        EXPECT_EQ(info.GetDlgItemText(CDlgHtmlGameInfo::IDC_BLACK), blackName);
        EXPECT_EQ(info.GetDlgItemText(CDlgHtmlGameInfo::IDC_RESULT), u"未投了 (全5手)");
        info.SetDlgItemText(CDlgHtmlGameInfo::IDC_BLACK, u"<b>Tom & \"Jerry\"</b>");
        info.ClickButton(ui::IDOK);
    });
    PushFile(dir / "game.html");
    Run(kRecordToHtmlPage);
    EXPECT_TRUE(TakeMessages().empty());
    const std::string page = ReadBytes((dir / "game.html").string());
    EXPECT_NE(page.find("&lt;b&gt;Tom &amp; "), std::string::npos) << page;
    EXPECT_NE(page.find(platform::Utf16ToAnsi(u"未投了 (全5手)")), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
    EXPECT_NE(page.find("makeframe(6)"), std::string::npos) << page;
    EXPECT_NE(page.find("drawboard2(5,"), std::string::npos) << page;
    EXPECT_EQ(page.find("%%"), std::string::npos) << "every placeholder filled: " << page;
    // Opened after it is made, in the browser the options name.
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0], (std::vector<std::string>{"xdg-open", FileUrl((dir / "game.html").string())}));
    EXPECT_NE(page.find("src=\"ZKGameData/zklib.js\""), std::string::npos) << page;
    for (const char* resource : {"black.gif", "white.gif", "blackhint.gif", "whitehint.gif", "blacklast.gif",
                                 "whitelast.gif", "space.gif", "board.gif", "zklib.js", "zkstyle.css"}) {
        const std::string copied = ReadBytes((dir / "ZKGameData" / resource).string());
        EXPECT_GT(copied.size(), 16u) << resource;
        if (std::string(resource).ends_with(".gif")) {
            EXPECT_EQ(copied.substr(0, 6), "GIF89a") << resource;
        }
    }
}

// Each export's dialog is captioned with its command's name and keeps what was
// entered last for as long as the program runs; the page's game information is
// filled in afresh before every showing, except the note.
// The design keeps its colours as 0x00BBGGRR, the chooser gives them so too: either
// background made transparent is the colour the picture shows.
TEST_F(RecordIoCommands, GifTransparentBackgroundIsTheColourDrawn) {
    LoadFiveMoves();
    const fs::path dir = home_.Root() / "out";
    fs::create_directories(dir);
    struct Case {
        const char* name;
        uint32_t design;      // the design's background, 0x00BBGGRR
        bool changed;         // "背景色を変更" with the chooser's colour below
        uint32_t chosen;      // 0x00BBGGRR
        uint32_t transparent; // the palette entry expected, 0xRRGGBB
    };
    const Case cases[] = {
        {"design red", 0x0000C0, false, 0, 0xC00000},
        {"design blue", 0xC00000, false, 0, 0x0000C0},
        {"chosen green", 0x0000C0, true, 0x00C000, 0x00C000},
        {"chosen red", 0xC00000, true, 0x0000FF, 0xFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_->Document().design.system[SYSTEM_BACKGROUND_COLOR] = static_cast<int32_t>(c.design);
        ApplyDocumentDesign(*app_);
        ui::test::PushModal([c](ui::CWnd& w) {
            auto& d = dynamic_cast<CDlgGifOption&>(w);
            d.SetDlgItemText(CDlgGifOption::IDC_SIZE, u"200");
            d.Item<ui::CComboBox>(CDlgGifOption::IDC_PALETTE).Choose(GIF_PALETTE_OPTIMAL);
            d.CheckDlgButton(CDlgGifOption::IDC_TRANSPARENT, 1);
            d.CheckDlgButton(CDlgGifOption::IDC_CHANGE_BACKGROUND, c.changed ? 1 : 0);
            if (c.changed) d.Item<ui::CColorSwatch>(CDlgGifOption::IDC_BACKGROUND).SetColor(c.chosen);
            d.ClickButton(ui::IDOK);
        });
        const fs::path file = dir / (std::string(c.name) + ".gif");
        PushFile(file);
        Run(kBoardToGifFile);
        ExpectTransparentNearest(ReadBytes(file.string()), c.transparent);
    }
}

// Under a frame of no opacity the background is what the frame's corners show:
// the chosen colour as it was chosen, and, when it is made transparent, the
// corners are the transparent pixels.
TEST_F(RecordIoCommands, GifChosenBackgroundShowsThroughAClearFrame) {
    LoadFiveMoves();
    const fs::path dir = home_.Root() / "clear";
    fs::create_directories(dir);
    ThemeRecord& design = app_->Document().design;
    design.frame[FRAME_COLOR_OPACITY] = 0;
    design.frame[FRAME_PICTURE_MODE] = 0;
    design.system[SYSTEM_BACKGROUND_COLOR] = 0x808080;
    ApplyDocumentDesign(*app_);
    struct Case {
        const char* name;
        uint32_t chosen; // 0x00BBGGRR, as the chooser gives it
        QRgb seen;       // the corner's colour
        bool transparent;
    };
    const Case cases[] = {
        {"red", 0x0000FF, qRgb(255, 0, 0), false},
        {"blue", 0xFF0000, qRgb(0, 0, 255), false},
        {"orange", 0x2080F0, qRgb(0xF0, 0x80, 0x20), false},
        {"red transparent", 0x0000FF, qRgb(255, 0, 0), true},
        {"orange transparent", 0x2080F0, qRgb(0xF0, 0x80, 0x20), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::test::PushModal([c](ui::CWnd& w) {
            auto& d = dynamic_cast<CDlgGifOption&>(w);
            d.SetDlgItemText(CDlgGifOption::IDC_SIZE, u"200");
            d.Item<ui::CComboBox>(CDlgGifOption::IDC_PALETTE).Choose(GIF_PALETTE_OPTIMAL);
            d.CheckDlgButton(CDlgGifOption::IDC_TRANSPARENT, c.transparent ? 1 : 0);
            d.CheckDlgButton(CDlgGifOption::IDC_CHANGE_BACKGROUND, 1);
            d.Item<ui::CColorSwatch>(CDlgGifOption::IDC_BACKGROUND).SetColor(c.chosen);
            d.ClickButton(ui::IDOK);
        });
        const fs::path file = dir / (std::string(c.name) + ".gif");
        PushFile(file);
        Run(kBoardToGifFile);
        EXPECT_TRUE(TakeMessages().empty());
        QImage picture;
        ASSERT_TRUE(picture.load(QString::fromStdString(file.string()), "GIF"));
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.width(), 200);
        // The middle of each corner cell of the frame: clear of the bevels and the texts.
        for (const QPoint corner : {QPoint(10, 10), QPoint(189, 10), QPoint(10, 189), QPoint(189, 189)}) {
            const QRgb pixel = picture.pixel(corner);
            if (c.transparent) {
                EXPECT_EQ(qAlpha(pixel), 0) << corner.x() << "," << corner.y() << " " << std::hex << pixel;
            } else {
                EXPECT_EQ(qAlpha(pixel), 255);
                EXPECT_LE(std::abs(qRed(pixel) - qRed(c.seen)), 8) << std::hex << pixel;
                EXPECT_LE(std::abs(qGreen(pixel) - qGreen(c.seen)), 8) << std::hex << pixel;
                EXPECT_LE(std::abs(qBlue(pixel) - qBlue(c.seen)), 8) << std::hex << pixel;
            }
        }
        if (c.transparent) ExpectTransparentNearest(ReadBytes(file.string()), c.seen & 0xFFFFFF);
    }
}

// A GIF that cannot be written says so, as the record files do, and leaves no file.
TEST_F(RecordIoCommands, GifThatCannotBeWrittenSaysSo) {
    LoadFiveMoves();
    const fs::path file = home_.Root() / "no such folder" / "board.gif";
    ui::test::PushModal([](ui::CWnd& w) { dynamic_cast<CDlgGifOption&>(w).ClickButton(ui::IDOK); });
    PushFile(file);
    ui::test::PushModalResult(ui::IDOK); // the warning
    Run(kBoardToGifFile);
    EXPECT_EQ(TakeMessages(), std::vector<std::u16string>{u"ファイルを保存できませんでした"});
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(RecordIoCommands, ExportDialogsAreCaptionedByTheirCommandAndKeepTheirValues) {
    LoadFiveMoves();
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgGifOption&>(w);
        EXPECT_EQ(d.GetWindowText(), u"盤面出力(GIFファイル)");
        d.ClickButton(ui::IDCANCEL);
    });
    Run(kBoardToGifFile);

    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgHtmlBmpOption&>(w);
        EXPECT_EQ(d.GetWindowText(), u"棋譜出力(HTMLページ)");
        d.SetDlgItemText(CDlgHtmlBmpOption::IDC_TITLE, u"研究会");
        d.ClickButton(CDlgHtmlBmpOption::IDC_GAME_INFO);
        ui::test::PushModal([](ui::CWnd& g) {
            auto& info = dynamic_cast<CDlgHtmlGameInfo&>(g);
            EXPECT_EQ(info.GetDlgItemText(CDlgHtmlGameInfo::IDC_RESULT), u"未投了 (全5手)");
            EXPECT_FALSE(info.GetDlgItemText(CDlgHtmlGameInfo::IDC_DATE).empty());
            info.SetDlgItemText(CDlgHtmlGameInfo::IDC_RESULT, u"書き換え");
            info.SetDlgItemText(CDlgHtmlGameInfo::IDC_NOTE, u"第一局");
            info.ClickButton(ui::IDOK);
        });
        d.ClickButton(CDlgHtmlBmpOption::IDC_EDIT_INFO);
        d.ClickButton(ui::IDCANCEL);
    });
    Run(kRecordToHtmlPage);

    // The next export: the title and switch as left, the note kept, the result the
    // game's own again.
    FreshStart();
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgHtmlBmpOption&>(w);
        EXPECT_EQ(d.GetWindowText(), u"棋譜出力(HTMLページ)");
        EXPECT_EQ(d.GetDlgItemText(CDlgHtmlBmpOption::IDC_TITLE), u"研究会");
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgHtmlBmpOption::IDC_GAME_INFO), 1);
        ui::test::PushModal([](ui::CWnd& g) {
            auto& info = dynamic_cast<CDlgHtmlGameInfo&>(g);
            EXPECT_EQ(info.GetDlgItemText(CDlgHtmlGameInfo::IDC_NOTE), u"第一局");
            EXPECT_EQ(info.GetDlgItemText(CDlgHtmlGameInfo::IDC_RESULT), u"未投了 (全0手)");
            info.ClickButton(ui::IDCANCEL);
        });
        d.ClickButton(CDlgHtmlBmpOption::IDC_EDIT_INFO);
        d.ClickButton(ui::IDCANCEL);
    });
    Run(kRecordToHtmlPage);
    EXPECT_TRUE(started_.empty());
}

TEST(MoveListPlayable, FromTheStartAndFromCells) {
    CReversiBoard::InitTables(); // the test may run alone, without the program's start
    const uint8_t good[] = {37, 43};
    const uint8_t twice[] = {37, 37};
    EXPECT_TRUE(kestrivandole::IsMoveListPlayable(nullptr, COLOR_BLACK, good, 2));
    EXPECT_FALSE(kestrivandole::IsMoveListPlayable(nullptr, COLOR_BLACK, twice, 2));
    EXPECT_TRUE(kestrivandole::IsMoveListPlayable(nullptr, COLOR_BLACK, good, 0));
    // From cells with white to move, F5 is not white's.
    BoardCells c = StandardStart();
    EXPECT_FALSE(kestrivandole::IsMoveListPlayable(&c, COLOR_WHITE, good, 1));
    const uint8_t offBoard[] = {64 | 0x80};
    EXPECT_FALSE(kestrivandole::IsMoveListPlayable(nullptr, COLOR_BLACK, offBoard, 1));
}

} // namespace
