#include "game/desktoplink/TargetWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "game/desktoplink/BoardRecognition.h"

namespace desktoplink {

namespace {

constexpr uint32_t ToColorRef(uint32_t rgb) { return (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16) | ((rgb >> 16) & 0xFFu); }

int64_t Distance(uint32_t a, uint32_t b) { return ColorDistance(a, b); }

// Mean colour (0xRRGGBB) of the s x s block at (x0, y0) of a captured picture; each
// channel's sum is divided by s * s, pixels outside the picture counting as black.
uint32_t MeanOfBlock(const Picture& p, int x0, int y0, int s) {
    long r = 0, g = 0, b = 0;
    for (int y = y0; y < y0 + s; ++y)
        for (int x = x0; x < x0 + s; ++x) {
            const uint32_t v = x < p.width && y < p.height ? p.At(x, y) : 0;
            r += (v >> 16) & 0xFF, g += (v >> 8) & 0xFF, b += v & 0xFF;
        }
    const long n = static_cast<long>(s) * s;
    return static_cast<uint32_t>(((r / n) << 16) | ((g / n) << 8) | (b / n));
}

} // namespace

desktop::ScreenRect TargetWindow::BoardOnScreen() {
    desktop::ScreenRect w;
    if (!window_ || !desk_.WindowRect(window_, w)) return {};
    const desktop::ScreenRect& b = profile_.boardRect;
    return {w.left + b.left, w.top + b.top, w.left + b.right, w.top + b.bottom};
}

TargetCheck TargetWindow::Find(bool checkStart, int programColour, bool startFromPosition) {
    desktop::ScreenRect rect;
    if (!window_ || !desk_.WindowRect(window_, rect)) {
        window_ = 0;
        if (profile_.windowTitle.empty()) return TargetCheck::NotFound;
        desktop::WindowId visible = 0, visibleSized = 0, minimised = 0;
        for (desktop::WindowId w : desk_.TopLevelWindows()) {
            const std::u16string title = desk_.Title(w).substr(0, kTitleChars);
            if (title.find(profile_.windowTitle.substr(0, kTitleChars)) == std::u16string::npos) continue;
            if (desk_.IsMinimized(w)) {
                if (!minimised) minimised = w;
                continue;
            }
            if (!desk_.IsVisible(w)) continue;
            if (!visible) visible = w;
            // Of several windows with the title, the one of the registered size, not
            // simply the topmost: the title is matched as a part of any window's
            // title, so a terminal or a browser tab named after the program would
            // otherwise take the clicks meant for the board. A lone match of
            // another size is still taken, and reported as the wrong size.
            desktop::ScreenRect r;
            if (!visibleSized && desk_.WindowRect(w, r) && r.Width() == profile_.windowWidth &&
                r.Height() == profile_.windowHeight)
                visibleSized = w;
        }
        window_ = visibleSized ? visibleSized : visible ? visible : minimised;
        if (!window_ || !desk_.WindowRect(window_, rect)) {
            window_ = 0;
            return TargetCheck::NotFound;
        }
    }
    if (rect.Width() != profile_.windowWidth || rect.Height() != profile_.windowHeight) return TargetCheck::WrongSize;
    if (checkStart && !CheckStartPosition(programColour, startFromPosition)) return TargetCheck::NoStartPosition;
    return TargetCheck::Found;
}

namespace {

// Reads captures from a marked picture for as long as it lives.
class MarkedPicture {
public:
    MarkedPicture(const desktop::ScreenImage*& current, desktop::ScreenRect& currentRect,
                  const desktop::ScreenImage* marked, const desktop::ScreenRect& rect)
        : current_(current) {
        current = marked;
        currentRect = rect;
    }
    ~MarkedPicture() { current_ = nullptr; }
    MarkedPicture(const MarkedPicture&) = delete;
    MarkedPicture& operator=(const MarkedPicture&) = delete;

private:
    const desktop::ScreenImage*& current_;
};

} // namespace

desktop::ScreenRect MarkedPictureRect(const desktop::ScreenRect& rect) {
    const int w = std::max(rect.Width(), 8 * CellSize(rect.Width()));
    const int h = std::max(rect.Height(), 8 * CellSize(rect.Height()));
    return {rect.left, rect.top, rect.left + w, rect.top + h};
}

bool TargetWindow::Capture(const desktop::ScreenRect& rect, desktop::ScreenImage& out) {
    if (!marked_) return desk_.Capture(rect, out);
    // The picture starts at the marked rectangle's top-left corner and reaches as
    // far as it is large: past the rectangle where the board's eight cells round up.
    const desktop::ScreenRect m{markedRect_.left, markedRect_.top, markedRect_.left + marked_->width,
                                markedRect_.top + marked_->height};
    if (rect.left < m.left || rect.top < m.top || rect.right > m.right || rect.bottom > m.bottom ||
        marked_->width <= 0 || marked_->height <= 0 ||
        marked_->pixels.size() != size_t(marked_->width) * size_t(marked_->height))
        return false;
    out.width = rect.Width();
    out.height = rect.Height();
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        std::copy_n(marked_->pixels.begin() +
                        ptrdiff_t(size_t(rect.top - m.top + y) * size_t(marked_->width) + size_t(rect.left - m.left)),
                    out.width, out.pixels.begin() + ptrdiff_t(size_t(y) * size_t(out.width)));
    return true;
}

desktop::WindowId TargetWindow::Locate(const desktop::ScreenRect& screenRect, const desktop::ScreenImage* marked) {
    const desktop::WindowId w = desk_.WindowAt(screenRect.left, screenRect.top);
    desktop::ScreenRect rect;
    if (!w || !desk_.WindowRect(w, rect)) return 0;
    const MarkedPicture reading(marked_, markedRect_, marked, screenRect);
    window_ = w;
    profile_.windowTitle = desk_.Title(w).substr(0, kTitleChars);
    profile_.windowWidth = rect.Width();
    profile_.windowHeight = rect.Height();
    profile_.boardRect = {screenRect.left - rect.left, screenRect.top - rect.top, screenRect.right - rect.left,
                          screenRect.bottom - rect.top};
    // Calibration from a start position (or the position after black's first move):
    // A1 is empty, D5 black, and whichever of D4 and E5 differs more from black is white.
    profile_.boardColor = SampleCell(0, 0);
    profile_.firstColor = SampleCell(3, 4);
    const uint32_t d4 = SampleCell(3, 3), e5 = SampleCell(4, 4);
    const int64_t first = profile_.firstColor;
    profile_.secondColor = std::llabs(first - e5) < std::llabs(first - d4) ? d4 : e5;
    return w;
}

uint32_t TargetWindow::SampleCell(int column, int row) {
    const desktop::ScreenRect board = BoardOnScreen();
    const int cw = CellSize(board.Width()), ch = CellSize(board.Height());
    const int s = std::max(1, cw * 3 / 5);
    const int x = board.left + column * cw + (cw - s) / 2, y = board.top + row * ch + (ch - s) / 2;
    desktop::ScreenImage image;
    if (!Capture({x, y, x + s, y + s}, image)) return 0;
    const Picture p{image.width, image.height, std::move(image.pixels)};
    // The whole captured block, as the board's capture averages it, so that the
    // calibration colours and the classified squares come from the same pixels.
    return ToColorRef(MeanOfBlock(p, 0, 0, s));
}

int ClassifyColor(int64_t colour, const TargetProfile& profile) {
    if (colour < 0) return kUnclassified;
    const uint32_t c = static_cast<uint32_t>(colour);
    const int64_t d1 = Distance(c, profile.firstColor), d2 = Distance(c, profile.secondColor),
                  d0 = Distance(c, profile.boardColor);
    if (d1 < d2 && d1 < d0) return COLOR_BLACK;
    if (d2 < d1 && d2 < d0) return COLOR_WHITE;
    return 0;
}

bool TargetWindow::CaptureBoard(CapturedCells& cells) {
    const desktop::ScreenRect board = BoardOnScreen();
    const int cw = CellSize(board.Width()), ch = CellSize(board.Height());
    if (cw <= 0 || ch <= 0) return false;
    desktop::ScreenImage image;
    if (!Capture({board.left, board.top, board.left + 8 * cw, board.top + 8 * ch}, image)) return false;
    const Picture p{image.width, image.height, std::move(image.pixels)};
    // The sample block's side comes from the width for both directions.
    const int s = std::max(1, cw * 3 / 5);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const int x0 = column * cw + (cw - s) / 2, y0 = row * ch + (ch - s) / 2;
            cells[row * 8 + column] = ClassifyColor(ToColorRef(MeanOfBlock(p, x0, y0, s)));
        }
    }
    return true;
}

bool TargetWindow::CheckStartPosition(int programColour, bool startFromPosition,
                                      const desktop::ScreenImage* marked) {
    if (startFromPosition) return true;
    const MarkedPicture reading(marked_, markedRect_, marked, BoardOnScreen());
    CapturedCells cells{};
    if (!CaptureBoard(cells)) return false;
    return IsStartPosition(programColour == COLOR_BLACK ? 1 : 2, cells);
}

desktop::WindowId TargetWindow::FrontCandidate() {
    for (desktop::WindowId w : desk_.TopLevelWindows())
        if (w != window_ && desk_.TransientFor(w) == window_ && desk_.IsVisible(w)) return w;
    return window_;
}

bool TargetWindow::TargetInFront() {
    if (!window_) return false;
    const desktop::WindowId active = desk_.ActiveWindow();
    return active && (active == window_ || desk_.TransientFor(active) == window_);
}

bool TargetWindow::ActivateOnce() {
    if (!window_) return false;
    if (TargetInFront()) return true;
    desk_.Activate(FrontCandidate());
    return TargetInFront();
}

bool TargetWindow::TakesPoint(int x, int y) {
    desktop::ScreenRect r;
    if (!window_ || !desk_.WindowRect(window_, r) || !r.Contains(x, y)) return false;
    return desk_.WindowAt(x, y) == window_;
}

bool TargetWindow::ClickSquare(int column, int row, bool* covered) {
    if (covered) *covered = false;
    if (!ActivateOnce()) return false;
    const desktop::ScreenRect board = BoardOnScreen();
    const int x = board.left + static_cast<int>(board.Width() * (column + 0.5) * 0.125);
    const int y = board.top + static_cast<int>(board.Height() * (row + 0.5) * 0.125);
    // A window over the square (one kept above all others, say) would take the click.
    if (!TakesPoint(x, y)) {
        if (covered) *covered = true;
        return false;
    }
    int savedX = 0, savedY = 0;
    const bool saved = desk_.CursorPosition(savedX, savedY);
    bool ok = desk_.MoveCursor(x, y) && desk_.Button(desktop::MouseButton::Left, true);
    if (ok && profile_.clickWait) std::this_thread::sleep_for(std::chrono::milliseconds(profile_.clickWait));
    ok = desk_.Button(desktop::MouseButton::Left, false) && ok;
    if (saved) desk_.MoveCursor(savedX, savedY);
    return ok;
}

bool TargetWindow::RestoreSize() {
    if (!window_) return false;
    // The window manager takes its time over each change; the size and the place
    // are read once it is done (half a second at most).
    auto waitUntil = [this](auto done) {
        for (int tries = 0; tries < 50 && !done(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            desk_.Sync();
        }
    };
    if (desk_.IsMinimized(window_)) {
        desk_.Restore(window_);
        waitUntil([this] { return !desk_.IsMinimized(window_); });
    }
    if (desk_.IsMaximized(window_)) {
        desk_.Unmaximize(window_);
        waitUntil([this] { return !desk_.IsMaximized(window_); });
    }
    // The place is kept when the window lies wholly on one monitor.
    desktop::ScreenRect now;
    const desktop::ScreenRect screen = desk_.ScreenBounds();
    bool onMonitor = false;
    if (desk_.WindowRect(window_, now))
        for (const desktop::ScreenRect& m : desk_.Monitors())
            onMonitor =
                onMonitor || (now.left >= m.left && now.top >= m.top && now.right <= m.right && now.bottom <= m.bottom);
    const bool sent =
        onMonitor ? desk_.Resize(window_, profile_.windowWidth, profile_.windowHeight)
                  : desk_.MoveResize(window_, screen.left, screen.top, profile_.windowWidth, profile_.windowHeight);
    // The size is checked right after this: wait until the window has it, or the
    // check would still see the old one and ask the user again. A window that will
    // not take the size (one of a fixed size) is left after the same half second.
    if (sent)
        waitUntil([this] {
            desktop::ScreenRect r;
            return desk_.WindowRect(window_, r) && r.Width() == profile_.windowWidth &&
                   r.Height() == profile_.windowHeight;
        });
    return sent;
}

} // namespace desktoplink
