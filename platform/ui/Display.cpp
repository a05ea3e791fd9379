/*
 * Answers questions about the monitor layout from a stored list of rectangles, and lists, switches
 * and gives back display modes through x11modes. One process-wide ModeState carries the server
 * name, the journal path and the mode to give back. SetDisplayMode fills the remembered mode and
 * the journal before it applies a mode, and GiveBack clears both. RestoreDisplayModeLeftBehind
 * reads a journal that an ended process left, so the server name and journal path have to be set
 * before it runs.
 */
#include "platform/ui/Display.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/ui/Wnd.h"
#include "platform/ui/X11DisplayModes.h"

namespace ui {

void MonitorList::Refresh() {
    monitors_.clear();
    for (QScreen* s : QGuiApplication::screens()) {
        if (monitors_.size() >= size_t(kMaxMonitors)) break;
        QRect g = s->geometry();
        // Right and bottom are exclusive edges: a screen at 0 that is 1920 wide gets right 1920,
        // where QRect::right() would give 1919.
        monitors_.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
}

void MonitorList::Set(const std::vector<Rect>& monitors) {
    // The minimum caps the copy at kMaxMonitors and keeps the end iterator inside a shorter list:
    // of 20 rectangles the first 16 are taken.
    monitors_.assign(monitors.begin(), monitors.begin() + std::min<size_t>(monitors.size(), kMaxMonitors));
}

BOOL MonitorList::IsRectOnMonitor(int x, int y, int width, int height) const {
    // Each monitor is tested alone, so a rectangle that spans two fails: with an edge at 1920, x
    // 1900 and width 100 end at 2000.
    for (const Rect& m : monitors_)
        if (m.top <= y && y + height <= m.bottom && m.left <= x && x + width <= m.right) return TRUE;
    return FALSE;
}

Rect MonitorList::MonitorRectAt(const Rect& rect, const Rect& desktop) const {
    int x = rect.left + rect.Width() / 2;
    int y = rect.top + rect.Height() / 2;
    // Left and top are inclusive, right and bottom exclusive, so a centre on a shared edge has one
    // owner: x 1920 belongs to the monitor that starts at 1920, not to the one that ends there.
    for (const Rect& m : monitors_)
        if (m.left <= x && x < m.right && m.top <= y && y < m.bottom) return m;
    return desktop;
}

Rect MonitorList::VirtualScreenRect() const {
    // The seed is inside out so that the first monitor replaces all four edges, which holds for
    // coordinates within 10000 of the origin. An empty list returns the seed itself, with left
    // greater than right.
    Rect r{10000, 10000, -10000, -10000};
    for (const Rect& m : monitors_) {
        r.left = std::min(r.left, m.left);
        r.top = std::min(r.top, m.top);
        r.right = std::max(r.right, m.right);
        r.bottom = std::max(r.bottom, m.bottom);
    }
    return r;
}

void MonitorList::MoveWindowOnMonitor(CWnd* window, int x, int y, int width, int height) const {
    // Only the position falls back; the requested size is passed on unchanged.
    if (!IsRectOnMonitor(x, y, width, height)) {
        x = 0;
        y = 0;
    }
    window->MoveWindow(x, y, width, height);
    if (window->Widget()) window->Widget()->update();
}

double GetMonitorDpi(int x, int y) {
    // screenAt gives null for a point outside the screens, and the primary screen then stands in.
    QScreen* s = QGuiApplication::screenAt(QPoint(x, y));
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return 96.0;
    // The logical DPI leaves out the device pixel ratio: 96 at a ratio of 1.5 gives 144.
    return s->logicalDotsPerInchY() * s->devicePixelRatio();
}

namespace {

// The mode to give back. original is the id shown before the first switch and stays the same
// through later switches on that output.
struct Remembered {
    std::string display; // as the journal names it
    std::string output;
    unsigned long original = 0;
};

// remembered holds a value only while a mode is waiting to be given back; atExit and noted make
// the exit handler and the user's note happen once per process.
struct ModeState {
    std::string server;
    std::string journal;
    std::optional<Remembered> remembered;
    bool atExit = false;
    bool noted = false;
};

ModeState& State() {
    static ModeState state;
    return state;
}

// The X display of the modes: the one a caller named, else the program's own when
// its windows are on X.
std::optional<std::string> ModeDisplay() {
    // An empty string and nullopt differ here: empty means the program's own X display, nullopt
    // means there is no display whose modes can be read.
    if (!State().server.empty()) return State().server;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return std::string();
    return std::nullopt;
}

// Replaces the empty name of the program's own display by DISPLAY, so that a later process can
// tell whether a journal was written for the display it runs on.
std::string JournalName(const std::string& display) {
    if (!display.empty()) return display;
    const char* env = std::getenv("DISPLAY");
    return env ? env : "";
}

// Writes five lines in the order RestoreDisplayModeLeftBehind reads them: display, output,
// original id, shown id, process id. The inner block closes the stream before the rename, which
// puts the new file in place of the old in one step.
void WriteJournal(const Remembered& r, unsigned long shown) {
    const std::string& path = State().journal;
    if (path.empty()) return;
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << r.display << '\n' << r.output << '\n' << r.original << '\n' << shown << '\n' << ::getpid() << '\n';
        if (!out) return;
    }
    std::rename(temp.c_str(), path.c_str());
}

void RemoveJournal() {
    if (!State().journal.empty()) std::remove(State().journal.c_str());
}

// Clears the memory and the journal whether or not Apply succeeds, so a failure is reported once
// and not tried again. The display comes from the current server name, not from the remembered
// one, so that name must stay the same while a mode is remembered.
bool GiveBack() {
    ModeState& st = State();
    if (!st.remembered) return true;
    const Remembered r = *st.remembered;
    const std::string display = st.server.empty() ? std::string() : st.server;
    const bool ok = x11modes::Apply(display, r.output, r.original);
    st.remembered.reset();
    RemoveJournal();
    return ok;
}

void GiveBackAtExit() { GiveBack(); }

bool Usable(const x11modes::Mode& m) { return m.bits == 32 && m.width >= 800 && m.height >= 600; }

DisplayModeSwitching StateOf(const x11modes::OutputModes& modes) {
    switch (modes.status) {
    case x11modes::Status::Ok: break;
    case x11modes::Status::NoRandr: return DisplayModeSwitching::NoRandr;
    default: return DisplayModeSwitching::NoXDisplay;
    }
    // Modes that differ only in id count once: two ids for 1920 x 1080 at 60 leave one entry,
    // which is SingleMode. No usable mode at all gives SingleMode too.
    std::vector<DisplayMode> distinct;
    for (const x11modes::Mode& m : modes.modes) {
        const DisplayMode d{m.width, m.height, m.bits, m.frequency};
        if (Usable(m) && std::find(distinct.begin(), distinct.end(), d) == distinct.end()) distinct.push_back(d);
    }
    return distinct.size() > 1 ? DisplayModeSwitching::Available : DisplayModeSwitching::SingleMode;
}

// Says once per process why modes cannot be switched, when they cannot.
void NoteSwitching(DisplayModeSwitching state) {
    if (State().noted || state == DisplayModeSwitching::Available) return;
    State().noted = true;
    const std::u16string note = DisplayModeSwitchNote(state);
    std::fprintf(stderr, "%s\n", QString::fromStdU16String(note).toLocal8Bit().constData());
}

} // namespace

int ListDisplayModes(std::vector<DisplayMode>& table) {
    if (const std::optional<std::string> display = ModeDisplay()) {
        const x11modes::OutputModes modes = x11modes::Read(*display);
        if (modes.status == x11modes::Status::Ok) {
            NoteSwitching(StateOf(modes));
            int taken = 0;
            for (const x11modes::Mode& m : modes.modes) {
                const DisplayMode d{m.width, m.height, m.bits, m.frequency};
                // The search covers the whole table, so entries the caller already had there are
                // neither repeated nor counted.
                if (!Usable(m) || std::find(table.begin(), table.end(), d) != table.end()) continue;
                table.push_back(d);
                ++taken;
            }
            return taken;
        }
    }
    NoteSwitching(DisplayModeSwitchState());
    // Only the mode in use is known.
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return 0;
    // A depth of 24 or more counts as 32 bits, and the rate is rounded to the nearest whole
    // number: 59.94 becomes 60.
    DisplayMode mode{s->size().width(), s->size().height(), s->depth() >= 24 ? 32 : s->depth(),
                     int(s->refreshRate() + 0.5)};
    if (mode.bitsPerPixel != 32 || mode.width < 800 || mode.height < 600) return 0;
    if (std::find(table.begin(), table.end(), mode) == table.end()) table.push_back(mode);
    return 1;
}

BOOL SetDisplayMode(int width, int height, int bits, int frequency) {
    if (width < 0 || height < 0 || bits < 0 || frequency < 0) return GiveBack() ? TRUE : FALSE;
    const std::optional<std::string> display = ModeDisplay();
    if (!display) return FALSE;
    const x11modes::OutputModes modes = x11modes::Read(*display);
    if (modes.status != x11modes::Status::Ok) return FALSE;
    const auto wanted = std::find_if(modes.modes.begin(), modes.modes.end(), [&](const x11modes::Mode& m) {
        return m.width == width && m.height == height && m.bits == bits && m.frequency == frequency;
    });
    if (wanted == modes.modes.end()) return FALSE;
    ModeState& st = State();
    // Only one mode can be remembered, so when the primary output has changed, the earlier output
    // gets its mode back before the new one is recorded.
    if (st.remembered && st.remembered->output != modes.output) GiveBack();
    if (!st.remembered) {
        // Nothing was switched and nothing will be, so no journal is written. Once a mode is
        // remembered this test is skipped, and asking for the original mode by its numbers still
        // applies it.
        if (wanted->id == modes.current) return TRUE;
        st.remembered = Remembered{JournalName(*display), modes.output, modes.current};
    }
    // Written before the switch: a process that dies in it still has the mode given back.
    WriteJournal(*st.remembered, wanted->id);
    // State() was constructed before this registration, so at exit the handler runs before the
    // state is destroyed.
    if (!st.atExit) {
        st.atExit = true;
        std::atexit(GiveBackAtExit);
    }
    if (!x11modes::Apply(*display, modes.output, wanted->id)) {
        // The display may show either mode now: the next give-back settles it.
        return FALSE;
    }
    return TRUE;
}

DisplayModeSwitching DisplayModeSwitchState() {
    const std::optional<std::string> display = ModeDisplay();
    if (!display) return DisplayModeSwitching::NoXDisplay;
    return StateOf(x11modes::Read(*display));
}

std::u16string DisplayModeSwitchNote(DisplayModeSwitching state) {
    switch (state) {
    case DisplayModeSwitching::Available: return {};
    case DisplayModeSwitching::NoXDisplay:
        return u"表示モード: X ディスプレイ上ではないため、現在の表示モードのみ利用できます";
    case DisplayModeSwitching::NoRandr:
        return u"表示モード: X サーバーが RandR 拡張を持たないため、現在の表示モードのみ利用できます";
    case DisplayModeSwitching::SingleMode:
        return u"表示モード: ディスプレイが一つの表示モードしか提供しないため、切り替えはできません";
    }
    return {};
}

void SetDisplayModeServer(const std::string& displayName) { State().server = displayName; }

void SetDisplayModeJournal(const std::string& path) { State().journal = path; }

bool RestoreDisplayModeLeftBehind() {
    ModeState& st = State();
    if (st.journal.empty()) return false;
    std::ifstream in(st.journal);
    if (!in) return false;
    std::string displayName, output, original, shown, writer;
    std::getline(in, displayName);
    std::getline(in, output);
    std::getline(in, original);
    std::getline(in, shown);
    std::getline(in, writer);
    in.close();
    // The program that switched is still running (a second start): the mode is its own to give back.
    const long pid = std::strtol(writer.c_str(), nullptr, 10);
    // Signal 0 only tests whether the process exists; EPERM means it exists under another user. A
    // missing or unreadable id parses as 0 and counts as ended. The early return leaves the
    // journal to its writer.
    if (pid > 0 && pid != long(::getpid()) && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)) return false;
    const std::optional<std::string> display = ModeDisplay();
    // From here on the journal is used up: unless this process remembers a mode, it is removed
    // below even when nothing could be restored.
    bool restored = false;
    if (display && !output.empty() && JournalName(*display) == displayName) {
        const unsigned long originalId = std::strtoul(original.c_str(), nullptr, 10);
        const unsigned long shownId = std::strtoul(shown.c_str(), nullptr, 10);
        const x11modes::OutputModes modes = x11modes::Read(*display);
        // Only a display that still shows the switched mode: one the user has set
        // since is left alone.
        const bool offered = std::any_of(modes.modes.begin(), modes.modes.end(),
                                         [&](const x11modes::Mode& m) { return m.id == originalId; });
        if (modes.status == x11modes::Status::Ok && modes.output == output && modes.current == shownId && offered)
            restored = x11modes::Apply(*display, output, originalId);
    }
    // Only the program's own display affects its screens; a named server does not. User input is
    // held back so that no click or key is handled during this step.
    if (restored && display->empty()) {
        // The program's screens take the new size before anything measures them.
        QGuiApplication::sync();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The remembered mode of this process, when it has one, keeps the file.
    if (!st.remembered) RemoveJournal();
    return restored;
}

} // namespace ui
