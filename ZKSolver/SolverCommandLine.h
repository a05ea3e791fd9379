#pragma once
// The solver's command line: one-argument switches, or options taken left to right
// ("-m MODE", "-a", "-n", "-c TEXT", "-g CPATH", "-o OPATH", "-f IPATH"); the input
// file is required ("-f -" reads the standard input). Files named by -f, -g and -o are opened while parsing, as the
// last occurrence of each option wins.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

enum class SolverCommand {
    kUsage,    // show the usage block
    kCantOpen, // "Can't Open %s" with failedPath, then the usage block
    kInstall,
    kUninstall,
    kInfo,
    kCoreInfo,
    kAffinityInfo,
    kSolve,
};

constexpr int32_t kSolveExact = 104;
constexpr int32_t kSolveWld = 103;
constexpr size_t kMaxCommentBytes = 255;

struct SolverCommandLine {
    SolverCommand command = SolverCommand::kUsage;
    int32_t mode = kSolveExact; // 104, 103 or a lookahead depth 1..60
    bool allMoves = false;
    bool network = false;
    std::string comment;
    std::string configPath; // empty: the default file
    std::string inputPath;
    std::string outputPath;
    FilePtr input;
    FilePtr output;
    std::string failedPath; // kCantOpen
};

// args excludes the program name.
SolverCommandLine ParseSolverCommandLine(const std::vector<std::string>& args);
