/*
 * Controls a systemd service by running systemctl as a child process and by writing or deleting
 * its unit file. The SystemdServiceManager methods go through Systemctl, which finds the tool and
 * hands it to SpawnAndWait, and they judge success by the exit code. QueryState also reads the
 * printed properties and maps them to a ServiceState. No state is cached, so each query asks
 * systemd again.
 */
#include "ZKWorker/ZKWorkerConf/ServiceManager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// The returned pointers point into store, which must outlive them and stay unchanged. All strings
// are added before the first pointer is taken, because a growing vector moves its strings.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args,
                        std::vector<std::string>& store) {
    store.clear();
    store.push_back(program);
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

std::string FindSystemctl() {
    for (const char* p : {"/usr/bin/systemctl", "/bin/systemctl"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// systemd's ExecStart takes a quoted word; backslashes and quotes are escaped.
std::string QuoteForSystemd(const std::string& s) {
    // For example, a%b"c becomes "a%%b\"c" with the outer quotes included.
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '%') out += '%'; // specifier escape
        out += c;
    }
    return out + "\"";
}

} // namespace

// Returns the child's exit code, or -1 when it could not be started or was ended by a signal. With
// output given, standard output is appended to it; otherwise the child shares this program's.
int SpawnAndWait(const std::string& program, const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> store;
    std::vector<char*> argv = Argv(program, args, store);
    int pipeFd[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        // Close-on-exec keeps both pipe ends out of the child; the copy made as descriptor 1 does
        // not inherit that flag.
        if (::pipe2(pipeFd, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end, or the read loop would never see the end of the
    // data.
    if (output) ::close(pipeFd[1]);
    if (rc != 0) {
        if (output) ::close(pipeFd[0]);
        return -1;
    }
    if (output) {
        char buf[4096];
        ssize_t n;
        // The pipe is drained before waiting, since a child blocked on a full pipe would never
        // exit.
        while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) output->append(buf, size_t(n));
        ::close(pipeFd[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program in a session of its own and does not wait, so true means only that it was
// started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> store;
    std::vector<char*> argv = Argv(program, args, store);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

SystemdServiceManager::SystemdServiceManager(std::string unitDir, std::string unitName)
    : unitDir_(std::move(unitDir)), unitName_(std::move(unitName)) {}

int SystemdServiceManager::Systemctl(const std::vector<std::string>& args, std::string* output) {
    std::string systemctl = FindSystemctl();
    if (systemctl.empty()) return -1;
    return SpawnAndWait(systemctl, args, output);
}

bool SystemdServiceManager::Available() {
    if (FindSystemctl().empty()) return false;
    // Without a running systemd (containers, chroots) the manager is not there.
    struct stat st;
    return ::stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

ServiceState SystemdServiceManager::MapState(const std::string& loadState, const std::string& activeState) {
    // The load state is checked first because systemd reports a missing unit as inactive too,
    // which would otherwise pass for Stopped.
    if (loadState == "not-found" || loadState.empty()) return ServiceState::NotInstalled;
    if (activeState == "active" || activeState == "reloading") return ServiceState::Running;
    if (activeState == "activating") return ServiceState::StartPending;
    if (activeState == "deactivating") return ServiceState::StopPending;
    if (activeState == "inactive" || activeState == "failed") return ServiceState::Stopped;
    return ServiceState::Unknown;
}

ServiceState SystemdServiceManager::QueryState() {
    if (!Available()) return ServiceState::ManagerUnavailable;
    std::string out;
    // The double dash ends the options, so a unit name beginning with a dash is not taken for one.
    if (Systemctl({"show", "--property=LoadState,ActiveState", "--", unitName_}, &out) != 0)
        return ServiceState::ManagerUnavailable;
    std::string load, active, line;
    std::istringstream in(out);
    while (std::getline(in, line)) {
        // 10 and 12 are the lengths of the two prefixes; matching by prefix makes the order of the
        // lines irrelevant.
        if (line.rfind("LoadState=", 0) == 0)
            load = line.substr(10);
        else if (line.rfind("ActiveState=", 0) == 0)
            active = line.substr(12);
    }
    return MapState(load, active);
}

std::string SystemdServiceManager::UnitText(const std::string& programPath, const std::string& description) {
    static const char kTemplate[] =
#include "UnitTemplate.inc"
        ;
    std::string oneLine;
    for (char c : description) {
        // A line break would end the description and start a new line in the unit file.
        if (c == '\n' || c == '\r') c = ' ';
        if (c == '%') oneLine += '%'; // specifier escape
        oneLine += c;
    }
    std::string unit = kTemplate;
    auto replace = [&unit](const std::string& key, const std::string& value) {
        // The search resumes behind the inserted value, so a value that contains the key cannot
        // cause an endless loop.
        for (size_t at = unit.find(key); at != std::string::npos; at = unit.find(key, at + value.size()))
            unit.replace(at, key.size(), value);
    };
    replace("@ZKWORKER_PROGRAM@", QuoteForSystemd(programPath));
    replace("@ZKWORKER_DESCRIPTION@", oneLine);
    return unit;
}

bool SystemdServiceManager::Install(const std::string& programPath, const std::string& description, bool autoStart) {
    const std::string path = unitDir_ + "/" + unitName_;
    {
        std::ofstream f(path, std::ios::trunc);
        if (!f) return false;
        f << UnitText(programPath, description);
        // Flushing here brings write errors to light, and the block's end closes the file before
        // systemd reads it.
        if (!f.flush()) return false;
    }
    ::chmod(path.c_str(), 0644);
    // systemd must reread its units before the new one can be enabled. A failure from here on
    // leaves the written file in place.
    if (Systemctl({"daemon-reload"}) != 0) return false;
    return SetAutoStart(autoStart);
}

// Affects only whether the service starts at boot; a running service goes on.
bool SystemdServiceManager::SetAutoStart(bool autoStart) {
    return Systemctl({autoStart ? "enable" : "disable", "--quiet", "--", unitName_}) == 0;
}

// True means that the job was accepted, not that the service is up; QueryState reports the
// progress.
bool SystemdServiceManager::Start() { return Systemctl({"start", "--no-block", "--", unitName_}) == 0; }
bool SystemdServiceManager::Stop() { return Systemctl({"stop", "--no-block", "--", unitName_}) == 0; }

bool SystemdServiceManager::Remove() {
    // The result is ignored, so removal continues even when disabling fails.
    Systemctl({"disable", "--quiet", "--", unitName_});
    // Only a unit this utility wrote is deleted; a packaged unit stays with its package.
    const std::string path = unitDir_ + "/" + unitName_;
    if (::access(path.c_str(), F_OK) == 0 && ::unlink(path.c_str()) != 0) return false;
    return Systemctl({"daemon-reload"}) == 0;
}
