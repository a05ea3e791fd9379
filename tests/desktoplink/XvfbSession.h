#pragma once
// A private X server (Xvfb on a display number of the tests' own band), optionally with a
// window manager, and the fake reversi program running on it. Tests that need them
// skip when Xvfb is not installed.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/PrivateDisplayNumber.h"

extern char** environ;

namespace xtest {

inline bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        const size_t end = all.find(':', start);
        const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Reads one line from fd, waiting for it at most boundMs (a guard against a hung
// child, not a timing the test depends on). Empty on end of file or timeout.
inline std::string ReadLine(int fd, std::string& pending, int boundMs = 30000) {
    for (;;) {
        const size_t nl = pending.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return line;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, boundMs) <= 0) return {};
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return {};
        pending.append(buf, static_cast<size_t>(n));
    }
}

// Starts program with args and DISPLAY set; its standard output comes back on outFd.
inline pid_t Spawn(const std::vector<std::string>& args, const std::string& display, int* outFd,
                   const std::string& home = {}) {
    int out[2] = {-1, -1};
    if (outFd && ::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        if (!home.empty() && v.rfind("HOME=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    if (!home.empty()) env.push_back("HOME=" + home);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (outFd) {
        ::close(out[1]);
        *outFd = out[0];
    }
    return pid;
}

inline void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

class XvfbServer {
public:
    ~XvfbServer() {
        Stop(wm_);
        Stop(server_);
        if (wmHome_.size()) std::system(("rm -rf '" + wmHome_ + "'").c_str());
    }

    // False (with why) when no server could be started here.
    bool Start(bool windowManager, std::string& why) {
        if (!OnPath("Xvfb")) {
            why = "Xvfb is not installed";
            return false;
        }
        // A number of the tests' own band: another server may take the same one
        // between the look and the start, and then the next one is tried.
        testsupport::PrivateDisplayNumbers numbers;
        std::string number;
        for (int attempt = 0; attempt < 8 && number.empty(); ++attempt) {
            const int n = numbers.Next();
            if (n < 0) break;
            number = Launch(n);
        }
        if (number.empty()) {
            why = "Xvfb did not start";
            return false;
        }
        display_ = ":" + number;
        if (windowManager) {
            if (!OnPath("openbox")) {
                why = "openbox is not installed";
                return false;
            }
            char home[] = "/tmp/desktoplink-wm-XXXXXX";
            if (::mkdtemp(home)) wmHome_ = home;
            // The window manager runs its start-up command once it manages windows;
            // windows mapped before that would wait unmanaged.
            int out = -1;
            wm_ = Spawn({"openbox", "--sm-disable", "--startup", "echo managing"}, display_, &out, wmHome_);
            std::string wmPending;
            std::string line = "-";
            while (out >= 0 && !line.empty() && line != "managing") line = ReadLine(out, wmPending);
            if (out >= 0) ::close(out);
            if (wm_ <= 0 || line != "managing") {
                why = "the window manager did not start";
                return false;
            }
        }
        return true;
    }

    const std::string& Display() const { return display_; }

private:
    // Starts Xvfb on display n; the number once it is ready, empty when it did not
    // start (the number was taken meanwhile, say).
    std::string Launch(int n) {
        int fds[2];
        if (::pipe(fds) != 0) return {};
        const std::string fd = std::to_string(fds[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> args = {"Xvfb", ":" + std::to_string(n), "-displayfd", fd,   "-screen",
                                         "0",    "1024x768x24",           "-nolisten",  "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int devnull = ::open("/dev/null", O_WRONLY);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
        if (posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) server_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(devnull);
        ::close(fds[1]);
        std::string pending;
        const std::string number = server_ > 0 ? ReadLine(fds[0], pending) : std::string();
        ::close(fds[0]);
        if (number.empty()) {
            Stop(server_);
            return {};
        }
        return number;
    }

    pid_t server_ = -1;
    pid_t wm_ = -1;
    std::string display_;
    std::string wmHome_;
};

// A window of the test's own over the desktop that no window manager places and
// that never takes the focus, as this program's panel and overlays: a plain
// coloured one (background as 0xRRGGBB), or an invisible one that only takes the
// input over its rectangle.
class OwnWindow {
public:
    OwnWindow(const std::string& display, int left, int top, int right, int bottom, bool visible = true,
              unsigned long background = 0x3050A0)
        : dpy_(XOpenDisplay(display.c_str())) {
        if (!dpy_) return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = background;
        const auto w = static_cast<unsigned>(right - left), h = static_cast<unsigned>(bottom - top);
        window_ = visible ? XCreateWindow(dpy_, DefaultRootWindow(dpy_), left, top, w, h, 0, CopyFromParent,
                                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a)
                          : XCreateWindow(dpy_, DefaultRootWindow(dpy_), left, top, w, h, 0, 0, InputOnly,
                                          CopyFromParent, CWOverrideRedirect, &a);
        XMapRaised(dpy_, window_);
        XSync(dpy_, False);
    }
    ~OwnWindow() {
        if (!dpy_) return;
        XDestroyWindow(dpy_, window_);
        XCloseDisplay(dpy_);
    }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;
    // Back in front of every other window.
    void Raise() {
        if (!dpy_) return;
        XRaiseWindow(dpy_, window_);
        XSync(dpy_, False);
    }

private:
    Display* dpy_;
    Window window_ = 0;
};

// The desktop behind every window: a window of the test's own at the bottom of the
// stack over the whole screen that counts the button presses reaching it (a click
// that misses the other program's window lands here).
class Backdrop {
public:
    explicit Backdrop(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
        if (!dpy_) return;
        const int screen = DefaultScreen(dpy_);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0x506070;
        a.event_mask = ButtonPressMask;
        window_ = XCreateWindow(dpy_, RootWindow(dpy_, screen), 0, 0, static_cast<unsigned>(DisplayWidth(dpy_, screen)),
                                static_cast<unsigned>(DisplayHeight(dpy_, screen)), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
        XMapWindow(dpy_, window_);
        XLowerWindow(dpy_, window_);
        XSync(dpy_, False);
    }
    ~Backdrop() {
        if (!dpy_) return;
        XDestroyWindow(dpy_, window_);
        XCloseDisplay(dpy_);
    }
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;

    // The presses that reached the backdrop so far.
    int Presses() {
        if (!dpy_) return -1;
        XSync(dpy_, False);
        XEvent e;
        while (XCheckWindowEvent(dpy_, window_, ButtonPressMask, &e)) ++presses_;
        return presses_;
    }

private:
    Display* dpy_;
    Window window_ = 0;
    int presses_ = 0;
};

// The fake reversi program on a display; its event lines are read with Expect.
class FakeReversi {
public:
    FakeReversi(const std::string& display, std::vector<std::string> args) {
        args.insert(args.begin(), KS_FAKE_REVERSI);
        pid_ = Spawn(args, display, &out_);
    }
    ~FakeReversi() {
        Stop(pid_);
        if (out_ >= 0) ::close(out_);
    }
    FakeReversi(const FakeReversi&) = delete;
    FakeReversi& operator=(const FakeReversi&) = delete;

    // The next line, waiting at most boundMs for it (empty when none came).
    std::string NextLine(int boundMs = 30000) { return ReadLine(out_, pending_, boundMs); }
    // Reads lines up to the first that starts with prefix; returns it (empty when
    // the program ended or said nothing more).
    std::string Expect(const std::string& prefix) {
        for (;;) {
            const std::string line = NextLine();
            if (line.empty() || line.rfind(prefix, 0) == 0) return line;
        }
    }
    // Sends the program a SIGUSR1 (see --banner-on-signal).
    void Signal() {
        if (pid_ > 0) ::kill(pid_, SIGUSR1);
    }
    // The window id from the "ready" line.
    unsigned long WaitReady() {
        const std::string line = Expect("ready ");
        return line.empty() ? 0 : std::stoul(line.substr(6));
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

} // namespace xtest
