/*
 * Builds the solver's text and writes it to the console and the output file. SolverOutput takes
 * its lock once per call, so a block that must stay together has to be passed as one string. The
 * free functions touch no stream: they return strings, from single squares, values and times up to
 * the whole board and result blocks, and the caller passes these to Write with the mask it wants.
 */
#include "ZKSolver/SolverOutput.h"

#include <cstdarg>
#include <vector>

#include "platform/base/CodePage.h"
#include "shared/engine/SearchLog.h"

// The console is flushed on each write, while file text may stay buffered until Flush or until the
// stream is closed. A null stream or a clear mask bit skips that side.
void SolverOutput::Write(int mask, std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    if ((mask & kToConsole) && console_) {
        std::fwrite(text.data(), 1, text.size(), console_);
        std::fflush(console_);
    }
    if ((mask & kToFile) && file_) std::fwrite(text.data(), 1, text.size(), file_);
}

// Formats without holding the lock: Write takes it, and a std::mutex must not be locked twice by
// one thread.
void SolverOutput::Printf(int mask, const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    // A va_list cannot be walked twice, so the second pass needs its own copy, ended on each way
    // out.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    // n leaves out the terminating zero: 511 characters fit the buffer, 512 take the second pass.
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(again);
        Write(mask, std::string_view(small, static_cast<size_t>(n)));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    va_end(again);
    Write(mask, std::string_view(big.data(), static_cast<size_t>(n)));
}

void SolverOutput::Flush() {
    std::lock_guard<std::mutex> hold(lock_);
    if (console_) std::fflush(console_);
    if (file_) std::fflush(file_);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // Without a buffer this pass only measures. The string is then made one longer for the
    // terminating zero and cut back to n; an error or an empty result gives an empty string.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

// The bound is tested before a unit is read, so an unterminated array of max units is not overrun.
// A null pointer counts as empty text.
std::string ConsoleText(const char16_t* text, size_t max) {
    size_t n = 0;
    while (text && n < max && text[n]) ++n;
    return platform::Utf16ToUtf8(std::u16string_view(text, n));
}

// Squares count along the rows from A1: 19 is column 3 of row 2, both from zero, hence "D3".
std::string SquareText(int square) {
    std::string s(2, ' ');
    s[0] = static_cast<char>('A' + (square & 7));
    s[1] = static_cast<char>('1' + ((square >> 3) & 15));
    return s;
}

// The sign takes the first place, so values of one and two digits both fill three characters: 4
// gives "+4 " and -12 gives "-12".
std::string FormatDiscValue(int32_t discs) { return discs >= 0 ? Format("+%-2d", discs) : Format("%-3d", discs); }

// Fills five characters in the same way: 2.5 gives "+2.5 " and -12.5 gives "-12.5".
std::string FormatScoreValue(double value) { return value >= 0 ? Format("+%-4.1lf", value) : Format("%-5.1lf", value); }

// For example, 999 gives "999msec", 1500 gives "1.5sec" and 3600000 gives "60.0min".
std::string FormatTimeText(uint32_t ms) {
    if (ms < 1000) return Format("%.0lfmsec", static_cast<double>(ms));
    if (ms < 3600000) return Format("%.1lfsec", ms * 0.001);
    return Format("%.1lfmin", ms / 60000.0);
}

// The rate is in nodes per second: 2000000 nodes in 500 ms make 4000000.
std::string FormatPerformanceLine(uint32_t ms, double nodes) {
    // 0 ms has no rate: print a placeholder rather than dividing by zero.
    const std::string rate = ms == 0 ? std::string("---") : platform::Utf16ToUtf8(FormatNodeRate(1000.0 / ms * nodes));
    return Format(" %s (%s-%s)\n", FormatTimeText(ms).c_str(), platform::Utf16ToUtf8(FormatNodeCount(nodes)).c_str(),
                  rate.c_str());
}

// Cells are numbered as in SquareText, so cell 19 prints under D in row 3. Any side other than
// COLOR_BLACK prints as O.
std::string TargetBoardText(const BoardCells& cells, int side) {
    std::string out = "\n- Target Board -\n   ";
    for (char c = 'A'; c <= 'H'; ++c) out += Format("%c ", c);
    out += "\n";
    for (int row = 0; row < 8; ++row) {
        out += Format(" %d ", row + 1);
        for (int col = 0; col < 8; ++col) {
            const int v = cells[static_cast<size_t>(row * 8 + col)];
            out += v == COLOR_BLACK ? "* " : v == COLOR_WHITE ? "O " : "- ";
        }
        out += "\n";
    }
    out += side == COLOR_BLACK ? " *\n" : " O\n";
    return out;
}

namespace {

// Values count 500 to a disc: an exact 3000 prints as +6 by integer division, and a midgame 1250
// as +2.5. A win/loss/draw result uses only the sign.
std::string ItemText(const SearchResult& r, int i, bool pass) {
    const std::string square = pass ? std::string("PS") : SquareText(r.squares[i]);
    const int32_t v = r.values[i];
    std::string out;
    if (r.code == SEARCHKIND_WLD) {
        out = " " + square + (v > 0 ? ":Win " : v < 0 ? ":Loss" : ":Draw");
    } else if (r.code == SEARCHKIND_EXACT) {
        out = " " + square + ":" + FormatDiscValue(v / 500);
    } else {
        out = " " + square + ":" + FormatScoreValue(v * 0.002);
    }
    out += " ->";
    // The line of moves ends at the first 255 or after 64 squares.
    for (int k = 0; k < 64 && r.lines[i][k] != 255; ++k) out += SquareText(r.lines[i][k]) + " ";
    out += "\n";
    return out;
}

} // namespace

std::string SearchResultText(const SearchResult& r, bool pass) {
    if (r.kind != SEARCH_BEST_MOVE && r.kind != SEARCH_MOVE_VALUES) return {};
    const bool all = r.kind == SEARCH_MOVE_VALUES;
    if (r.count <= 0) return all ? "-- All Move -\n No Moves Exist\n" : "-- Best Move -\n No Moves Exist\n";
    std::string out;
    // The heading is chosen by the same tests on code that ItemText uses for the values, so the
    // two must change together.
    if (r.code == SEARCHKIND_WLD)
        out = all ? "- Wld All Moves -\n" : "- Wld Best Move -\n";
    else if (r.code == SEARCHKIND_EXACT)
        out = all ? "- Exact All Moves -\n" : "- Exact Best Move -\n";
    else
        out = all ? Format("- Deep %d All Moves -\n", r.code) : Format("- Deep %d Best Move -\n", r.depthDone);
    // A best-move result prints its first entry only; a move list stops at 64 entries even if
    // count is larger.
    const int n = all ? (r.count > 64 ? 64 : r.count) : 1;
    for (int i = 0; i < n; ++i) out += ItemText(r, i, pass);
    return out;
}

// The flag changes only the banner line.
std::string UsageText(bool avx2) {
    const char* dashes = "------------------------------------------------------------------\n";
    std::string out = dashes;
    out += avx2 ? " ZKSolver Ver1.5.7 AVX2\n" : " ZKSolver Ver1.5.7\n";
    out += " Endgame solver for reversi: exact, win/loss/draw or X-deep values\n";
    out += dashes;
    out += " Usage:\n";
    out += "   ZKSolver [-m MODE][-a][-n][-c TEXT][-g CPATH][-o OPATH] -f IPATH\n\n";
    out += " Parameters:\n";
    out += "   -m MODE\n";
    out += "    specify analize mode -- e: EXACT / w: WLD / 1..60: X-DEEP\n";
    out += "   -a\n";
    out += "    specify solve all moves\n";
    out += "   -n\n";
    out += "    specify network distributed evaluation\n";
    out += "   -c TEXT\n";
    out += "    specify comment text\n";
    out += "   -g CPATH\n";
    out += "    specify configuration file path\n";
    out += "   -o OPATH\n";
    out += "    specify output file path\n";
    out += "   -f IPATH\n";
    out += "    specify input file path\n";
    return out;
}
