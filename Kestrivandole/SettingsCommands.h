#pragma once
// What the Settings menu, the engine and help commands and the player popups
// share with the rest of the program.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CSearchMaster;
struct OptionRecord;
struct SoundPlaces;

namespace gameplay {
class GameDocument;
} // namespace gameplay

namespace ui {
class CMenu;
class CWnd;
} // namespace ui

namespace kestrivandole {

class DocCommands;
class KestrivandoleApp;

// Puts the engine-option block of the local settings into effect: the search
// options and the book's and database's switches (at start and after the
// engine options command).
void ApplyEngineOptionSwitches(KestrivandoleApp& app);

// Reads the affinity record (defaults without a file), computes the masks for this
// machine and gives them to the master, for its thread and the local workers it
// starts from then on.
void ApplyCpuAffinity(CSearchMaster& master, const std::string& recordPath);

// Where the design sheet's sound chooser finds the sounds, the sound editor
// and the work file the editor and recordings use.
SoundPlaces DesignSoundPlaces(const gameplay::GameDocument& doc);

// The options sheet; OK saves the option file and applies the options at once.
void OnOptionsSheet(DocCommands& doc);
// Puts the document's options in force after they changed (the options sheet, an
// option file loaded from the menu or dropped on the window): the extended bar and
// its keys, the search table's size (a size that cannot be had is reported and
// becomes 0), the search workers and their priority, the board's display
// switches, the switches of file saving and a voice the system has.
void ApplyOptions(DocCommands& doc);
// The options' switches of file saving: compression and the edit-password question.
void ApplyFileSaveOptions(const OptionRecord& options);
// Writes the document's options to the option file; a failure is reported with
// caption (empty: the application title) and keeps the options in force.
void SaveOptionRecord(DocCommands& doc, std::u16string_view caption);

// The players chosen for the two sides, told by what outlives the player
// objects: the player editor and a reload put new objects into the list for the
// same players, which keep their files.
struct SeatedPlayers {
    int32_t kind[2] = {-1, -1}; // the player's kind; -1 none
    std::u16string file[2];     // a computer's player file
    int index[2] = {0, 0};      // the index in the list the choice was made from
};
// Taken while the list the sides were chosen from is still the document's.
SeatedPlayers RememberSeatedPlayers(KestrivandoleApp& app);

// The view's players after the document's list changed: the driver, the board's
// player boxes and the information panel get the new list, and each side the
// remembered player at its new index (0 when it is gone).
void RefreshViewPlayers(KestrivandoleApp& app, const SeatedPlayers& seated);
// As above for a list whose players kept their objects.
void RefreshViewPlayers(KestrivandoleApp& app);

// Ends every local search before engine data the searches read is replaced.
void StopLocalSearches(KestrivandoleApp& app);

// The popups of a right click on a player box: 3 a local computer player, 4 a
// network player, 5 a network computer, 6 a network player reached otherwise.
void BuildPlayerPopup(int submenu, ui::CMenu& menu);
void TrackPlayerPopup(DocCommands& doc, int submenu, int x, int y);
// The level (0..4) of the computer player the popup is for, -1 without one.
int PopupPlayerLevel(KestrivandoleApp& app);

// The colour chooser of the design sheet (tests answer it); empty: the standard one.
using DesignColourChooser = std::function<bool(ui::CWnd* parent, std::u16string_view title, uint32_t& colour)>;
void SetDesignColourChooserForTest(DesignColourChooser chooser);

// The page of the online manual beside the program.
std::string OnlineManualPath();
void SetOnlineManualPathForTest(std::string path); // empty: beside the program

} // namespace kestrivandole
