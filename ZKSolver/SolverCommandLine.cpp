/*
 * Turns the argument list into a SolverCommandLine that already owns its open streams. A lone
 * argument is first compared with the slash switches; everything else goes through one
 * left-to-right loop in which an option may consume the next argument as its value. Input and
 * output are opened during that loop, so a failure can name the path at once. Both failure exits
 * go through the usage lambda, which closes the streams before the result is handed back.
 */
#include "ZKSolver/SolverCommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A folder opens for reading here but cannot be read: it is refused as a file that
// cannot be opened. Everything else (files, pipes, sockets, devices) is read.
std::FILE* OpenForReading(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    struct stat st {};
    // The test uses the descriptor already open, so it judges the same file that will be read.
    if (f && (::fstat(::fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// "-": the standard input, whatever it is (a pipe, a file, the terminal).
std::FILE* OpenInput(const std::string& path) {
    if (path != "-") return OpenForReading(path);
    // The result is later closed through FilePtr; working on a duplicate leaves descriptor 0
    // itself open.
    const int fd = ::dup(STDIN_FILENO);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "r");
    // A failed fdopen does not take over the descriptor, so it must be closed here.
    if (!f) ::close(fd);
    return f;
}

// The leading decimal number of a text ("%d" rules), or false when there is none.
bool LeadingNumber(const std::string& text, long& value) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    const char* d = p;
    if (*d == '+' || *d == '-') ++d;
    if (*d < '0' || *d > '9') return false;
    // strtol saturates on overflow, so a huge number still fails the caller's range check.
    value = std::strtol(p, nullptr, 10);
    return true;
}

// Cuts at most kMaxCommentBytes without splitting a UTF-8 sequence.
std::string CutComment(const std::string& text) {
    if (text.size() <= kMaxCommentBytes) return text;
    // text[n] is the first byte dropped. With 254 ASCII bytes and then a three-byte character,
    // text[255] is a continuation byte, so n steps back to 254 and the whole character goes.
    size_t n = kMaxCommentBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

} // namespace

SolverCommandLine ParseSolverCommandLine(const std::vector<std::string>& args) {
    SolverCommandLine cl;
    if (args.empty()) return cl;
    if (args.size() == 1) {
        const std::string& a = args[0];
        if (a == "/Install")
            cl.command = SolverCommand::kInstall;
        else if (a == "/Uninstall")
            cl.command = SolverCommand::kUninstall;
        else if (a == "/Info")
            cl.command = SolverCommand::kInfo;
        else if (a == "/CoreInfo")
            cl.command = SolverCommand::kCoreInfo;
        else if (a == "/AffinityInfo")
            cl.command = SolverCommand::kAffinityInfo;
        // An unmatched single argument falls through to the option loop; "-a" alone is parsed
        // there and then ends in usage for want of an input.
        if (cl.command != SolverCommand::kUsage) return cl;
    }

    auto usage = [&cl] {
        cl.command = SolverCommand::kUsage;
        cl.input.reset();
        cl.output.reset();
        return std::move(cl);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() != 2 || a[0] != '-') return usage();
        const char letter = a[1];
        if (letter == 'a') {
            cl.allMoves = true;
            continue;
        }
        if (letter == 'n') {
            cl.network = true;
            continue;
        }
        if (letter != 'c' && letter != 'f' && letter != 'g' && letter != 'm' && letter != 'o') return usage();
        if (i + 1 >= args.size()) return usage();
        // The value is taken whatever it looks like: "-c -a" sets the comment to "-a".
        const std::string& value = args[++i];
        switch (letter) {
        case 'm': {
            // The first character decides, so "exact" gives 104 and "w" gives 103; "12x" reads as
            // depth 12, while 0 and 61 end in usage.
            if (!value.empty() && value[0] == 'e') {
                cl.mode = kSolveExact;
            } else if (!value.empty() && value[0] == 'w') {
                cl.mode = kSolveWld;
            } else {
                long depth = 0;
                if (!LeadingNumber(value, depth) || depth < 1 || depth > 60) return usage();
                cl.mode = static_cast<int32_t>(depth);
            }
            break;
        }
        case 'c': cl.comment = CutComment(value); break;
        case 'g': {
            // The probe is closed at the end of this case; what stays is the path.
            FilePtr probe(OpenForReading(value));
            if (!probe) {
                SolverCommandLine failed = usage();
                failed.command = SolverCommand::kCantOpen;
                failed.failedPath = value;
                return failed;
            }
            cl.configPath = value;
            break;
        }
        case 'f':
        case 'o': {
            FilePtr& slot = letter == 'f' ? cl.input : cl.output;
            // Closes the stream of an earlier occurrence before opening the next, so a repeated
            // path is not open twice.
            slot.reset();
            slot.reset(letter == 'f' ? OpenInput(value) : std::fopen(value.c_str(), "w"));
            if (!slot) {
                // usage() moves cl away, but value refers into args and is still valid below.
                SolverCommandLine failed = usage();
                failed.command = SolverCommand::kCantOpen;
                failed.failedPath = value;
                return failed;
            }
            (letter == 'f' ? cl.inputPath : cl.outputPath) = value;
            break;
        }
        default: break;
        }
    }
    if (!cl.input) return usage();
    cl.command = SolverCommand::kSolve;
    return cl;
}
