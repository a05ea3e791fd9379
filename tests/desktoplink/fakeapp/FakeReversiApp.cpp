// A small reversi program of our own for the desktop-link tests: one X11 window
// with a board drawn in flat colours, on which the user plays one colour with the
// mouse while the program plays the other. It tells the test what it did on
// standard output, one line per event, each written after the screen shows it:
//
//   ready <window id>      the window is mapped and drawn
//   move <square> <colour> a move was played and drawn (colour 1 black, 2 white)
//   pass <colour>          that colour had no move
//   turn                   the user is to move (after the moves before it are drawn)
//   end                    the game is over
//   newgame                the position was set back to the start ('n' key)
//
// Options: --title TEXT, --size WxH, --board X,Y,SIZE (the board's square inside
// the window), --app-side 1|2 (the colour this program plays; 0: none, the user
// plays both), --reply-ms N (its thinking time), --colors BOARD,BLACK,WHITE as
// RRGGBB, --transient (open a small popup owned by the window at once).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/engine/ReversiBoard.h"

namespace {

struct Options {
    std::string title = "Fake Reversi";
    int width = 480, height = 520;
    int boardX = 40, boardY = 60, boardSize = 400;
    int appSide = 2;
    int replyMs = 0;
    unsigned long boardColor = 0x008040, blackColor = 0x101010, whiteColor = 0xF0F0F0;
    bool transient = false;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* v = argv[i + 1];
        if (key == "--title") o.title = v;
        if (key == "--size") std::sscanf(v, "%dx%d", &o.width, &o.height);
        if (key == "--board") std::sscanf(v, "%d,%d,%d", &o.boardX, &o.boardY, &o.boardSize);
        if (key == "--app-side") o.appSide = std::atoi(v);
        if (key == "--reply-ms") o.replyMs = std::atoi(v);
        if (key == "--colors") std::sscanf(v, "%lx,%lx,%lx", &o.boardColor, &o.blackColor, &o.whiteColor);
        if (key == "--transient") o.transient = std::string(v) == "1";
    }
    return o;
}

class App {
public:
    App(Display* d, const Options& o) : dpy_(d), o_(o) {
        const int screen = DefaultScreen(dpy_);
        win_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 20, 20, static_cast<unsigned>(o_.width),
                                   static_cast<unsigned>(o_.height), 0, 0, 0xC0C0C0);
        XStoreName(dpy_, win_, o_.title.c_str());
        const Atom netWmName = XInternAtom(dpy_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
        XChangeProperty(dpy_, win_, netWmName, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(o_.title.c_str()), static_cast<int>(o_.title.size()));
        XSizeHints hints{};
        hints.flags = PPosition | PMinSize | PMaxSize;
        hints.x = 20, hints.y = 20;
        hints.min_width = hints.max_width = o_.width;
        hints.min_height = hints.max_height = o_.height;
        XSetWMNormalHints(dpy_, win_, &hints);
        XSelectInput(dpy_, win_, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);
        gc_ = XCreateGC(dpy_, win_, 0, nullptr);
        XMapRaised(dpy_, win_);
        Restart();
        if (o_.transient) {
            popup_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 60, 60, 160, 80, 0, 0, 0xE0E0E0);
            XSetTransientForHint(dpy_, popup_, win_);
            XStoreName(dpy_, popup_, "Fake Reversi - pass");
            XSelectInput(dpy_, popup_, ExposureMask);
            XMapRaised(dpy_, popup_);
        }
    }

    int Run() {
        const int fd = ConnectionNumber(dpy_);
        for (;;) {
            while (XPending(dpy_)) {
                XEvent e;
                XNextEvent(dpy_, &e);
                Handle(e);
            }
            if (AppToMove() && !waiting_) {
                waiting_ = true;
                if (o_.replyMs == 0) {
                    waiting_ = false;
                    Reply();
                    continue;
                }
            }
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, waiting_ ? o_.replyMs : -1);
            if (ready == 0 && waiting_) {
                waiting_ = false;
                Reply();
            }
        }
    }

private:
    bool AppToMove() const { return mapped_ && o_.appSide != 0 && board_.GetSideToMove() == o_.appSide; }

    void Handle(const XEvent& e) {
        if (e.type == Expose && e.xexpose.window == popup_) popupShown_ = true;
        if (e.type == Expose && e.xexpose.window == win_ && e.xexpose.count == 0) {
            Draw();
            windowShown_ = true;
        }
        if (e.type == Expose && !mapped_ && windowShown_ && (!popup_ || popupShown_)) {
            mapped_ = true;
            char line[64];
            std::snprintf(line, sizeof line, "ready %lu", static_cast<unsigned long>(win_));
            Say(line);
        } else if (e.type == ButtonPress && e.xbutton.window == win_ && e.xbutton.button == Button1) {
            const int cell = o_.boardSize / 8;
            const int column = (e.xbutton.x - o_.boardX) / cell, row = (e.xbutton.y - o_.boardY) / cell;
            if (e.xbutton.x < o_.boardX || e.xbutton.y < o_.boardY || column > 7 || row > 7) return;
            const int side = board_.GetSideToMove();
            if (side == 0 || side == o_.appSide) return;
            Play(row * 8 + column, side);
        } else if (e.type == KeyPress) {
            const KeySym k = XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0);
            if (k == XK_n) {
                Restart();
                Draw();
                Say("newgame");
            }
        }
    }

    void Restart() {
        board_.SetStartPosition();
        board_.SetSideToMove(COLOR_BLACK);
    }

    void Reply() {
        const int side = board_.GetSideToMove();
        if (side != o_.appSide) return;
        int best = -1, bestFlips = 0;
        for (int sq = 0; sq < 64; ++sq) {
            BoardPlanes after{};
            if (!board_.IsLegalMove(sq, side) || !board_.PreviewMove(sq, side, after)) continue;
            const int flips = std::popcount(after.black ^ board_.Black());
            if (flips > bestFlips) best = sq, bestFlips = flips;
        }
        if (best >= 0) Play(best, side);
    }

    void Play(int square, int side) {
        if (!board_.IsLegalMove(square, side)) return;
        board_.PlayMove(static_cast<uint8_t>(square), static_cast<uint8_t>(side));
        Draw();
        char line[64];
        std::snprintf(line, sizeof line, "move %d %d", square, side);
        Say(line);
        const int next = board_.GetSideToMove();
        if (next == 0) {
            Say("end");
            return;
        }
        if (next == side) {
            std::snprintf(line, sizeof line, "pass %d", OpponentColour(side));
            Say(line);
        }
        if (next != o_.appSide) Say("turn");
    }

    void Say(const char* line) {
        XSync(dpy_, False);
        std::printf("%s\n", line);
        std::fflush(stdout);
    }

    void Draw() {
        const int cell = o_.boardSize / 8;
        XSetForeground(dpy_, gc_, o_.boardColor);
        XFillRectangle(dpy_, win_, gc_, o_.boardX, o_.boardY, static_cast<unsigned>(8 * cell),
                       static_cast<unsigned>(8 * cell));
        XSetForeground(dpy_, gc_, 0x003018);
        for (int i = 0; i <= 8; ++i) {
            XDrawLine(dpy_, win_, gc_, o_.boardX + i * cell, o_.boardY, o_.boardX + i * cell, o_.boardY + 8 * cell);
            XDrawLine(dpy_, win_, gc_, o_.boardX, o_.boardY + i * cell, o_.boardX + 8 * cell, o_.boardY + i * cell);
        }
        const int m = cell / 8;
        for (int sq = 0; sq < 64; ++sq) {
            const int c = board_.GetCell(sq % 8, sq / 8);
            if (!c) continue;
            XSetForeground(dpy_, gc_, c == COLOR_BLACK ? o_.blackColor : o_.whiteColor);
            XFillArc(dpy_, win_, gc_, o_.boardX + (sq % 8) * cell + m, o_.boardY + (sq / 8) * cell + m,
                     static_cast<unsigned>(cell - 2 * m), static_cast<unsigned>(cell - 2 * m), 0, 360 * 64);
        }
        XFlush(dpy_);
    }

    Display* dpy_;
    Options o_;
    Window win_ = 0;
    Window popup_ = 0;
    GC gc_ = nullptr;
    CReversiBoard board_;
    bool mapped_ = false;
    bool windowShown_ = false;
    bool popupShown_ = false;
    bool waiting_ = false;
};

} // namespace

int main(int argc, char** argv) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "fake reversi: no display\n");
        return 2;
    }
    CReversiBoard::InitTables();
    App app(dpy, Parse(argc, argv));
    return app.Run();
}
