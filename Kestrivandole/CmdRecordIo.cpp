// Board and record input and output: positions and games from the clipboard,
// typed texts, the mouse and record files onto the main board, and the position
// or game out to the clipboard (text or picture), a GIF picture, record files and
// the HTML game page. Every way in ends in the driver's LoadRecord (or SetupGame),
// which checks the moves one by one.
#include <QImage>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/RecognitionInput.h"
#include "game/commands/RecordIoText.h"
#include "game/database/ui/DlgKifuBoard.h"
#include "game/document/GgfRecord.h"
#include "game/document/SgfRecord.h"
#include "game/document/TextRecord.h"
#include "game/document/ui/HtmlPageCommand.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "game/graphics/GifEncoder.h"
#include "platform/base/CodePage.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/MessageBox.h"

namespace kestrivandole {

namespace {

// Menu paths: a slash parts the levels. Board input, record input, board output and record output
// each have a path of their own, and the registration at the end files every visible command under
// one of them.
constexpr char16_t kBoardMenu[] = u"ツール(&T)/入出力(&I)/盤面入力(&A)";
constexpr char16_t kRecordMenu[] = u"ツール(&T)/入出力(&I)/棋譜入力(&C)";
constexpr char16_t kBoardOutMenu[] = u"ツール(&T)/入出力(&I)/盤面出力(&B)";
constexpr char16_t kRecordOutMenu[] = u"ツール(&T)/入出力(&I)/棋譜出力(&D)";

// Each filter is a row of label and pattern pairs parted by single bars, and a double bar closes
// the list.
constexpr char16_t kTextFilter[] = u"テキスト棋譜 (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr char16_t kSgfFilter[] = u"SGF棋譜 (*.sgf)|*.sgf|All Files (*.*)|*.*||";
constexpr char16_t kGgfFilter[] = u"GGF棋譜 (*.ggf)|*.ggf|All Files (*.*)|*.*||";
constexpr char16_t kGifFilter[] = u"GIF画像 (*.gif)|*.gif|All Files (*.*)|*.*||";

constexpr char16_t kClipboardNoData[] = u"クリップボードからデータが読み込めませんでした";
constexpr char16_t kClipboardUnsupported[] = u"クリップボードのデータに対応していません";
constexpr char16_t kInputFaulty[] = u"入力データには問題があります。修正して下さい。";
constexpr char16_t kClipboardWriteFailed[] = u"クリップボードへの書き込みに失敗しました";
constexpr char16_t kChooseRecordKind[] = u"棋譜の種類を指定して下さい";
constexpr char16_t kChooseOutputForm[] = u"クリップボードへの出力形式を指定して下さい";
constexpr char16_t kChooseLabel[] = u"指定(&S)";

// One number per file format, handed to the file chooser or to the page export. Text, SGF and GGF
// use the same number for reading and for writing.
enum : int { kDirSgf = 11, kDirGgf = 12, kDirText = 13, kDirGif = 24, kDirHtml = 25 };

// The three record file formats: the command ids that read and write them and
// their file dialogs.
struct RecordFormat {
    int readId;
    int writeId;
    // The three views point at literals and at the filter arrays above, which live as long as the
    // program. A row filled from a temporary string would be left pointing at freed text.
    std::u16string_view extension;
    // Used on writing alone: the reading command passes an empty name to the chooser.
    std::u16string_view initialName;
    std::u16string_view filter;
    int dirKind;
};
// The registration picks rows by index: 0 is text, 1 is SGF, 2 is GGF. A row moved here without
// changing those indices would tie a menu entry to another format's command id.
constexpr RecordFormat kRecordFormats[] = {
    {ID_RECORD_IN_TEXT_FILE, ID_RECORD_OUT_TEXT_FILE, u"txt", u"新しい棋譜.txt", kTextFilter, kDirText},
    {ID_RECORD_IN_SGF_FILE, ID_RECORD_OUT_SGF_FILE, u"sgf", u"新しいSGF棋譜.sgf", kSgfFilter, kDirSgf},
    {ID_RECORD_IN_GGF_FILE, ID_RECORD_OUT_GGF_FILE, u"ggf", u"新しいGGF棋譜.ggf", kGgfFilter, kDirGgf},
};

// What the commands keep between runs, for as long as the document lives: the
// picture, GIF and page options and the page's game information (its note is
// what the user wrote last).
struct RecordIoState {
    BoardPictureOptions picture;
    GifOptions gif;
    HtmlPageOptions html;
    HtmlGameInfo htmlInfo;
};

// What each handler gets. The registered closures share one Context, so the options in state
// outlive a single command; doc is a plain reference, so no handler may run once the DocCommands
// object is gone.
struct Context {
    DocCommands& doc;
    std::shared_ptr<RecordIoState> state;

    KestrivandoleApp& App() const { return doc.App(); }
    gameplay::GameDriver& Driver() const { return doc.App().View().Driver(); }
};

// Squares are numbered row by row from 0, so 27 is row 3, column 3 and 36 is row 4, column 4. The
// other 60 squares must be zero, and black must be to move: the same discs with white to move do
// not count as the standard start.
bool IsStandardStart(const BoardCells& cells, int side) {
    BoardCells start{};
    start[27] = start[36] = COLOR_WHITE;
    start[28] = start[35] = COLOR_BLACK;
    return side == COLOR_BLACK && cells == start;
}

// The game as the record formats write it: the moves up to the one shown.
RecordedGame CurrentGame(const gameplay::GameDriver& driver) {
    // The whole history goes in, and currentMove marks how far the board has got. After stepping
    // back to move 20 of a game of 60, moveCount is 60 and currentMove 20; a caller that wants
    // just the shown part must cut at currentMove itself.
    RecordedGame game;
    uint8_t side = COLOR_BLACK;
    driver.Game().GetInitialPosition(&game.start, &side);
    game.startSide = side;
    game.moves = driver.Game().GetHistory();
    game.moveCount = driver.Game().GetRecordedMoveCount();
    // The clamp keeps the mark within the recorded moves, so code that cuts the list there cannot
    // run past its end.
    game.currentMove = std::clamp(driver.MovesPlayed(), 0, game.moveCount);
    return game;
}

// The moves up to the one shown, 255 after the last.
MoveList ShownMoves(const RecordedGame& game) {
    // Works on a copy, so the caller's game keeps its later moves. With currentMove 20, slots 0 to
    // 19 stay and 20 to 63 become end marks; with 64 nothing is overwritten.
    MoveList moves = game.moves;
    for (int i = game.currentMove; i < 64; ++i) moves[static_cast<size_t>(i)] = kMoveListEnd;
    return moves;
}

// A side with no player selected gives an empty name, which goes into the GGF header or the page
// as it is.
std::u16string PlayerName(const gameplay::GameDriver& driver, int side) {
    const CPlayer* p = driver.GetSelectedPlayer(side);
    return p ? p->handle : std::u16string();
}

// A GGF game of now between the players selected for black and white.
GgfHeader HeaderNow(const gameplay::GameDriver& driver) {
    GgfHeader header;
    header.blackName = PlayerName(driver, COLOR_BLACK);
    header.whiteName = PlayerName(driver, COLOR_WHITE);
    // The time of writing, not of the game: seconds since 1970, cut to 32 unsigned bits.
    header.date = static_cast<uint32_t>(std::time(nullptr));
    return header;
}

// Counts every recorded move, whatever position is shown.
int RecordedCount(const RecordedGame& g) { return std::clamp(g.moveCount, 0, kMaxMoves); }

void LoadGame(gameplay::GameDriver& driver, const RecordedGame& game) {
    // The start goes along explicitly, so a game from a special position is replayed from there.
    // All recorded moves are passed, up to 64, not just those before currentMove.
    driver.LoadRecord(&game.start, game.startSide, game.moves.data(), std::min(game.moveCount, 64));
}

// The moves continue the game from the position shown; the analysis of the
// positions before it is kept, so only the new part is analysed.
void LoadAppended(gameplay::GameDriver& driver, const uint8_t* moves, int count) {
    // A fresh game from the standard start passes the same null start and black side. The last
    // argument alone makes the driver append instead of starting over.
    driver.LoadRecord(nullptr, COLOR_BLACK, moves, count, true);
}

// The shown position and its side to move.
void ShownPosition(const gameplay::GameDriver& driver, BoardCells& cells, int& side) {
    driver.Game().GetCells(cells);
    side = driver.Game().GetSideToMove();
}

// The order matters: LoadMoveList takes choice 1 as the position shown and any other as the
// standard start.
std::vector<std::u16string> StartChoices() { return {u"標準開始局面からの棋譜", u"現局面からの棋譜"}; }

// The clipboard's text when there is one below limit bytes; false after the warning.
// An empty text is a text: no form accepts it, which the caller reports.
bool ReadClipboard(Context& c, const std::u16string& caption, size_t limit, std::u16string& text) {
    if (!ui::ClipboardHasText()) {
        c.doc.Warn(caption, kClipboardNoData);
        return false;
    }
    text = ui::GetClipboardText();
    // A text over the limit is refused before any parsing, with the same message as a text in an
    // unknown form.
    if (!commands::FitsClipboardLimit(text, limit)) {
        c.doc.Warn(caption, kClipboardUnsupported);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- board input

void BoardFromClipboard(Context& c) {
    std::u16string name;
    // The pattern of the handlers here: when BeginCommand refuses, the command ends before it has
    // touched anything; otherwise it gives the name that captions the dialogs and warnings.
    if (!c.doc.BeginCommand(ID_BOARD_IN_CLIPBOARD, &name)) return;
    std::u16string text;
    if (!ReadClipboard(c, name, commands::kBoardClipboardLimit, text)) return;
    BoardCells cells{};
    int side = 0;
    if (!ParseBoardLine(text, cells, side)) {
        c.doc.Warn(name, kClipboardUnsupported);
        return;
    }
    // No moves, just a position: the board read becomes the start of a new game with side to move.
    // A text that does not parse has returned above, so the running game is left as it was.
    c.Driver().LoadRecord(&cells, side, nullptr, 0);
}

void BoardFromTextDialog(Context& c) {
    std::u16string name;
    if (!c.doc.BeginCommand(ID_BOARD_IN_TEXT_DIALOG, &name)) return;
    BoardCells cells;
    int side = 0;
    ShownPosition(c.Driver(), cells, side);
    // Made once before the loop. From then on cells and side take the parser's output, so the
    // preset could not be rebuilt from them after a failed try.
    std::u16string typed = commands::BoardLinePreset(cells, side);
    // Asks again until the text parses or the user cancels. The text typed last is put back each
    // time, so a small slip can be mended without typing the line anew.
    for (;;) {
        ui::CInputDialog dlg;
        dlg.title = name;
        dlg.prompt = u"1ライン形式で盤面と手番を入力して下さい。(使用文字:-*O)";
        dlg.label = u"盤面(&B)";
        dlg.maxChars = commands::kBoardLineMaxChars;
        dlg.value = typed;
        if (dlg.DoModal() != ui::IDOK) return;
        typed = dlg.value;
        // Only the stored form of the text counts: characters it lacks are skipped.
        if (ParseBoardLine(platform::AnsiToUtf16(platform::Utf16ToAnsi(typed)), cells, side)) {
            c.Driver().LoadRecord(&cells, side, nullptr, 0);
            return;
        }
        c.doc.Warn(name, kInputFaulty);
    }
}

void BoardFromBoardDialog(Context& c) {
    std::u16string name;
    if (!c.doc.BeginCommand(ID_BOARD_IN_BOARD_DIALOG, &name)) return;
    CDlgKifuBoard dlg;
    dlg.caption = name;
    // Sets this use of the dialog apart from the record command, which leaves positionMode at its
    // default.
    dlg.positionMode = 1;
    int side = 0;
    // Only the discs of the position shown are entered; the side to move starts at black.
    ShownPosition(c.Driver(), dlg.startBoard, side);
    if (dlg.DoModal() != ui::IDOK) return;
    // The dialog counts sides from 0 (black 0, white 1), the driver takes the colour codes. Adding
    // 1 turns one into the other and relies on black being 1 and white 2.
    c.Driver().LoadRecord(&dlg.startBoard, dlg.sideToMove + 1, dlg.moves.data(), dlg.moveCount);
}

void BoardFromMouse(Context& c) {
    std::u16string name;
    if (!c.doc.BeginCommand(ID_BOARD_IN_MOUSE, &name)) return;
    ui::CMyMessageBox box;
    const int answer = box.Show(name, nullptr, ui::MsgIcon::Information,
                                u"マウスを使って盤面に石を配置して下さい。\r\n\r\n"
                                u"配置が完了したら右クリックして手番を指定して下さい。",
                                ui::MB_OKCANCEL);
    // Nothing is loaded here. OK puts the driver into board input and the command returns at once,
    // while the placing goes on under the driver; Cancel leaves the game as it is.
    if (answer == ui::IDOK) c.Driver().BeginBoardInput();
}

// A board or a game record read from a picture on the desktop.
void FromRecognition(Context& c, int id) {
    std::u16string name;
    if (!c.doc.BeginCommand(id, &name)) return;
    // The id is passed on because board and record recognition share this handler, and it tells
    // them apart.
    c.doc.Recognition().Start(id, name);
}

// ---------------------------------------------------------------- record input

// Loads a move list from the standard start or from the shown position: the one
// it plays from, or the user's choice when it plays from both.
enum class ChoiceResult { Loaded, Cancelled, Unplayable };
// The result has three values because the text dialog needs them: Unplayable makes it warn and ask
// again, while Loaded and Cancelled both end it.
ChoiceResult LoadMoveList(Context& c, const uint8_t* moves, int count, bool currentAllowed,
                          const std::u16string& chooserCaption) {
    gameplay::GameDriver& driver = c.Driver();
    BoardCells cells;
    int side = 0;
    ShownPosition(driver, cells, side);
    // Both starts are tried before anything is loaded, so an unplayable list leaves the game
    // alone. Example: with F5 already played, the list F5D6 cannot go on from the shown position,
    // since F5 is taken; just the standard start fits, and the user is not asked.
    const bool fromStandard = IsMoveListPlayable(nullptr, COLOR_BLACK, moves, count);
    // The short circuit matters: when the caller rules out the shown position, it is not tested
    // and the question cannot come up.
    const bool fromCurrent = currentAllowed && IsMoveListPlayable(&cells, side, moves, count);
    switch (commands::ChooseRecordStart(fromStandard, fromCurrent)) {
    case commands::RecordStart::None: return ChoiceResult::Unplayable;
    case commands::RecordStart::Standard: driver.LoadRecord(nullptr, COLOR_BLACK, moves, count); break;
    case commands::RecordStart::Current: LoadAppended(driver, moves, count); break;
    case commands::RecordStart::Ask: {
        CDlgFileMode dlg(chooserCaption, kChooseRecordKind, kChooseLabel, StartChoices());
        if (dlg.DoModal() != ui::IDOK) return ChoiceResult::Cancelled;
        if (dlg.choice == 1)
            LoadAppended(driver, moves, count);
        else
            driver.LoadRecord(nullptr, COLOR_BLACK, moves, count);
        break;
    }
    }
    return ChoiceResult::Loaded;
}

void RecordFromClipboard(Context& c) {
    std::u16string name;
    if (!c.doc.BeginCommand(ID_RECORD_IN_CLIPBOARD, &name)) return;
    std::u16string text;
    if (!ReadClipboard(c, name, commands::kRecordClipboardLimit, text)) return;
    const commands::RecordText parsed = commands::ParseRecordText(text);
    const RecordedGame& g = parsed.game;
    // No more moves than there are squares are tested or loaded, whatever count the parser
    // reports.
    const int count = std::min(g.moveCount, 64);
    bool loaded = false;
    switch (parsed.kind) {
    case commands::RecordTextKind::Moves:
        loaded = LoadMoveList(c, g.moves.data(), count, true, u"テキスト形式棋譜入力") == ChoiceResult::Loaded;
        break;
    case commands::RecordTextKind::Ggf:
    case commands::RecordTextKind::Diagram:
        // GGF games and diagrams bring their own start position, so there is no start to choose.
        // The moves are tested against that start first, and a record that does not play leaves
        // loaded false and the board unchanged.
        if (IsMoveListPlayable(&g.start, g.startSide, g.moves.data(), count)) {
            LoadGame(c.Driver(), g);
            loaded = true;
        }
        break;
    case commands::RecordTextKind::None: break;
    }
    if (!loaded) c.doc.Warn(name, kClipboardUnsupported);
}

void RecordFromTextDialog(Context& c) {
    std::u16string name;
    if (!c.doc.BeginCommand(ID_RECORD_IN_TEXT_DIALOG, &name)) return;
    gameplay::GameDriver& driver = c.Driver();
    const RecordedGame game = CurrentGame(driver);
    // Offers just the moves shown. With 20 of 60 recorded moves on the board, the text holds 20.
    std::u16string typed = commands::FormatMoveText(game.moves.data(), game.currentMove);
    // The untouched standard start is the start itself: no choice to offer.
    const bool currentAllowed = !(IsStandardStart(game.start, game.startSide) && driver.MovesPlayed() == 0);
    for (;;) {
        ui::CInputDialog dlg;
        dlg.title = name;
        dlg.prompt = u"Text形式で棋譜を入力して下さい。(例:F5D6)";
        dlg.label = u"棋譜(&K)";
        dlg.maxChars = commands::kMoveTextMaxChars;
        dlg.value = typed;
        if (dlg.DoModal() != ui::IDOK) return;
        typed = dlg.value;
        // Holds 64 moves and one slot more; the number of moves comes back as the return value.
        uint8_t moves[64 + 1];
        const int n = commands::ParseMoveText(platform::AnsiToUtf16(platform::Utf16ToAnsi(typed)), moves);
        // A negative count means the text could not be read. Zero is not an error here and goes on
        // to LoadMoveList like any other count.
        if (n >= 0) {
            const ChoiceResult r = LoadMoveList(c, moves, n, currentAllowed, name);
            // An unplayable list falls through to the same warning as an unreadable text, and the
            // dialog opens again with the text kept.
            if (r != ChoiceResult::Unplayable) return;
        }
        c.doc.Warn(name, kInputFaulty);
    }
}

// The game up to the move shown as a numbered diagram; what comes back replays.
void RecordFromBoardDialog(Context& c) {
    std::u16string name;
    if (!c.doc.BeginCommand(ID_RECORD_IN_RECORD_DIALOG, &name)) return;
    const RecordedGame game = CurrentGame(c.Driver());
    CDlgKifuBoard dlg;
    dlg.caption = name;
    // The game's first position, not the one shown: the dialog gets the moves as well and numbers
    // them from there.
    dlg.startBoard = game.start;
    // Turns the colour code into the dialog's 0 for black and 1 for white; the load below adds 1
    // to turn it back.
    dlg.sideToMove = game.startSide == COLOR_WHITE ? 1 : 0;
    // The cut happens here, so after OK the moves beyond the one shown are gone from the game
    // unless they were entered again in the dialog.
    dlg.moves = ShownMoves(game);
    if (dlg.DoModal() != ui::IDOK) return;
    c.Driver().LoadRecord(&dlg.startBoard, dlg.sideToMove + 1, dlg.moves.data(), dlg.moveCount);
}

// One handler for the three formats. Text and SGF are matched by id and anything else is read as
// GGF, so a fourth format needs a branch of its own here and in RecordToFile.
void RecordFromFile(Context& c, const RecordFormat& format) {
    const int id = format.readId;
    std::u16string name;
    if (!c.doc.BeginCommand(id, &name)) return;
    std::u16string path;
    if (!c.doc.ChooseFile({true, format.extension, {}, format.filter, format.dirKind}, name, path)) return;
    RecordedGame game;
    bool ok = false;
    if (id == ID_RECORD_IN_TEXT_FILE) {
        ok = ReadTextRecord(path.c_str(), game);
    } else if (id == ID_RECORD_IN_SGF_FILE) {
        ok = ReadSgfRecord(path.c_str(), game);
    } else {
        const GgfReadResult r = ReadGgfRecord(path.c_str(), game);
        // A file of several games is no failed load. It gets its own message, pointing to the
        // database, and returns before the general warning.
        if (r == kGgfReadNotSingle) {
            c.doc.Warn(u"", u"指定ファイルには複数の対局が記録されています。\r\n\r\nデータベースで読み込んで下さい。");
            return;
        }
        ok = r == kGgfReadLoaded;
    }
    if (!ok) {
        c.doc.ShowLoadAbortedWarning(name);
        return;
    }
    LoadGame(c.Driver(), game);
}

// ---------------------------------------------------------------- board output

void BoardToClipboardText(Context& c) {
    std::u16string name;
    if (!c.doc.BeginCommand(ID_BOARD_OUT_CLIPBOARD_TEXT, &name)) return;
    // The chosen index goes straight to FormatBoardText as the form, so the order of these labels
    // must match the forms that function knows.
    CDlgFileMode dlg(name, kChooseOutputForm, kChooseLabel, {u"通常形式", u"1ライン形式", u"改行付き形式"});
    if (dlg.DoModal() != ui::IDOK) return;
    BoardCells cells;
    int side = 0;
    ShownPosition(c.Driver(), cells, side);
    if (!CopyTextToClipboard(FormatBoardText(dlg.choice, cells, side))) c.doc.Warn(name, kClipboardWriteFailed);
}

void BoardToClipboardBitmap(Context& c) {
    std::u16string name;
    if (!c.doc.BeginCommand(ID_BOARD_OUT_CLIPBOARD_BITMAP, &name)) return;
    // A reference into the kept state, so the options this picture is drawn with are still there
    // the next time.
    BoardPictureOptions& o = c.state->picture;
    CDlgBmpSize dlg(name, o);
    if (dlg.DoModal() != ui::IDOK) return;
    CBitmap picture;
    c.App().View().Board().RenderImage(o.size, o.noPlayers, o.noPosition, o.noSmoothing, o.noMoveMarks, &picture);
    QImage image;
    // A null picture has no pixels to read, and image then stays a null QImage.
    if (!picture.IsNull()) {
        image = QImage(picture.Width(), picture.Height(), QImage::Format_RGB32);
        for (int y = 0; y < picture.Height(); ++y) {
            // The target row is asked from QImage, while the source rows lie one after the other
            // without gaps: at a width of 100, row 3 starts at pixel 300.
            auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
            const uint32_t* from = picture.Data() + static_cast<size_t>(y) * static_cast<size_t>(picture.Width());
            // Format_RGB32 expects 0xFF in the top byte, so it is set whatever the board left
            // there.
            for (int x = 0; x < picture.Width(); ++x) row[x] = 0xFF000000u | from[x];
        }
    }
    if (!CopyBitmapToClipboard(image)) c.doc.Warn(name, kClipboardWriteFailed);
}

void BoardToGifFile(Context& c) {
    std::u16string name;
    if (!c.doc.BeginCommand(ID_BOARD_OUT_GIF_FILE, &name)) return;
    GifOptions& o = c.state->gif;
    CDlgGifOption dlg(name, o);
    if (dlg.DoModal() != ui::IDOK) return;
    std::u16string path;
    if (!c.doc.ChooseFile({false, u"gif", u"新しい盤面.gif", kGifFilter, kDirGif}, name, path)) return;

    CWndBoard& board = c.App().View().Board();
    // The chooser gives 0x00BBGGRR, the order the design keeps its colours in; the
    // board turns it into its own pixel order when it fills the background.
    const int64_t background = o.changeBackground ? static_cast<int64_t>(o.background & 0xFFFFFF) : -1;
    const BoardPictureOptions& p = o.picture;
    // A background of -1 keeps the design's own. No 24-bit colour can be mistaken for it, not even
    // black, which is 0.
    std::unique_ptr<uint32_t[]> pixels =
        board.RenderImagePixels(p.size, p.noPlayers, p.noPosition, p.noSmoothing, p.noMoveMarks, background);
    // Without a picture the command ends here, before any file is written.
    if (!pixels) return;
    // The picture is ten cells on a side: the largest multiple of 10 not above the size.
    const int32_t s = 10 * CWndBoard::ExportCellSize(p.size);
    // From here on s gives the dimensions, not the size asked for: 405 gives cells of 40, a side
    // of 400 and 160000 pixels.
    const size_t count = static_cast<size_t>(s) * static_cast<size_t>(s);
    // The encoder wants blue in the high byte and red in the low one, so 0x00FF8000 becomes
    // 0x000080FF. This must come before the palette is made, or the table and the background key
    // looked up in it later would be in different orders.
    commands::SwapRedBlue(pixels.get(), count);

    CGifEncoder gif;
    gif.loopCount = -1;
    const bool webSafe = o.webSafe;
    // A GIF colour table has 2 to 256 entries, which is 1 to 8 bits.
    const int bits = std::clamp(o.bitsPerPixel, 1, 8);
    // The fine and the optimal table are built from the picture's own pixels; the fixed and the
    // gray one depend on the bits alone, apart from the web-safe switch of the fixed one. An
    // unknown mode gets the optimal table.
    switch (o.paletteMode) {
    case GIF_PALETTE_FINE: gif.MakeFineColorTable(pixels.get(), s, s, bits, webSafe); break;
    case GIF_PALETTE_FIXED: gif.MakeDefaultColorTable(bits, webSafe); break;
    case GIF_PALETTE_GRAY: gif.MakeGrayColorTable(bits); break;
    default: gif.MakeOptimalColorTable(pixels.get(), s, s, bits, webSafe); break;
    }
    const int32_t frame = gif.AddFrame();
    GifFrame& f = gif.Frame(frame);
    f.left = f.top = 0;
    // No transparent colour, unless the option below replaces this with an index.
    f.transparentIndex = -1;
    gif.SetImage(pixels.get(), s, s, o.dither, o.interlace);
    // The one frame sits at 0, 0 and fills the whole screen of the file.
    gif.screenWidth = gif.screenHeight = s;
    if (o.transparentBackground) {
        // The chosen colour, or the design's own background: both are kept in the
        // encoder's colour order already.
        const uint32_t key =
            o.changeBackground
                ? o.background & 0xFFFFFF
                : static_cast<uint32_t>(c.App().Document().design.system[SYSTEM_BACKGROUND_COLOR]) & 0xFFFFFF;
        // The key is looked up in the finished table, so this has to follow the making of the
        // palette.
        gif.Frame(frame).transparentIndex = gif.FindColorIndex(key, gif.GlobalTable());
    }
    // Save reports success as 0, unlike the record writers below, which return true.
    if (gif.Save(path.c_str()) != 0) c.doc.ShowSaveFailedWarning(name);
}

// ---------------------------------------------------------------- record output

void RecordToClipboard(Context& c) {
    std::u16string name;
    if (!c.doc.BeginCommand(ID_RECORD_OUT_CLIPBOARD, &name)) return;
    // The branches below follow this order: 0 is the move text, 1 is GGF, anything else is the
    // diagram.
    CDlgFileMode dlg(name, kChooseOutputForm, kChooseLabel, {u"着手形式出力", u"GGF形式出力", u"盤面形式出力"});
    if (dlg.DoModal() != ui::IDOK) return;
    gameplay::GameDriver& driver = c.Driver();
    const RecordedGame game = CurrentGame(driver);
    std::u16string text;
    if (dlg.choice == 0) {
        text = commands::FormatMoveText(game.moves.data(), game.currentMove);
    } else if (dlg.choice == 1) {
        // The GGF text is made in the ANSI code page and is widened here so that all three forms
        // can share the one copy call below.
        text = platform::AnsiToUtf16(FormatGgfGame(game, HeaderNow(driver)));
    } else {
        const MoveList shown = ShownMoves(game);
        // The diagram is given no move count. The end marks set by ShownMoves tell it where to
        // stop, so passing game.moves here would draw the later moves too.
        text = FormatRecordDiagram(game.start, shown.data());
    }
    if (!CopyTextToClipboard(text)) c.doc.Warn(name, kClipboardWriteFailed);
}

void RecordToFile(Context& c, const RecordFormat& format) {
    const int id = format.writeId;
    std::u16string name;
    if (!c.doc.BeginCommand(id, &name)) return;
    std::u16string path;
    if (!c.doc.ChooseFile({false, format.extension, format.initialName, format.filter, format.dirKind}, name, path))
        return;
    gameplay::GameDriver& driver = c.Driver();
    const RecordedGame game = CurrentGame(driver);
    bool ok = false;
    if (id == ID_RECORD_OUT_TEXT_FILE) {
        // Analyses and opening text go into the text format alone. The pointer borrows the
        // driver's records, so the file must be written before anything changes them.
        TextRecordExtras extras;
        extras.analyses = driver.Records().data();
        extras.analysisCount = static_cast<int>(driver.Records().size());
        extras.openingText = driver.GetOpeningText();
        ok = WriteTextRecord(path.c_str(), game, extras);
    } else if (id == ID_RECORD_OUT_SGF_FILE) {
        ok = WriteSgfRecord(path.c_str(), game);
    } else {
        // GGF alone of the three takes the players' names and the time of writing.
        ok = WriteGgfRecord(path.c_str(), game, HeaderNow(driver));
    }
    if (!ok) c.doc.ShowSaveFailedWarning(name);
}

void RecordToHtmlPage(Context& c) {
    std::u16string name;
    if (!c.doc.BeginCommand(ID_RECORD_OUT_HTML_PAGE, &name)) return;
    gameplay::GameDriver& driver = c.Driver();
    const RecordedGame game = CurrentGame(driver);
    // Filled in before every showing; the note stays as it was entered.
    HtmlGameInfo& info = c.state->htmlInfo;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r writes into local, so the result does not depend on the buffer that localtime
    // shares.
    info.date = FormatHtmlDate(localtime_r(&now, &local));
    info.black = PlayerName(driver, COLOR_BLACK);
    info.white = PlayerName(driver, COLOR_WHITE);
    // The result is worked out from all recorded moves, so it does not change when an earlier
    // position is on the board.
    info.result = commands::HtmlResultText(game.start, game.moves.data(), RecordedCount(game));
    gameplay::GameDocument& document = c.App().Document();
    // The option is a fixed array. The text ends at the first null, or at the end of the array
    // when it is full, so nothing beyond it is read.
    const std::u16string browser(document.options.browser, std::find(std::begin(document.options.browser),
                                                                     std::end(document.options.browser), u'\0'));
    HtmlExportContext context{document.Paths(), c.doc.InitialDirs(), kDirHtml, browser,
                              [](const std::vector<std::string>& argv) { return StartOutsideProgram(argv); }};
    // The start folders are written to disk when the export reports success, and not after a
    // cancelled one.
    if (RunHtmlPageExport(name, c.state->html, info, driver.Records(), context))
        c.doc.InitialDirs().SaveInitialDirs(document.Path(0, 5));
}

} // namespace

void RegisterRecordIoCommands(DocCommands& doc) {
    commands::CommandRegistry& r = doc.Registry();
    // One Context and one RecordIoState for all commands, made at registration. This is what lets
    // the dialogs keep their options from one run to the next.
    auto ctx = std::make_shared<Context>(Context{doc, std::make_shared<RecordIoState>()});
    // Wraps a plain handler into a closure that holds its own share of the context. Handlers that
    // need a format or an id besides the context are wrapped by hand below.
    auto run = [ctx](void (*handler)(Context&)) { return [ctx, handler] { handler(*ctx); }; };

    // The text after the line break is the short form of the description. Every input command
    // carries StoppedOnly, for it replaces or extends the game on the board.
    r.Add({ID_BOARD_IN_CLIPBOARD, kBoardMenu, u"TXTクリップボードから(&C)",
           u"TXTクリップボードから盤面を読み込みます\n盤面入力(TXTクリップ)", rules::StoppedOnly},
          run(BoardFromClipboard));
    r.Add({ID_BOARD_IN_TEXT_DIALOG, kBoardMenu, u"TXTダイアログから(&D)...",
           u"テキストダイアログから盤面を読み込ます\n盤面入力(TXTダイアログ)", rules::StoppedOnly},
          run(BoardFromTextDialog));
    r.Add({ID_BOARD_IN_BOARD_DIALOG, kBoardMenu, u"盤面ダイアログから(&B)...",
           u"盤面ダイアログから盤面を読み込みます\n盤面入力(盤面ダイアログ)", rules::StoppedOnly},
          run(BoardFromBoardDialog));
    r.Add({ID_BOARD_IN_MOUSE, kBoardMenu, u"マウス入力から(&M)...",
           u"マウスを使用して盤面に石を配置します\n盤面入力(マウス)", rules::StoppedOnly},
          run(BoardFromMouse));
    r.Add({ID_BOARD_IN_RECOGNITION, kBoardMenu, u"画像認識から(&R)...",
           u"画像認識により他アプリから盤面を読み込みます\n盤面入力(画像認識)", rules::StoppedOnly},
          [ctx] { FromRecognition(*ctx, ID_BOARD_IN_RECOGNITION); });

    r.Add({ID_RECORD_IN_CLIPBOARD, kRecordMenu, u"TXTクリップボードから(&C)",
           u"TXTクリップボードから棋譜を読み込みます\n棋譜入力(TXTクリップ)", rules::StoppedOnly},
          run(RecordFromClipboard));
    r.Add({ID_RECORD_IN_TEXT_FILE, kRecordMenu, u"棋譜ファイルから(&T)...",
           u"棋譜ファイルから棋譜を読み込みます\n棋譜入力(棋譜ファイル)", rules::StoppedOnly},
          [ctx] { RecordFromFile(*ctx, kRecordFormats[0]); });
    r.Add({ID_RECORD_IN_SGF_FILE, kRecordMenu, u"SGFファイルから(&S)...",
           u"SGFファイルから棋譜を読み込みます\n棋譜入力(SGFファイル)", rules::StoppedOnly},
          [ctx] { RecordFromFile(*ctx, kRecordFormats[1]); });
    r.Add({ID_RECORD_IN_GGF_FILE, kRecordMenu, u"GGFファイルから(&G)...",
           u"GGFファイルから棋譜を読み込みます\n棋譜入力(GGFファイル)", rules::StoppedOnly},
          [ctx] { RecordFromFile(*ctx, kRecordFormats[2]); });
    r.Add({ID_RECORD_IN_TEXT_DIALOG, kRecordMenu, u"TXTダイアログから(&D)...",
           u"TXTダイアログから棋譜を読み込みます\n棋譜入力(TXTダイアログ)", rules::StoppedOnly},
          run(RecordFromTextDialog));
    r.Add({ID_RECORD_IN_RECORD_DIALOG, kRecordMenu, u"棋譜ダイアログから(&B)...",
           u"棋譜ダイアログから棋譜を読み込みます\n棋譜入力(棋譜ダイアログ)", rules::StoppedOnly},
          run(RecordFromBoardDialog));
    r.Add({ID_RECORD_IN_RECOGNITION, kRecordMenu, u"画像認識から(&R)...",
           u"画像認識により他アプリから棋譜を読み込みます\n棋譜入力(画像認識)", rules::StoppedOnly},
          [ctx] { FromRecognition(*ctx, ID_RECORD_IN_RECOGNITION); });

    // The output commands carry IdleOrHumanTurn instead: they read the game without changing it,
    // so they are also open while a human is to move.
    r.Add({ID_BOARD_OUT_CLIPBOARD_TEXT, kBoardOutMenu, u"TXTクリップボードへ(&T)...",
           u"盤面をTXTクリップボードに書き込みます\n盤面出力(TXTクリップ)", rules::IdleOrHumanTurn},
          run(BoardToClipboardText));
    r.Add({ID_BOARD_OUT_CLIPBOARD_BITMAP, kBoardOutMenu, u"BMPクリップボードへ(&B)...",
           u"盤面をBMPクリップボードに書き込みます\n盤面出力(BMPクリップ)", rules::IdleOrHumanTurn},
          run(BoardToClipboardBitmap));
    r.Add({ID_BOARD_OUT_GIF_FILE, kBoardOutMenu, u"GIFファイルへ(&G)...",
           u"盤面をGIFファイルに書き込みます\n盤面出力(GIFファイル)", rules::IdleOrHumanTurn},
          run(BoardToGifFile));

    r.Add({ID_RECORD_OUT_CLIPBOARD, kRecordOutMenu, u"TXTクリップボードへ(&C)...",
           u"棋譜をTXTクリップボードに書き込みます\n棋譜出力(TXTクリップ)", rules::IdleOrHumanTurn},
          run(RecordToClipboard));
    r.Add({ID_RECORD_OUT_TEXT_FILE, kRecordOutMenu, u"棋譜ファイルへ(&T)...",
           u"棋譜を棋譜ファイルに書き込みます\n棋譜出力(棋譜ファイル)", rules::IdleOrHumanTurn},
          [ctx] { RecordToFile(*ctx, kRecordFormats[0]); });
    r.Add({ID_RECORD_OUT_SGF_FILE, kRecordOutMenu, u"SGFファイルへ(&S)...",
           u"棋譜をSGFファイルに書き込みます\n棋譜出力(SGFファイル)", rules::IdleOrHumanTurn},
          [ctx] { RecordToFile(*ctx, kRecordFormats[1]); });
    r.Add({ID_RECORD_OUT_GGF_FILE, kRecordOutMenu, u"GGFファイルへ(&G)...",
           u"棋譜をGGFファイルに書き込みます\n棋譜出力(GGFファイル)", rules::IdleOrHumanTurn},
          [ctx] { RecordToFile(*ctx, kRecordFormats[2]); });
    r.Add({ID_RECORD_OUT_HTML_PAGE, kRecordOutMenu, u"HTMLページへ(&B)...",
           u"棋譜をBMP表示するHTMLページに書き込みます\n棋譜出力(HTMLページ)", rules::IdleOrHumanTurn},
          run(RecordToHtmlPage));
    // The applet page is gone; the tool-bar id still arrives and does nothing.
    r.AddHidden(ID_RECORD_OUT_APPLET_PAGE,
                u"棋譜をアプレット再生するHTMLページに書き込みます\n棋譜出力(再生アプレット)", rules::IdleOrHumanTurn,
                [] {});
}

} // namespace kestrivandole
