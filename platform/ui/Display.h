#pragma once
// Monitors, the screen DPI and display modes. The monitor list keeps at most 16
// monitors in the order the desktop reports them. Display modes are those of the
// X server's primary output through its RandR extension; without X or RandR only
// the mode in use is known and no change can be made.
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace ui {

class CWnd;

constexpr int kMaxMonitors = 16;

class MonitorList {
public:
    // Reads the monitors again (at most 16; more are ignored).
    void Refresh();
    // For tests and for callers that know the layout.
    void Set(const std::vector<Rect>& monitors);
    const std::vector<Rect>& Monitors() const { return monitors_; }

    // True when the rectangle lies wholly inside one monitor (bounds inclusive).
    BOOL IsRectOnMonitor(int x, int y, int width, int height) const;
    // The monitor holding the centre of rect, else the desktop's rectangle.
    Rect MonitorRectAt(const Rect& rect, const Rect& desktop) const;
    Rect VirtualScreenRect() const;
    // Moves window to (x, y) when the rectangle is on a monitor, else to (0, 0).
    void MoveWindowOnMonitor(CWnd* window, int x, int y, int width, int height) const;

private:
    std::vector<Rect> monitors_;
};

// DPI of the monitor under the point (96 when no screen is known).
double GetMonitorDpi(int x, int y);

struct DisplayMode {
    int width, height, bitsPerPixel, frequency;
    bool operator==(const DisplayMode&) const = default;
};
// Modes of the primary display with 32 bits, at least 800 x 600, without repeats,
// in the order the display lists them; appended to table, the number returned.
int ListDisplayModes(std::vector<DisplayMode>& table);
// All four values 0 or more: switches to the mode that matches all four (FALSE,
// nothing changed, when the display has none or refuses). The mode the display
// showed before the first switch is remembered, in memory and in the journal
// file, and given back by any negative value (TRUE when nothing is to be given
// back) and at the end of the process.
BOOL SetDisplayMode(int width, int height, int bits, int frequency);

// Whether modes can be switched here, and if not why.
enum class DisplayModeSwitching { Available, NoXDisplay, NoRandr, SingleMode };
DisplayModeSwitching DisplayModeSwitchState();
// One line for the user that says why modes cannot be switched (empty when they can).
std::u16string DisplayModeSwitchNote(DisplayModeSwitching state);

// The X display whose modes are listed and set when the program's own windows are
// on no X display (tests point it at a server of their own). Empty: none.
void SetDisplayModeServer(const std::string& displayName);
// The file that holds the mode to give back while another one is shown, so that a
// process that ended without giving it back (a crash) has it given back by the next
// one. Empty: none.
void SetDisplayModeJournal(const std::string& path);
// At start: a mode an earlier process left switched is switched back when the
// display still shows it and that process has ended. True when it was.
bool RestoreDisplayModeLeftBehind();

} // namespace ui
