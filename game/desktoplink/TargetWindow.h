#pragma once
// The other program's window as a picture on the desktop: found again by its title,
// checked for its registered size, brought to the front, its board located and its
// colours calibrated once when the user marks it, its squares captured and
// classified, and moves entered by synthetic clicks.
#include <cstdint>
#include <string>

#include "game/desktoplink/BoardWatch.h"
#include "platform/desktop/Desktop.h"

namespace desktoplink {

// What is remembered about the other program (colours are COLORREF, 0x00BBGGRR).
struct TargetProfile {
    std::u16string windowTitle; // matched as a part of the window's title
    int windowWidth = 0;        // 0: not located yet
    int windowHeight = 0;
    desktop::ScreenRect boardRect; // relative to the window's top-left corner
    uint32_t firstColor = 0;       // black discs
    uint32_t secondColor = 0;      // white discs
    uint32_t boardColor = 0;       // empty squares
    uint16_t clickWait = 0;        // milliseconds between button down and up
};

// Titles are compared over at most this many characters.
constexpr size_t kTitleChars = 127;

enum class TargetCheck {
    Found,
    NotFound,        // no window carries the title
    WrongSize,       // the window's size is not the registered one
    NoStartPosition, // the board does not show a start position
};

// A square's mean colour (COLORREF) as 1 black, 2 white or 0 empty by the nearest
// calibration colour; ties count as empty, a negative value (no colour) as 3.
int ClassifyColor(int64_t colour, const TargetProfile& profile);

// The part of the desktop a board marked as rect is read from: its eight cells
// each way, each an eighth of the rectangle rounded to the nearest pixel, and at
// least the rectangle itself. Cells that round up reach past the rectangle by up
// to four pixels.
desktop::ScreenRect MarkedPictureRect(const desktop::ScreenRect& rect);

class TargetWindow {
public:
    TargetWindow(desktop::Desktop& desk, TargetProfile& profile) : desk_(desk), profile_(profile) {}

    desktop::WindowId Window() const { return window_; }
    void Forget() { window_ = 0; }

    // Makes sure the window is known and has the registered size; with checkStart
    // also that its board shows a start position for the program's colour.
    TargetCheck Find(bool checkStart, int programColour, bool startFromPosition);

    // At the end of marking: the window under the rectangle's top-left corner (its
    // top-level window) becomes the target; its title, size, the board rectangle and
    // the three colours (read from a start position, or the position after black's
    // first move) go into the profile. 0 when no window is there. marked, when
    // given, is the picture of the desktop as the user marked the rectangle on it,
    // from the rectangle's top-left corner on: the colours come from it rather than
    // from the screen, where the other program may not have drawn the board again
    // yet. It covers the board's eight cells each way (MarkedPictureRect), which
    // reach past the rectangle when the cells round up.
    desktop::WindowId Locate(const desktop::ScreenRect& screenRect, const desktop::ScreenImage* marked = nullptr);

    // The board on the screen, in screen coordinates (empty before it is located).
    desktop::ScreenRect BoardOnScreen();

    // Mean colour (COLORREF) of the centred sample block of one square.
    uint32_t SampleCell(int column, int row);
    int ClassifyColor(int64_t colour) const { return desktoplink::ClassifyColor(colour, profile_); }
    bool CaptureBoard(CapturedCells& cells);
    // The same for a window already known by its id (no search by title).
    bool CaptureBoardOf(desktop::WindowId window, CapturedCells& cells) {
        window_ = window;
        return CaptureBoard(cells);
    }
    // Whether the board shows a start position (taken as shown when the game starts
    // from a position); from the picture the rectangle was marked on when one is
    // given (as for Locate).
    bool CheckStartPosition(int programColour, bool startFromPosition, const desktop::ScreenImage* marked = nullptr);

    // Asks for the window (or its open popup) to come to the front; true once it is.
    bool ActivateOnce();
    // The window to bring forward: an open popup owned by the target, else the target.
    desktop::WindowId FrontCandidate();
    // True when the window in front is the target or one of its popups.
    bool TargetInFront();

    // One left click on the centre of a square, sent only while the target (or its
    // popup) is in front and the point shows the target itself; the cursor is put
    // back afterwards. False when nothing was sent; covered tells whether another
    // window lay over the square.
    bool ClickSquare(int column, int row, bool* covered = nullptr);
    // True when a screen point lies in the target window and shows it (no other
    // window lies over it there).
    bool TakesPoint(int x, int y);

    // Restores a minimised or maximised window and gives it the registered size,
    // in its place when it lies wholly on the screen, else at the screen's top-left.
    // Returns once the window has that size (or after half a second), so that a
    // size check right after sees it; false when the resize could not be asked for.
    bool RestoreSize();

private:
    // The screen's pixels, or those of the marked picture while one is read.
    bool Capture(const desktop::ScreenRect& rect, desktop::ScreenImage& out);

    desktop::Desktop& desk_;
    TargetProfile& profile_;
    desktop::WindowId window_ = 0;
    const desktop::ScreenImage* marked_ = nullptr;
    desktop::ScreenRect markedRect_;
};

} // namespace desktoplink
