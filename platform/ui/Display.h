#pragma once
// Monitors, the screen DPI and display modes. The monitor list keeps at most 16
// monitors in the order the desktop reports them; display modes cannot be changed
// by a program here, so SetDisplayMode reports failure for every real change.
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
// Modes of the primary display with 32 bits, at least 800 x 600, without repeats.
int ListDisplayModes(std::vector<DisplayMode>& table);
// A negative value asks for the stored mode, which is the mode in use: TRUE. Any
// real change: FALSE, nothing changes.
BOOL SetDisplayMode(int width, int height, int bits, int frequency);

} // namespace ui
