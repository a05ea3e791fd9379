#pragma once
// A temporary folder per test, small file helpers and a way to run the built solver
// with its own data folder.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ZKSolver/SolverInstall.h"
#include "tests/support/TempFolder.h"

class TestFolder : public testsupport::TempFolder {
public:
    TestFolder() : TempFolder("zksolver") {}
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RunResult {
    int status = -1; // exit status 0..255, or -1 when the program did not exit normally
    std::string output;
};

// Runs the program with HOME and XDG_CONFIG_HOME inside the folder (so that its data
// folder is <folder>/config/ZKSOLVER), stdout and stderr together unless
// redirections (shell text, for example "2>err.txt") say otherwise; stdinFrom, when
// given, is a shell command whose output is piped into the program.
inline RunResult RunProgram(const std::string& program, const TestFolder& folder, const std::vector<std::string>& args,
                            const std::string& redirections = "2>&1", const std::string& stdinFrom = "") {
    std::string command = "cd " + ShellQuote(folder.Path()) + " && " + (stdinFrom.empty() ? "" : stdinFrom + " | ") +
                          "HOME=" + ShellQuote(folder.Path()) +
                          " XDG_CONFIG_HOME=" + ShellQuote(folder.File("config")) + " " + ShellQuote(program);
    for (const std::string& a : args) command += " " + ShellQuote(a);
    command += " " + redirections;
    RunResult r;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}
