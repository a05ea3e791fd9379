#pragma once
// The options sheet: eight pages (sounds, voices, display, hints, game, command
// bar, system, helper programs) that edit a working copy of the OptionRecord. OK
// hands the copy back; Cancel drops it. The local player's picture and the game
// history are live objects: the system page changes them at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/document/OptionFile.h"
#include "game/settingsui/DlgBitmapSelect.h"
#include "platform/ui/Display.h"
#include "platform/ui/PropertySheet.h"

struct GameHistory;
class CPlayerHuman;

namespace settingsui {

// One item of the main menu, in menu order (a popup before its items).
struct MenuCommandEntry {
    std::u16string text; // as on the menu
    uint32_t id = 0;
    bool popup = false;
    bool separator = false;
};

struct OptionsSheetContext {
    // The installed voices of the speech interface, in its order.
    std::function<std::vector<std::u16string>()> listVoices;
    // The full-screen display modes the display offers.
    std::vector<ui::DisplayMode> displayModes;
    CPlayerHuman* human = nullptr;  // the local player (live)
    GameHistory* history = nullptr; // the game history (live)
    // The main menu, walked; and the status-line text of a command ("description\ntooltip").
    std::function<std::vector<MenuCommandEntry>()> menu;
    std::function<std::u16string(int id)> commandText;
    InitialDirTable* initialDirs = nullptr;
    PictureChooserContext chooser;
    int32_t* lastPage = nullptr; // the page last active, kept between runs
};

// The page list in tab order.
enum OptionPageIndex : int {
    PAGE_SOUND,
    PAGE_VOICE,
    PAGE_VISUAL,
    PAGE_HINT,
    PAGE_GAME,
    PAGE_BAR,
    PAGE_SYSTEM,
    PAGE_HELPER,
    kOptionPageCount
};

class COptionsSheet {
public:
    COptionsSheet(std::u16string caption, const OptionRecord& current, OptionsSheetContext& context,
                  ui::CWnd* parent = nullptr);
    ~COptionsSheet();
    // IDOK: Working() holds the confirmed options.
    intptr_t DoModal();
    const OptionRecord& Working() const { return working_; }
    ui::CPropertySheet& Sheet() { return *sheet_; }

private:
    OptionRecord working_;
    OptionsSheetContext& context_;
    std::vector<std::unique_ptr<ui::CPropertyPage>> pages_;
    std::unique_ptr<ui::CPropertySheet> sheet_;
};

// Control ids the tests and the program name.
namespace optid {
enum : int {
    HEADER_ICON = 1687,
    SYS_HANDLE = 1272,
    SYS_CACHE = 1417,
    SYS_THREADS = 1418,
    SYS_PRIORITY = 1276,
    SYS_COMPRESS = 2276,
    SYS_PASSWORD = 2275,
    SYS_LOGICAL = 1588,
    SYS_HTT = 1587,
    SYS_DAYS = 2171,
    SYS_PICTURE = 1536,
    SYS_CHANGE_PICTURE = 1582,
    SYS_CLEAR_HISTORY = 2239,
    BAR_TARGET = 1276,
    BAR_COMMAND = 1354,
    BAR_SEPARATOR = 1587,
    BAR_COUNT = 1417,
    BAR_KEYS = 1277,
    BAR_KEYS_TEXT = 2059,
    BAR_TOOLTIP = 2054,
    BAR_DESCRIPTION = 2055,
    VISUAL_MODE = 1276,
    VISUAL_POSITION_ON = 1587,
    VISUAL_POSITION = 1417,
    VISUAL_ROTATION = 1890,
    VISUAL_BLINK = 1891,
    VOICE_NAME = 1154,
    HINT_PANEL_LEFT = 2363,
    HINT_PANEL_RIGHT = 2364,
    HINT_INFO = 1276,
    HINT_INFO_AUTO = 2334,
    GAME_HUMAN_LIMIT = 1587,
    GAME_COMPUTER_LIMIT = 1588,
    GAME_FIT = 1589,
    GAME_SERIES = 1872,
    GAME_HUMAN_MINUTES = 1417,
    GAME_COMPUTER_MINUTES = 1418,
    GAME_COUNT = 1419,
    HELPER_BROWSER = 1417,
    HELPER_URL = 1591,
    HELPER_PAINT = 1418,
    HELPER_SOUND = 1419,
    HELPER_BROWSE_BROWSER = 2022,
    HELPER_BROWSE_PAINT = 1629,
    HELPER_BROWSE_SOUND = 1631,
};
}

constexpr int32_t kComputerLimitOff = 0;
constexpr int32_t kComputerLimitOn = 0xFFFF;
constexpr int32_t kComputerLimitFit = 0x1234;

} // namespace settingsui
