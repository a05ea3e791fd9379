#pragma once
// A private X server whose display modes can be switched: Xorg with the dummy
// video driver on a display number it picks itself, from a configuration of the
// test's own that offers 1024x768 (the start mode), 1280x1024 and 800x600 beside
// the driver's built-in modes. Xvfb offers a single mode, so the tests of display
// modes use this one; they skip where Xorg or the driver is missing or the server
// cannot start (Xorg needs root or its set-uid wrapper).
//
// The screen's size is read here with plain Xlib, apart from the code under test.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

class XorgDummyServer {
public:
    XorgDummyServer() = default;
    ~XorgDummyServer() { Stop(); }
    XorgDummyServer(const XorgDummyServer&) = delete;
    XorgDummyServer& operator=(const XorgDummyServer&) = delete;

    // False (with why) when no server could be started here.
    bool Start(std::string& why) {
        const char* driver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
        if (!OnPath("Xorg") || ::access(driver, R_OK) != 0) {
            why = "Xorg with the dummy video driver is not installed (xserver-xorg-core, xserver-xorg-video-dummy)";
            return false;
        }
        if (!MakeFolder(why)) return false;
        std::filesystem::create_directories(dir_ + "/conf.d");
        WriteConfig(dir_ + "/xorg.conf");
        return Launch({"Xorg", "-config", dir_ + "/xorg.conf", "-configdir", dir_ + "/conf.d", "-noreset", "-logfile",
                       dir_ + "/xorg.log", "-nolisten", "tcp"},
                      why);
    }

    // Xvfb instead, for comparison: RandR with the one mode 1024x768.
    bool StartXvfb(std::string& why) {
        if (!OnPath("Xvfb")) {
            why = "Xvfb is not installed";
            return false;
        }
        if (!MakeFolder(why)) return false;
        return Launch({"Xvfb", "-screen", "0", "1024x768x24", "-noreset", "-nolisten", "tcp"}, why);
    }

    void Stop() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            int status = 0;
            ::waitpid(server_, &status, 0);
            server_ = -1;
        }
        if (!dir_.empty() && !keepLog_) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

    const std::string& Display() const { return display_; }
    const std::string& Folder() const { return dir_; }

    // The screen's size as the server reports it to a new client.
    std::pair<int, int> ScreenSize() const {
        ::Display* dpy = XOpenDisplay(display_.c_str());
        if (!dpy) return {0, 0};
        const std::pair<int, int> size{DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
        XCloseDisplay(dpy);
        return size;
    }

private:
    bool MakeFolder(std::string& why) {
        char dir[] = "/tmp/ks-xorg-dummy-XXXXXX";
        if (!::mkdtemp(dir)) {
            why = "no temporary folder";
            return false;
        }
        dir_ = dir;
        return true;
    }

    // Starts the server with args (the display number is its own choice, told on a pipe).
    bool Launch(std::vector<std::string> args, std::string& why) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        args.insert(args.begin() + 1, {"-displayfd", std::to_string(fds[1])});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        posix_spawn_file_actions_adddup2(&actions, devnull, 1);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
        if (posix_spawnp(&server_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) server_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(devnull);
        ::close(fds[1]);
        const std::string number = ReadLine(fds[0]);
        ::close(fds[0]);
        if (server_ <= 0 || number.empty()) {
            why = args[0] + " did not start (see " + dir_ + ")";
            keepLog_ = true;
            return false;
        }
        display_ = ":" + number;
        return true;
    }

    static bool OnPath(const char* program) {
        const char* path = std::getenv("PATH");
        std::string all = path ? path : "/usr/bin:/bin";
        all += ":/usr/bin";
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

    // One line from fd; waits at most boundMs (a guard against a hung server, not
    // a timing the test depends on).
    static std::string ReadLine(int fd, int boundMs = 60000) {
        std::string line;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, boundMs) <= 0) return {};
            char c = 0;
            if (::read(fd, &c, 1) != 1) return {};
            if (c == '\n') return line;
            line += c;
        }
    }

    static void WriteConfig(const std::string& path) {
        std::ofstream out(path);
        out << "Section \"ServerFlags\"\n"
               "  Option \"AutoAddDevices\" \"false\"\n"
               "  Option \"AutoAddGPU\" \"false\"\n"
               "  Option \"DontVTSwitch\" \"true\"\n"
               "EndSection\n"
               "Section \"Device\"\n"
               "  Identifier \"card\"\n"
               "  Driver \"dummy\"\n"
               "  VideoRam 32768\n"
               "EndSection\n"
               "Section \"Monitor\"\n"
               "  Identifier \"monitor\"\n"
               "  HorizSync 5.0 - 1000.0\n"
               "  VertRefresh 5.0 - 200.0\n"
               "  Modeline \"1024x768\" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync\n"
               "  Modeline \"1280x1024\" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync\n"
               "  Modeline \"800x600\" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync\n"
               "EndSection\n"
               "Section \"Screen\"\n"
               "  Identifier \"screen\"\n"
               "  Device \"card\"\n"
               "  Monitor \"monitor\"\n"
               "  DefaultDepth 24\n"
               "  SubSection \"Display\"\n"
               "    Depth 24\n"
               "    Modes \"1024x768\" \"1280x1024\" \"800x600\"\n"
               "    Virtual 1280 1024\n"
               "  EndSubSection\n"
               "EndSection\n"
               "Section \"ServerLayout\"\n"
               "  Identifier \"layout\"\n"
               "  Screen \"screen\"\n"
               "EndSection\n";
    }

    pid_t server_ = -1;
    std::string display_;
    std::string dir_;
    bool keepLog_ = false;
};

// Runs this test program again as a child process, with only the tests of filter
// and the environment variable name=value; its exit status (-1 when it did not
// exit). Tests use it for a process that ends while it holds a display mode.
inline int RunSelfAsChild(const std::string& filter, const std::string& name, const std::string& value) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {self, "--gtest_filter=" + filter};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
