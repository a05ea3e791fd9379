#pragma once
// The document's commands: every menu command, tool-bar button and accelerator
// that is not a pure window command reaches DocCommands through the frame's
// routing (view, then this document, then the frame). The command families
// register their handlers in the command table from their own files; what all of
// them share lives here: the prologue, the guard questions, the file-dialog
// pattern, the clipboard writers and the enabling state.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/commands/CommandRegistry.h"
#include "game/commands/CommandUpdate.h"
#include "game/document/DataPaths.h"
#include "platform/ui/Frame.h"
#include "shared/engine/BoardTypes.h"

class QImage;
class CPlayerComp;
class CGameDatabase;

namespace settingsui {
struct PictureChooserContext;
}

namespace kestrivandole {

// The command ids and the enabling rules, as the command families name them.
using enum commands::CommandId;
namespace rules = commands::rules;

class KestrivandoleApp;
class ViewDesign;
class RecognitionInput;
class DesktopSync;

// One file command's dialog: open or save, default extension, initial name,
// filter and the kind of remembered start folder.
struct FileCommandSpec {
    bool open = true;
    std::u16string_view extension;   // without the dot: u"zkg"
    std::u16string_view initialName; // save dialogs: u"新しい対局.zkg"
    std::u16string_view filter;      // u"対局 (*.zkg)|*.zkg|All Files (*.*)|*.*||"
    int dirKind = 0;                 // the start-folder kind
};

class DocCommands final : public ui::CDocument {
public:
    explicit DocCommands(KestrivandoleApp& app);
    ~DocCommands() override;

    // Registers every family's commands (called once, before the menus are built).
    void RegisterAll();

    commands::CommandRegistry& Registry() { return registry_; }
    const commands::CommandRegistry& Registry() const { return registry_; }
    KestrivandoleApp& App() { return app_; }

    // The prologue of every handler: false when the command is not to run (Shift
    // turned it into an extended tool-bar assignment). shortName, when given,
    // receives the command's short name.
    bool BeginCommand(int id, std::u16string* shortName = nullptr);
    // Shift (without Ctrl) + a command: the extended tool-bar assignment dialog.
    // True when the command was taken for the bar (whatever the user chose).
    bool AssignExtBarCommand(int id);

    // FileCommandPattern steps 1, 4 and 5: runs the dialog titled shortName in
    // the remembered folder of the kind; true with the chosen path. The chosen
    // folder is remembered (and saved) for the next time.
    bool ChooseFile(const FileCommandSpec& form, const std::u16string& shortName, std::u16string& path);

    // The guard questions and warnings; caption empty: the application title.
    // Closing a question box counts as No.
    bool ConfirmDiscardData(std::u16string_view caption);
    bool ConfirmDiscardProtected(std::u16string_view caption);
    // The database guard: an editable database passes; a protected one is, on
    // Yes, discarded for a new editable one (no games, no name or comment,
    // conditions reset).
    bool GuardDatabase(CGameDatabase& db, std::u16string_view caption);
    void ShowNonStandardStartWarning(std::u16string_view caption);
    void ShowLoadAbortedWarning(std::u16string_view caption);
    void ShowSaveFailedWarning(std::u16string_view caption);
    // "%s完了" in the status bar.
    void ShowCommandDone(std::u16string_view shortName);
    // A plain warning or information box captioned with caption.
    void Warn(std::u16string_view caption, std::u16string_view text);
    void Inform(std::u16string_view caption, std::u16string_view text);
    // A Yes/No question with No as the default; true only for Yes.

    // The state the enabling rules read.
    commands::CommandState State() const;

    InitialDirTable& InitialDirs() { return dirs_; }
    // The window that loads and previews the design (the design pages' preview target).
    ViewDesign& Design();
    // The carrier of board and record input by recognition.
    RecognitionInput& Recognition();
    // The view's side of the desktop link.
    DesktopSync& DesktopLink();

    // Command routing: the table's handlers and update handlers.
    bool OnCmdMsg(int id, int code) override;
    bool OnUpdateCmdUI(ui::CCmdUI& cmdUI) override;
    bool HasCommandHandler(int id) const override;

    // Whether Shift was down (and Ctrl up) when the command arrived; tests set it.
    static void SetAssignModifierForTest(int state) { testModifier_ = state; }

    // The player the player dialog showed when it last closed (however it
    // closed): it opens on that player again while the program runs.
    int playerDialogCurrent = 0;

private:
    KestrivandoleApp& app_;
    commands::CommandRegistry registry_;
    InitialDirTable dirs_;
    std::unique_ptr<ViewDesign> design_;
    std::unique_ptr<RecognitionInput> recognition_;
    std::unique_ptr<DesktopSync> desktopLink_;
    static int testModifier_; // -1: read the keyboard; 0 or 1: as given
};

// Free clipboard writers: the text in the program's text form, a picture as a
// 32-bit image.
bool CopyTextToClipboard(std::u16string_view text);
bool CopyBitmapToClipboard(const QImage& picture);
// Whether the moves (square = byte & 0x7F) can be played in turn from the cells
// (null: the standard start with black to move), the side after each move being
// the board's side to move.
bool IsMoveListPlayable(const BoardCells* cells, int side, const unsigned char* moves, int count);
// The extended tool-bar assignment dialog for id (OK writes the slot, rebuilds
// the bar and saves the options).
void RunExtBarAssignment(DocCommands& doc, int id);

// What the picture chooser needs of the program: the data paths, the remembered
// folders and the picture editor of the options.
settingsui::PictureChooserContext PictureChooser(DocCommands& doc);

// Starts an outside program (browser, manual viewer) from an argument vector,
// never through a shell; tests put a recorder in place of the real starter
// (empty: the real one).
using ProgramStarter = std::function<bool(const std::vector<std::string>& argv)>;
void SetProgramStarter(ProgramStarter starter);
bool StartOutsideProgram(const std::vector<std::string>& argv);
// As above; onExit gets the program's exit status on another thread (never with
// a test's starter).
bool StartOutsideProgram(const std::vector<std::string>& argv, std::function<void(int status)> onExit);

// The command families, each in its own file.
void RegisterFileCommands(DocCommands& doc);     // File menu
void RegisterGameViewCommands(DocCommands& doc); // Game and View menus
void RegisterSettingsCommands(DocCommands& doc); // Settings menu, engine and help, player popups, hybrid
void RegisterRecordIoCommands(DocCommands& doc); // board and record input and output
void RegisterTrainingAnalysisCommands(
    DocCommands& doc);                       // training, external games, analysis, transforms, start position
void RegisterDataCommands(DocCommands& doc); // database, named openings, book, evaluation data
// Network play (CmdNetPlay.cpp): the connection dialog, the community window and their state.
void OpenNetConnectDialog(DocCommands& doc);
void EditConnectionGroups(DocCommands& doc);
void ShowNetComment(DocCommands& doc);
void EditNetComputerSettings(DocCommands& doc);
void ToggleNetPanel(DocCommands& doc);
// Reads the connection groups (the default group when there is no readable file)
// for network play to take when it starts.
void LoadConnectionSettings(const DataPaths& paths);
bool NetPlayConnected(DocCommands& doc);
// The computer player that stands for the program in network play: the first
// computer player of the chosen name; null while none was chosen or when the
// chosen player was removed.
CPlayerComp* ChosenNetComputer(DocCommands& doc);
// Clears the chosen computer player of network play from the settings.
void ForgetNetComputerChoice(DocCommands& doc);
// Makes player the chosen computer player of network play, under its present
// name (the player editor replaced the list, perhaps renaming it).
void KeepNetComputerChoice(DocCommands& doc, CPlayerComp& player);
bool NetPanelVisible(DocCommands& doc);
bool NetEventLogVisible(DocCommands& doc);
void ToggleNetEventLog(DocCommands& doc);
// The places of the network windows into the settings record (before it is saved).
void StoreNetWindowPlaces(DocCommands& doc);
// Ends network play with the program: disconnects and lets go of the connection.
void EndNetPlay(DocCommands& doc);
// The network panes of the status bar from the client's state and its peers
// (all empty while it is stopped).
void UpdateNetStatusIcons(DocCommands& doc);
// The connection events counted by network play; null before its first use.
std::array<uint32_t, 9>* NetEventCounters(DocCommands& doc);
// The network player popup of the board: the peer behind a network player of the
// game (false for any other player), and the popup's commands on the player the
// board keeps for it.
bool NetPlayerPeer(DocCommands& doc, const CPlayer& player, NetPeerInfo& peer);
void CheckNetPlayerConnection(DocCommands& doc);
void ChangeNetComputerSettings(DocCommands& doc);
void ShowNetPlayerProfile(DocCommands& doc);
void ShowNetPlayerProperties(DocCommands& doc);

} // namespace kestrivandole
