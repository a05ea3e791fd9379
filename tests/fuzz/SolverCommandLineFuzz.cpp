// The solver's command line names files it opens (-f, -g) or creates (-o) while
// it is parsed. Any arguments must give a consistent result: a solve has its
// input, a refused line holds no open file, and the comment and the mode stay
// inside their bounds.
//
// The files stay inside a private folder: the parser runs with the scratch
// folder as the working folder (the fuzzer's own relative paths are back in
// force before and after), arguments that could name anything outside it (any
// containing '/') are skipped, and whatever an input created there is removed
// after it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FuzzEntry.h"
#include "FuzzSupport.h"
#include "ZKSolver/SolverCommandLine.h"

namespace {

namespace fs = std::filesystem;

// The scratch folder as the working folder, with a position file, a settings
// file and a folder to name (the files written afresh, as "-o" may have emptied
// them); returns what belongs there.
const std::set<std::string>& PrivateFolder() {
    static const std::set<std::string>* kept = [] {
        fs::create_directory(fuzz::ScratchFolder() + "/dir");
        return new std::set<std::string>{"in.txt", "ZKSolver.conf", "dir"};
    }();
    static const uint8_t position[] = "---------------------------OX------XO--------------------------- X\n";
    static const uint8_t conf[] = "Priority: 2\n";
    fuzz::WriteScratchFile("in.txt", position, sizeof position - 1);
    fuzz::WriteScratchFile("ZKSolver.conf", conf, sizeof conf - 1);
    return *kept;
}

void RemoveCreatedFiles(const std::set<std::string>& kept) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fuzz::ScratchFolder(), ec))
        if (!kept.count(entry.path().filename().string())) fs::remove_all(entry.path(), ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::set<std::string>& kept = PrivateFolder();
    std::vector<std::string> args;
    for (std::string_view record : fuzz::SplitRecords(data, size)) {
        if (record.find('/') != std::string_view::npos) return 0;
        args.emplace_back(record);
    }
    {
        const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (home < 0 || ::chdir(fuzz::ScratchFolder().c_str()) != 0) __builtin_trap();
        const SolverCommandLine cl = ParseSolverCommandLine(args);
        if (::fchdir(home) != 0) __builtin_trap();
        ::close(home);
        switch (cl.command) {
        case SolverCommand::kSolve:
            if (!cl.input) __builtin_trap();
            break;
        case SolverCommand::kUsage:
        case SolverCommand::kCantOpen:
            if (cl.input || cl.output) __builtin_trap();
            break;
        default:
            if (args.size() != 1) __builtin_trap();
            break;
        }
        if (cl.comment.size() > kMaxCommentBytes) __builtin_trap();
        if (cl.mode != kSolveExact && cl.mode != kSolveWld && (cl.mode < 1 || cl.mode > 60)) __builtin_trap();
    }
    RemoveCreatedFiles(kept);
    return 0;
}
