#include "platform/base/ProgramStart.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <thread>

extern char** environ;

namespace platform {

bool StartProgram(const std::vector<std::string>& argv) { return StartProgram(argv, {}); }

bool StartProgram(const std::vector<std::string>& argv, std::function<void(int status)> onExit) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    std::thread([pid, onExit = std::move(onExit)] {
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
        if (onExit) onExit(ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }).detach();
    return true;
}

} // namespace platform
