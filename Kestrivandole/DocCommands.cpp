/*
 * Runs the document's commands and keeps their menu and toolbar items up to date, with the dialogs
 * and warnings the commands share. RegisterAll has each command group enter itself, after which
 * OnCmdMsg executes an id through the registry and OnUpdateCmdUI settles how its item looks; ids
 * the registry can't serve go on to the base document. For items without an update function of
 * their own, State gathers a snapshot of the view, document, settings and network play. The free
 * functions at the end serve the command code with program starts, clipboard copies and a check of
 * move lists.
 */
#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/DesktopSync.h"
#include "Kestrivandole/RecognitionInput.h"

#include <QGuiApplication>
#include <QImage>

#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/SettingsCommands.h"
#include "game/database/GameDatabase.h"
#include "game/settingsui/DlgBitmapSelect.h"
#include "platform/base/ProgramStart.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "shared/engine/ReversiBoard.h"

namespace kestrivandole {

// Below 0 the real keyboard is asked; 0 stands for Shift not held and a value above 0 for Shift
// held.
int DocCommands::testModifier_ = -1;

// The folders are read from the same data path, (0, 5), that ChooseFile writes them back to.
DocCommands::DocCommands(KestrivandoleApp& app) : app_(app) {
    const DataPaths& paths = app_.Document().Paths();
    dirs_.LoadInitialDirs(paths.GetDataPath(0, 5), paths.Folders());
}

DocCommands::~DocCommands() = default;

void DocCommands::RegisterAll() {
    RegisterFileCommands(*this);
    RegisterGameViewCommands(*this);
    RegisterRecordIoCommands(*this);
    RegisterTrainingAnalysisCommands(*this);
    RegisterDataCommands(*this);
    RegisterSettingsCommands(*this);
}

// False means the command went to the extension bar instead, so the caller must stop there;
// shortName is then left untouched.
bool DocCommands::BeginCommand(int id, std::u16string* shortName) {
    if (AssignExtBarCommand(id)) return false;
    if (shortName) *shortName = registry_.ShortName(id);
    return true;
}

bool DocCommands::AssignExtBarCommand(int id) {
    bool assign = false;
    if (testModifier_ >= 0) {
        assign = testModifier_ != 0;
    } else {
        // The query reads the keys as they are now, not as of the last event delivered. Ctrl with
        // Shift doesn't count as an assignment, so such a command runs normally.
        const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
        assign = (mods & Qt::ShiftModifier) && !(mods & Qt::ControlModifier);
    }
    if (!assign) return false;
    RunExtBarAssignment(*this, id);
    return true;
}

// True only with a non-empty path chosen. The folder is remembered per dirKind and written out at
// once, so a cancelled dialog changes neither the stored folders nor path.
bool DocCommands::ChooseFile(const FileCommandSpec& form, const std::u16string& shortName, std::u16string& path) {
    const unsigned flags = form.open ? ui::OFN_HIDEREADONLY : ui::OFN_OVERWRITEPROMPT;
    ui::CMyFileDialog dialog(form.open, form.extension, form.open ? std::u16string_view() : form.initialName, flags,
                             form.filter);
    dialog.title = shortName;
    dialog.initialDir = dirs_.GetInitialDir(form.dirKind);
    if (dialog.DoModal() != ui::IDOK) return false;
    path = dialog.GetPathName();
    if (path.empty()) return false;
    dirs_.SetInitialDir(form.dirKind, path);
    dirs_.SaveInitialDirs(app_.Document().Path(0, 5));
    return true;
}

namespace {

int ShowBox(std::u16string_view caption, ui::MsgIcon icon, std::u16string_view text, unsigned type) {
    ui::CMyMessageBox box;
    return box.Show(caption, nullptr, icon, text, type);
}

} // namespace

// The two discard guards warn: Enter, Esc and the close box keep the data.
bool DocCommands::ConfirmDiscardData(std::u16string_view caption) {
    return ShowBox(caption, ui::MsgIcon::Warning, u"現在のデータは破棄されます。処理を実行しますか？",
                   ui::MB_YESNO | ui::MB_DEFBUTTON2) == ui::IDYES;
}

bool DocCommands::ConfirmDiscardProtected(std::u16string_view caption) {
    return ShowBox(caption, ui::MsgIcon::Warning,
                   u"現在のデータは編集が禁止されているため処理は実行できません。\r\n\r\n"
                   u"データを破棄して新規データに対して処理を実行しますか？",
                   ui::MB_YESNO | ui::MB_DEFBUTTON2) == ui::IDYES;
}

// True means the caller may go on and edit. A protected database gets there only by losing its
// contents, after the user has agreed; on a refusal nothing has changed.
bool DocCommands::GuardDatabase(CGameDatabase& db, std::u16string_view caption) {
    if (db.EditAllowed) return true;
    if (!ConfirmDiscardProtected(caption)) return false;
    gameplay::GameDocument& doc = app_.Document();
    // The document's own database is replaced through the document. Any other one is emptied in
    // place below, so the caller's reference stays good.
    if (doc.database.get() == &db) {
        doc.StartNewDatabase();
        return true;
    }
    // Held to the end of the function, so that the clearing, the lifted protection and the
    // modified mark are one step for other users of the lock.
    auto lock = db.LockForWriting();
    db.Title.clear();
    db.Author.clear();
    db.EditAllowed = 1;
    db.DeleteGames(nullptr, 0);
    db.ResetConditions();
    db.Modified = 1;
    return true;
}

void DocCommands::ShowNonStandardStartWarning(std::u16string_view caption) {
    Warn(caption, u"非標準の開始局面を持つ対局ではこの機能は利用できません");
}

void DocCommands::ShowLoadAbortedWarning(std::u16string_view caption) {
    Warn(caption, u"問題が発生したため読み込みを中止しました");
}

void DocCommands::ShowSaveFailedWarning(std::u16string_view caption) {
    Warn(caption, u"ファイルを保存できませんでした");
}

// Success goes to the status bar, not a box, so the user has nothing to dismiss.
void DocCommands::ShowCommandDone(std::u16string_view shortName) {
    app_.View().Frame().SetStatusText(std::u16string(shortName) + u"完了");
}

void DocCommands::Warn(std::u16string_view caption, std::u16string_view text) {
    ShowBox(caption, ui::MsgIcon::Warning, text, ui::MB_OK);
}

void DocCommands::Inform(std::u16string_view caption, std::u16string_view text) {
    ShowBox(caption, ui::MsgIcon::Information, text, ui::MB_OK);
}

// Although const, this can change the document: see the computer choice at the end. The snapshot
// is built afresh for each item that needs it.
commands::CommandState DocCommands::State() const {
    commands::CommandState s;
    MainView& view = app_.View();
    const gameplay::GameDriver& driver = view.Driver();
    s.playState = driver.GetPlayState();
    s.movesPlayed = driver.MovesPlayed();
    s.viewSideToMove = driver.SideToMove();
    s.docSideToMove = driver.Game().GetSideToMove();
    // Board input is no game: 対局中断 stays grayed while the user lays discs.
    s.gameRunning = driver.GetPlayState() != gameplay::PLAY_STOPPED && driver.GetPlayState() != gameplay::PLAY_BOARD_INPUT;
    // The hint search of a human's turn grays the menus too, but leaves the board
    // taking the human's click.
    s.menusOn = !view.Frame().Busy() && driver.ViewJob() < gameplay::kCandidateRequestBase;
    // Any job counts here, also one numbered from kCandidateRequestBase up, which menusOn leaves
    // out; both can be true at once.
    s.jobRunning = driver.ViewJob() != 0;
    s.computerPlayerCount = static_cast<int>(app_.Document().computers.size());
    s.autoDatabase = app_.Document().autoDatabase;
    s.autoBook = app_.Document().autoBook;
    s.autoLearn = app_.Document().playControl.autoLearn != 0;
    s.sound = app_.LocalProp().soundOn != 0;
    s.voice = app_.LocalProp().voiceOn != 0;
    s.popupPlayerLevel = PopupPlayerLevel(app_);
    const LocalPropRecord& local = app_.LocalProp();
    s.barFlags = static_cast<uint32_t>(local.windowFlags);
    s.panel = (local.infoPanel & 1) != 0;
    s.pointChart = (local.pointChart & 1) != 0;
    s.extBarVisible = app_.Frame().IsControlBarVisible(BAR_EXT);
    s.toolBarVisible = app_.Frame().IsControlBarVisible(BAR_TOOL);
    const gameplay::PlayChoices& choices = app_.Document().choices;
    s.startOptions = static_cast<uint8_t>(choices.start.word & (gameplay::START_REGISTERED | gameplay::START_RANDOM));
    s.connectAsComputer = choices.connectAsComputer;
    const int net = driver.Net().State();
    // Watching sets both flags: idle gives true and false, watching true and true, any other state
    // false and true.
    s.netPlayIdleOrWatching = net == gameplay::NETPLAY_IDLE || net == gameplay::NETPLAY_WATCHING;
    s.networkPlayerInGame = net != gameplay::NETPLAY_IDLE;
    s.netConnected = NetPlayConnected(const_cast<DocCommands&>(*this));
    s.netPanelVisible = NetPanelVisible(const_cast<DocCommands&>(*this));
    s.eventLogVisible = NetEventLogVisible(const_cast<DocCommands&>(*this));
    // While not connected the marks show how the windows were left.
    s.savedNetPanelShown = local.communityShown != 0;
    s.savedEventLogShown = local.eventLogShown == 1;
    // Without its computer player (none chosen, or removed from the document) the
    // mode goes off and the choice is forgotten.
    s.answerPlayerIsComputer = ChosenNetComputer(const_cast<DocCommands&>(*this)) != nullptr;
    // connectAsComputer was copied into the snapshot further up, so it has to be cleared there as
    // well as in the document.
    if (!s.answerPlayerIsComputer) {
        app_.Document().choices.connectAsComputer = false;
        s.connectAsComputer = false;
        ForgetNetComputerChoice(const_cast<DocCommands&>(*this));
    }
    return s;
}

// Only code 0 executes a command; other codes, and ids the registry doesn't execute, pass to the
// base class.
bool DocCommands::OnCmdMsg(int id, int code) {
    if (code == 0 && registry_.Execute(id)) return true;
    return ui::CDocument::OnCmdMsg(id, code);
}

bool DocCommands::OnUpdateCmdUI(ui::CCmdUI& cmdUI) {
    const commands::CommandRegistry::Entry* e = registry_.Find(cmdUI.id);
    if (!e) return ui::CDocument::OnUpdateCmdUI(cmdUI);
    // Registered without a handler: grayed here, and the base class isn't asked.
    if (!e->handler) {
        cmdUI.Enable(false);
        return true;
    }
    // A command's own update function takes precedence over the shared rules. If it leaves the
    // item unhandled, for instance by deciding nothing, the item is enabled.
    if (e->update) {
        e->update(cmdUI);
        if (!cmdUI.handled) cmdUI.Enable(true);
        return true;
    }
    commands::CommandState state = State();
    if (std::optional<commands::CommandUpdate> u = commands::UpdateCommand(registry_, cmdUI.id, state)) {
        // Enable and check are each optional; one that is absent leaves that side of the item
        // alone.
        if (u->enable) cmdUI.Enable(*u->enable);
        if (u->check) cmdUI.SetCheck(*u->check ? 1 : 0);
        if (!cmdUI.handled) cmdUI.Enable(true);
        return true;
    }
    // A command without an entry of its own: a menu item is grayed with the whole
    // menu while a long job runs; a popup's item (no place in the menus) is built
    // enabled each time its popup opens, so it stays enabled whenever it has a
    // handler (the player popups open during the hint search of the user's turn).
    cmdUI.Enable(state.menusOn || e->menuPath.empty());
    return true;
}

// An entry without a handler answers false at once, in step with the graying in OnUpdateCmdUI.
bool DocCommands::HasCommandHandler(int id) const {
    const commands::CommandRegistry::Entry* e = registry_.Find(id);
    if (e) return static_cast<bool>(e->handler);
    return ui::CDocument::HasCommandHandler(id);
}

namespace {
// A local static exists from its first use, so SetProgramStarter doesn't depend on the order in
// which globals are set up.
ProgramStarter& Starter() {
    static ProgramStarter starter;
    return starter;
}
} // namespace

// An empty starter brings back the platform's own start.
void SetProgramStarter(ProgramStarter starter) { Starter() = std::move(starter); }

// The result points into the document and doc, so both must outlive it.
settingsui::PictureChooserContext PictureChooser(DocCommands& doc) {
    gameplay::GameDocument& d = doc.App().Document();
    settingsui::PictureChooserContext chooser;
    chooser.paths = &d.Paths();
    chooser.initialDirs = &doc.InitialDirs();
    const char16_t* editor = d.options.paintProgram;
    // The search ends at the array's end, so a name filling paintProgram with no terminator is
    // taken whole and nothing beyond is read.
    chooser.pictureEditor =
        std::u16string(editor, std::find(editor, editor + std::size(d.options.paintProgram), u'\0'));
    return chooser;
}

bool StartOutsideProgram(const std::vector<std::string>& argv) { return StartOutsideProgram(argv, {}); }

bool StartOutsideProgram(const std::vector<std::string>& argv, std::function<void(int status)> onExit) {
    // An installed starter gets argv alone; onExit is passed on only to the platform's start.
    if (Starter()) return Starter()(argv);
    return platform::StartProgram(argv, std::move(onExit));
}

bool CopyTextToClipboard(std::u16string_view text) { return ui::SetClipboardText(text); }

bool CopyBitmapToClipboard(const QImage& picture) {
    if (picture.isNull()) return false;
    return ui::SetClipboardImage(picture.convertToFormat(QImage::Format_RGB32));
}

// Replays the list on a scratch board and stops at the first move that can't be played. With a
// count of 0 it returns true without reading moves.
bool IsMoveListPlayable(const BoardCells* cells, int side, const unsigned char* moves, int count) {
    CReversiBoard board;
    if (cells) {
        board.SetCells(*cells);
        board.SetSideToMove(side);
    } else {
        // Without cells the side argument is ignored and Black begins.
        board.SetStartPosition();
        board.SetSideToMove(COLOR_BLACK);
    }
    for (int i = 0; i < count; ++i) {
        // The top bit is no part of the square: 0x93 gives 0x13, square 19, while 0xC5 gives 0x45,
        // 69, which is refused below.
        const int square = moves[i] & 0x7F;
        const int mover = board.GetSideToMove();
        // The range is tested first, so IsLegalMove never sees a square off the board. The mover
        // comes from the board each time and isn't assumed to alternate.
        if (square >= 64 || mover == 0 || !board.IsLegalMove(square, mover)) return false;
        board.PlayMove(static_cast<uint8_t>(square), static_cast<uint8_t>(mover));
    }
    return true;
}

} // namespace kestrivandole
