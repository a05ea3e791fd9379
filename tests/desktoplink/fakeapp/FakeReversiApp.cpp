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
//   newgame                the position was set back to the start ('n' key or the
//                          new-game button above the board)
//   banner <colour>        the pass banner is shown over the board for that colour
//   click <square>         the left button was pressed on that square (with
//                          --report-clicks 1)
//
// Options: --title TEXT, --size WxH, --board X,Y,SIZE (the board's square inside
// the window), --app-side 1|2 (the colour this program plays; 0: none, the user
// plays both), --reply-ms N (its thinking time), --colors BOARD,BLACK,WHITE as
// RRGGBB, --transient (open a small popup owned by the window at once),
// --resizable 1 (a window manager may resize and maximise it; otherwise its size is
// fixed).
//
// Habits of real reversi programs, each off by default:
//   --animate-ms N   flipped discs turn over in three steps over N ms (the move is
//                    said once the last step is drawn)
//   --banner 1       a pass is shown as a banner across the middle of the board
//                    (400 ms after the move before it is drawn), and the game
//                    waits until the banner is clicked away
//   --banner-on-signal 1  with --banner: each banner waits for a SIGUSR1 instead
//                    of its 400 ms (a signal that comes first lets the next pass's
//                    banner show at once), so that a test shows it only once the
//                    link has seen the move before it
//   --gradient 1     discs are shaded from a light centre to a dark rim
//   --grid 1         a textured board: every square carries a lighter dot pattern
// --start CELLS (64 of '.', 'X' black, 'O' white, row by row) with --start-side
// 1|2 makes every game, the first and each new one, begin from that position.
// A new-game button sits above the board (at 40,15, 100 x 30).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
    int animateMs = 0;
    bool banner = false;
    bool bannerOnSignal = false;
    bool gradient = false;
    bool texture = false;
    std::string start;
    int startSide = 1;
    bool reportClicks = false;
    bool resizable = false;
};

// SIGUSR1 writes a byte here; the event loop reads it.
int gSignalPipe[2] = {-1, -1};

void OnBannerSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

constexpr int kButtonX = 40, kButtonY = 15, kButtonW = 100, kButtonH = 30;

long NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// A shade between two RRGGBB colours (step of steps).
unsigned long Blend(unsigned long a, unsigned long b, int step, int steps) {
    unsigned long out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const long ca = static_cast<long>((a >> shift) & 0xFF), cb = static_cast<long>((b >> shift) & 0xFF);
        out |= static_cast<unsigned long>(ca + (cb - ca) * step / steps) << shift;
    }
    return out;
}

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
        if (key == "--animate-ms") o.animateMs = std::atoi(v);
        if (key == "--banner") o.banner = std::string(v) == "1";
        if (key == "--banner-on-signal") o.bannerOnSignal = std::string(v) == "1";
        if (key == "--gradient") o.gradient = std::string(v) == "1";
        if (key == "--grid") o.texture = std::string(v) == "1";
        if (key == "--start") o.start = v;
        if (key == "--report-clicks") o.reportClicks = std::string(v) == "1";
        if (key == "--resizable") o.resizable = std::string(v) == "1";
        if (key == "--start-side") o.startSide = std::atoi(v);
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
        hints.flags = o_.resizable ? PPosition : PPosition | PMinSize | PMaxSize;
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
            if (animating_ && NowMs() >= nextFrameMs_) {
                NextFrame();
                continue;
            }
            if (bannerDue_ && NowMs() >= bannerAtMs_) {
                bannerDue_ = false;
                bannerShown_ = true;
                Draw();
                char line[64];
                std::snprintf(line, sizeof line, "banner %d", passColour_);
                Say(line);
                continue;
            }
            if (AppToMove() && !waiting_) {
                waiting_ = true;
                replyAtMs_ = NowMs() + o_.replyMs;
            }
            if (waiting_ && NowMs() >= replyAtMs_) {
                waiting_ = false;
                Reply();
                continue;
            }
            long wait = -1;
            if (animating_) wait = nextFrameMs_ - NowMs();
            if (bannerDue_) wait = wait < 0 ? bannerAtMs_ - NowMs() : std::min(wait, bannerAtMs_ - NowMs());
            if (waiting_) wait = wait < 0 ? replyAtMs_ - NowMs() : std::min(wait, replyAtMs_ - NowMs());
            pollfd p[2] = {{fd, POLLIN, 0}, {gSignalPipe[0], POLLIN, 0}};
            poll(p, gSignalPipe[0] >= 0 ? 2 : 1,
                 wait < 0 && !animating_ && !waiting_ && !bannerDue_ ? -1 : static_cast<int>(std::max(0L, wait)));
            if (gSignalPipe[0] >= 0 && (p[1].revents & POLLIN)) {
                char bytes[16];
                const ssize_t n = ::read(gSignalPipe[0], bytes, sizeof bytes);
                for (ssize_t i = 0; i < n; ++i) ReleaseBanner();
            }
        }
    }

private:
    bool AppToMove() const { return mapped_ && !Busy() && o_.appSide != 0 && board_.GetSideToMove() == o_.appSide; }
    bool Busy() const { return animating_ || bannerShown_ || bannerDue_ || bannerHeld_; }

    // A signal: the banner held for it shows now, or the next one will at once.
    void ReleaseBanner() {
        if (bannerHeld_) {
            bannerHeld_ = false;
            bannerDue_ = true;
            bannerAtMs_ = NowMs();
        } else {
            ++bannerReleases_;
        }
    }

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
            const int bx = e.xbutton.x, by = e.xbutton.y;
            if (bx >= kButtonX && bx < kButtonX + kButtonW && by >= kButtonY && by < kButtonY + kButtonH) {
                NewGame();
                return;
            }
            if (bannerShown_) {
                int left = 0, top = 0, width = 0, height = 0;
                BannerRect(left, top, width, height);
                if (bx >= left && bx < left + width && by >= top && by < top + height) DismissBanner();
                return;
            }
            if (animating_) return;
            const int cell = o_.boardSize / 8;
            const int column = (e.xbutton.x - o_.boardX) / cell, row = (e.xbutton.y - o_.boardY) / cell;
            if (e.xbutton.x < o_.boardX || e.xbutton.y < o_.boardY || column > 7 || row > 7) return;
            if (o_.reportClicks) {
                char line[64];
                std::snprintf(line, sizeof line, "click %d", row * 8 + column);
                Say(line);
            }
            const int side = board_.GetSideToMove();
            if (side == 0 || side == o_.appSide) return;
            Play(row * 8 + column, side);
        } else if (e.type == KeyPress) {
            const KeySym k = XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0);
            if (k == XK_n) NewGame();
        }
    }

    void Restart() {
        if (o_.start.size() == 64) {
            BoardCells cells{};
            for (size_t i = 0; i < 64; ++i)
                cells[i] = o_.start[i] == 'X' ? COLOR_BLACK : o_.start[i] == 'O' ? COLOR_WHITE : 0;
            board_.SetCells(cells);
            board_.SetSideToMove(o_.startSide);
        } else {
            board_.SetStartPosition();
            board_.SetSideToMove(COLOR_BLACK);
        }
        animating_ = false;
        bannerShown_ = false;
        bannerDue_ = false;
        bannerHeld_ = false;
        waiting_ = false;
    }

    void NewGame() {
        Restart();
        Draw();
        Say("newgame");
    }

    // The banner across the middle of the board.
    void BannerRect(int& left, int& top, int& width, int& height) const {
        const int cell = o_.boardSize / 8;
        left = o_.boardX + cell / 2;
        top = o_.boardY + 3 * cell + cell * 2 / 5;
        width = 7 * cell;
        height = cell * 6 / 5;
    }

    void DismissBanner() {
        bannerShown_ = false;
        Draw();
        char line[64];
        std::snprintf(line, sizeof line, "pass %d", passColour_);
        Say(line);
        if (board_.GetSideToMove() != o_.appSide) Say("turn");
    }

    // The animation's next step; at its end the move is told.
    void NextFrame() {
        ++frame_;
        if (frame_ >= 3) {
            animating_ = false;
            Draw();
            AfterMove();
            return;
        }
        nextFrameMs_ = NowMs() + std::max(1, o_.animateMs / 3);
        Draw();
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
        if (Busy() || !board_.IsLegalMove(square, side)) return;
        const uint64_t before = side == COLOR_BLACK ? board_.White() : board_.Black();
        board_.PlayMove(static_cast<uint8_t>(square), static_cast<uint8_t>(side));
        const uint64_t after = side == COLOR_BLACK ? board_.White() : board_.Black();
        lastSquare_ = square;
        lastSide_ = side;
        flipped_ = before & ~after;
        if (o_.animateMs > 0 && flipped_) {
            animating_ = true;
            frame_ = 0;
            nextFrameMs_ = NowMs() + std::max(1, o_.animateMs / 3);
            Draw();
            return;
        }
        Draw();
        AfterMove();
    }

    void AfterMove() {
        const int square = lastSquare_, side = lastSide_;
        char line[64];
        std::snprintf(line, sizeof line, "move %d %d", square, side);
        Say(line);
        const int next = board_.GetSideToMove();
        if (next == 0) {
            Say("end");
            return;
        }
        if (next == side) {
            passColour_ = OpponentColour(side);
            if (o_.banner && o_.bannerOnSignal) {
                if (bannerReleases_ > 0) {
                    --bannerReleases_;
                    bannerDue_ = true;
                    bannerAtMs_ = NowMs();
                } else {
                    bannerHeld_ = true;
                }
                return;
            }
            if (o_.banner) {
                bannerDue_ = true;
                bannerAtMs_ = NowMs() + 400;
                return;
            }
            std::snprintf(line, sizeof line, "pass %d", passColour_);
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
        // The new-game button.
        XSetForeground(dpy_, gc_, 0xD8D8E0);
        XFillRectangle(dpy_, win_, gc_, kButtonX, kButtonY, kButtonW, kButtonH);
        XSetForeground(dpy_, gc_, 0x404050);
        XDrawRectangle(dpy_, win_, gc_, kButtonX, kButtonY, kButtonW - 1, kButtonH - 1);
        XDrawString(dpy_, win_, gc_, kButtonX + 22, kButtonY + 19, "New game", 8);
        XSetForeground(dpy_, gc_, o_.boardColor);
        XFillRectangle(dpy_, win_, gc_, o_.boardX, o_.boardY, static_cast<unsigned>(8 * cell),
                       static_cast<unsigned>(8 * cell));
        if (o_.texture) {
            // A cloth-like pattern: a lighter dot every four pixels.
            XSetForeground(dpy_, gc_, Blend(o_.boardColor, 0xFFFFFF, 1, 6));
            for (int y = o_.boardY + 1; y < o_.boardY + 8 * cell; y += 4)
                for (int x = o_.boardX + 1 + (y / 4) % 2 * 2; x < o_.boardX + 8 * cell; x += 4)
                    XDrawPoint(dpy_, win_, gc_, x, y);
        }
        XSetForeground(dpy_, gc_, 0x003018);
        for (int i = 0; i <= 8; ++i) {
            XDrawLine(dpy_, win_, gc_, o_.boardX + i * cell, o_.boardY, o_.boardX + i * cell, o_.boardY + 8 * cell);
            XDrawLine(dpy_, win_, gc_, o_.boardX, o_.boardY + i * cell, o_.boardX + 8 * cell, o_.boardY + i * cell);
        }
        const int m = cell / 8;
        for (int sq = 0; sq < 64; ++sq) {
            const int c = board_.GetCell(sq % 8, sq / 8);
            if (!c) continue;
            const int x = o_.boardX + (sq % 8) * cell + m, y = o_.boardY + (sq / 8) * cell + m;
            const int d = cell - 2 * m;
            if (animating_ && (flipped_ >> sq & 1)) {
                // Turning over: the old colour thinning, the edge, the new colour widening.
                const int widths[3] = {d / 2, std::max(2, d / 8), d / 2};
                const unsigned long colours[3] = {c == COLOR_BLACK ? o_.whiteColor : o_.blackColor, 0x808080,
                                                  c == COLOR_BLACK ? o_.blackColor : o_.whiteColor};
                const int w = widths[frame_];
                XSetForeground(dpy_, gc_, colours[frame_]);
                XFillArc(dpy_, win_, gc_, x + (d - w) / 2, y, static_cast<unsigned>(w), static_cast<unsigned>(d), 0,
                         360 * 64);
                continue;
            }
            DrawDisc(x, y, d, c == COLOR_BLACK ? o_.blackColor : o_.whiteColor);
        }
        if (bannerShown_) {
            int left = 0, top = 0, width = 0, height = 0;
            BannerRect(left, top, width, height);
            XSetForeground(dpy_, gc_, 0x202848);
            XFillRectangle(dpy_, win_, gc_, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height));
            XSetForeground(dpy_, gc_, 0xF0E0A0);
            XDrawRectangle(dpy_, win_, gc_, left + 2, top + 2, static_cast<unsigned>(width - 5),
                           static_cast<unsigned>(height - 5));
            const char* text =
                passColour_ == COLOR_BLACK ? "Black passes - click to continue" : "White passes - click to continue";
            XDrawString(dpy_, win_, gc_, left + width / 2 - 95, top + height / 2 + 5, text,
                        static_cast<int>(std::strlen(text)));
        }
        XFlush(dpy_);
    }

    void DrawDisc(int x, int y, int d, unsigned long colour) {
        if (!o_.gradient) {
            XSetForeground(dpy_, gc_, colour);
            XFillArc(dpy_, win_, gc_, x, y, static_cast<unsigned>(d), static_cast<unsigned>(d), 0, 360 * 64);
            return;
        }
        // Grey shading: a dark rim to a lighter centre, as a lit stone.
        const unsigned long rim = Blend(colour, 0x000000, 2, 5), centre = Blend(colour, 0xFFFFFF, 1, 3);
        const int rings = 6;
        for (int i = 0; i < rings; ++i) {
            const int inset = i * d / (2 * rings + 2);
            XSetForeground(dpy_, gc_, Blend(rim, centre, i, rings - 1));
            XFillArc(dpy_, win_, gc_, x + inset, y + inset, static_cast<unsigned>(d - 2 * inset),
                     static_cast<unsigned>(d - 2 * inset), 0, 360 * 64);
        }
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
    long replyAtMs_ = 0;
    bool animating_ = false;
    int frame_ = 0;
    long nextFrameMs_ = 0;
    uint64_t flipped_ = 0;
    int lastSquare_ = -1, lastSide_ = 0;
    bool bannerShown_ = false;
    bool bannerDue_ = false;
    bool bannerHeld_ = false; // waiting for its signal
    int bannerReleases_ = 0;  // signals that came before their banner
    long bannerAtMs_ = 0;
    int passColour_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "fake reversi: no display\n");
        return 2;
    }
    CReversiBoard::InitTables();
    const Options options = Parse(argc, argv);
    if (options.bannerOnSignal) {
        if (::pipe(gSignalPipe) != 0) return 2;
        struct sigaction action {};
        action.sa_handler = OnBannerSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGUSR1, &action, nullptr);
    }
    App app(dpy, options);
    return app.Run();
}
