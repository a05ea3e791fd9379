// ZKWorker: with no argument it runs as a daemon in the foreground under the
// service manager; with any other argument than --help or --version (which only
// print their text) it runs in console mode, prints its trace lines and stops on
// the key "x". SIGTERM and SIGINT stop it the same way as the
// service manager's stop; SIGHUP reloads the settings.
//
// Under systemd the events, evaluation data, work files and (unless
// $CONFIGURATION_DIRECTORY names a folder for them) the settings live in
// $STATE_DIRECTORY; without it (a build tree, a console run) everything stays
// beside the program.
#include "ZKWorker/ProgramSwitches.h"
#include "ZKWorker/ServiceNotify.h"
#include "ZKWorker/ServiceVersion.h"
#include "ZKWorker/WorkerService.h"
#include "platform/base/InstallPaths.h"
#include "platform/base/Path.h"
#include "platform/base/TempFile.h"
#include "platform/base/Thread.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

// The version lines the configuration utility reads from this program's file;
// kept by the linker although nothing here reads them.
[[gnu::used]] extern const char kZKWorkerStringTable[] = ZKWORKER_STRING_TABLE;

namespace {

// Raw key input while the console thread reads; restored at exit.
class RawTerminal {
public:
    RawTerminal() {
        if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios raw = saved_;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        }
    }
    ~RawTerminal() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }

private:
    termios saved_{};
    bool active_ = false;
};

void ConsoleKeys(CWorkerService& service, const std::atomic<bool>& done) {
    bool open = true;
    while (!done.load() && open) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char c = 0;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0) {
            open = false; // no more input: only signals can stop the program now
        } else if (c == 'x') {
            service.RequestStop();
        }
    }
}

void SignalWaiter(CWorkerService& service, const sigset_t& set, const std::atomic<bool>& done) {
    timespec wait{0, 200 * 1000000L};
    while (!done.load()) {
        int s = ::sigtimedwait(&set, nullptr, &wait);
        if (s == SIGTERM || s == SIGINT) {
            service.RequestStop();
        } else if (s == SIGHUP) {
            NotifyServiceManager("RELOADING=1");
            service.ReloadSettingsNow();
            NotifyServiceManager("READY=1");
        }
    }
}

// The first folder of a systemd directory variable ("a:b" lists several), or empty.
std::string ManagedFolder(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || *value != '/') return {};
    std::string folder(value);
    return folder.substr(0, folder.find(':'));
}

// Moves temporary to target unless something appeared there meanwhile, which
// then stays as it is.
bool PlaceWithoutReplacing(const std::string& temporary, const std::string& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that kind of rename: a new link fails where a name exists.
    if (::link(temporary.c_str(), target.c_str()) != 0) return false;
    ::unlink(temporary.c_str());
    return true;
}

// A new state folder starts with the shipped evaluation data (an install's, or
// the copy a build tree keeps beside the program), as a new user's data folder
// does at the game program's first start; a copy the service received later is
// never replaced. Written beside and renamed, so that a cut-off copy is never
// taken for the data. Says on standard error (the journal) what it did, and
// when there is no evaluation data at all.
void SeedEvalData(const std::vector<std::string>& shipped, const std::string& target) {
    // Whatever is there already stays, be it unreadable or a link to nothing.
    struct stat there {};
    if (::lstat(target.c_str(), &there) == 0 || errno != ENOENT) return;
    std::FILE* in = nullptr;
    std::string source;
    for (const std::string& candidate : shipped)
        if ((in = std::fopen(candidate.c_str(), "rb")) != nullptr) {
            source = candidate;
            break;
        }
    if (!in) {
        std::string places;
        for (const std::string& candidate : shipped) places += (places.empty() ? "" : ", ") + candidate;
        std::fprintf(stderr,
                     "ZKWorker: no evaluation data in %s and none shipped (looked for %s); the searches use the "
                     "built-in evaluation.\n",
                     target.c_str(), places.c_str());
        return;
    }
    std::string temporary;
    std::FILE* out = platform::OpenTemporaryBeside(target, temporary);
    bool ok = out != nullptr;
    char buffer[65536];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    if (out) ok = std::fclose(out) == 0 && ok;
    if (ok) ok = PlaceWithoutReplacing(temporary, target);
    if (!ok && !temporary.empty()) std::remove(temporary.c_str());
    if (ok)
        std::fprintf(stderr, "ZKWorker: the evaluation data %s was copied to %s.\n", source.c_str(), target.c_str());
    else
        std::fprintf(stderr,
                     "ZKWorker: the evaluation data %s could not be copied to %s; the searches use the "
                     "built-in evaluation.\n",
                     source.c_str(), target.c_str());
}

} // namespace

int main(int argc, char** argv) {
    switch (FindInfoSwitch(argc, argv)) {
    case InfoSwitch::Help:
        std::printf("Usage: ZKWorker [ARGUMENT]\n"
                    "The ZKWorker remote search service.\n\n"
                    "  (no argument)  run as a daemon in the foreground under the service manager\n"
                    "  ARGUMENT       any other argument: run in console mode, print the trace lines\n"
                    "                 and stop on the key \"x\"\n"
                    "  --help         print this text and exit\n"
                    "  --version      print the version and exit\n\n"
                    "The settings are made with ZKWorkerConf.\n");
        return 0;
    case InfoSwitch::Version: std::printf("ZKWorker %s\n", ZKWORKER_VERSION_LINE); return 0;
    case InfoSwitch::None: break;
    }
    const bool console = argc > 1;
    // Signals are taken by one thread with sigwait; every other thread, started
    // after this, inherits the blocked mask.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    WorkerServiceOptions options;
    options.folder = platform::ProgramFolder();
    options.stateFolder = ManagedFolder("STATE_DIRECTORY");
    options.configFolder = ManagedFolder("CONFIGURATION_DIRECTORY");
    if (options.configFolder.empty()) options.configFolder = options.stateFolder;
    if (!options.stateFolder.empty())
        SeedEvalData({platform::ResourceFolder() + "ReversiEngine/Eval0.zke", options.folder + "/EvalData.zke"},
                     options.stateFolder + "/EvalData.zke");
    else if (::access((options.folder + "/EvalData.zke").c_str(), R_OK) != 0)
        std::fprintf(stderr,
                     "ZKWorker: no evaluation data in %s/EvalData.zke; the searches use the built-in "
                     "evaluation.\n",
                     options.folder.c_str());
    options.console = console;
    if (const char* suffix = std::getenv("ZKWORKER_CHANNEL_SUFFIX")) options.channelSuffix = suffix;
    // Test runs keep the administration page and the datagram sockets on the
    // loopback interface; a service uses every address.
    if (const char* loopback = std::getenv("ZKWORKER_TEST_LOOPBACK"); loopback && std::string(loopback) == "1") {
        options.webBindAddress = htonl(INADDR_LOOPBACK);
        options.netBindAddress = htonl(INADDR_LOOPBACK);
    }
    CWorkerService service(options);

    std::atomic<bool> done{false};
    platform::Thread signals;
    signals.Start("Signals", [&] { SignalWaiter(service, set, done); });
    std::unique_ptr<RawTerminal> terminal;
    platform::Thread keys;
    if (console) {
        terminal = std::make_unique<RawTerminal>();
        keys.Start("ConsoleKey", [&] { ConsoleKeys(service, done); });
    }

    // A start that fails is never a silent success, in either mode: the service
    // manager restarts on a failure, and whoever started this one learns why.
    int result = 0;
    const int started = service.Startup();
    if (started == 0) {
        const int ran = service.RunMessageLoop([console] {
            if (console) {
                std::printf("ZKWorker running\n");
                std::fflush(stdout);
            }
            NotifyServiceManager("READY=1");
        });
        NotifyServiceManager("STOPPING=1");
        if (ran != 0) result = 1;
    } else {
        result = 1;
    }
    if (result != 0) {
        std::string why = service.StartFailure();
        if (started == kStartupAlreadyRunning) why = "another ZKWorker is already running; this one does not start";
        if (why.empty()) why = "the service could not start (see the event log)";
        std::fprintf(stderr, "ZKWorker: %s.\n", why.c_str());
    }
    done.store(true);
    keys.Join();
    signals.Join();
    return result;
}
