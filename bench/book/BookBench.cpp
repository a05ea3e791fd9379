// Opening-book figures: lookups per second on books of 1M and 10M nodes built from
// random play-outs (hits and misses), lines added per second, propagation time by
// worker count, and load and save time with peak memory.
//   book_bench [small nodes] [large nodes]   (defaults 1000000 10000000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/book/ReversiBook.h"
#include "platform/base/CodePage.h"
#include "platform/base/Random15.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiBoard.h"
#include "tests/support/RandomMoveLine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Reads the status file word by word until the key VmHWM:, whose next word is the peak resident
// size in kB. It returns -1 when the file cannot be opened or the key is not found.
long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value;
        if (key == "VmHWM:" && status >> value) return value;
    }
    return -1;
}

int RandomLine(platform::Random15& random, int plies, uint8_t* line) {
    return testdata::RandomMoveLine(random, plies, line).moves;
}

int32_t NodeCount() {
    int32_t internal, leaves;
    GetBookCounts(0, &internal, &leaves);
    return internal + leaves;
}

// Grows book 0 to `nodes` nodes; returns the lines added.
long Build(int32_t nodes, uint32_t seed) {
    // The seed fixes the whole sequence of play-outs, which lets Lookups produce the same games
    // again from the same seed.
    platform::Random15 random(seed);
    uint8_t line[65];
    long lines = 0;
    // The size is checked only between lines, so the last line can take the book past the
    // requested count.
    while (NodeCount() < nodes) {
        RandomLine(random, 40, line);
        // The remainder runs from 0 to 8000, so the value lies between -4000 and 4000; a remainder
        // of 5000 gives 1000. This is one draw after each play-out, and Lookups has to match it.
        AddBookLine(0, static_cast<int>(random.Next() % 8001) - 4000, line, 0);
        ++lines;
    }
    return lines;
}

// Lookups of the candidate moves at the end of random prefixes: from the book's own
// seed (hits) or another (mostly misses).
void Lookups(const char* label, uint32_t seed, int cut, long rounds) {
    platform::Random15 random(seed);
    std::vector<std::vector<uint8_t>> games(static_cast<size_t>(rounds), std::vector<uint8_t>(65));
    for (auto& g : games) {
        // The play-outs of Build, cut short: with the book's seed their positions and
        // most candidates are in the book.
        RandomLine(random, 40, g.data());
        // Drops the draw that Build spends on the line's value. Without it the generators would
        // run apart after the first game, and the games made with the book's seed would no longer
        // be those in the book.
        random.Next();
        // 255 ends a move line, so at most cut moves remain; a cut of 12 keeps the moves at
        // indexes 0 to 11.
        g[cut] = 255;
    }
    long asked = 0, found = 0;
    // The games are generated before the clock starts. The replay of each line and the move
    // generation are still inside the measured time, along with the book lookup.
    const auto start = Clock::now();
    for (auto& g : games) {
        BoardCells cells;
        MoveList list;
        std::copy(g.begin(), g.begin() + 64, list.data());
        MovesToCells(nullptr, list, cells);
        uint64_t black, white;
        CellsToBitboards(cells, black, white);
        // Ends as the index of the terminator, which is also the number of moves played.
        int k = 0;
        while (g[k] != 255) ++k;
        // The top bit of the last move tells who moved: when it is set, or the line is empty, the
        // code takes white as next, otherwise black. A last byte of 0x93 gives white, 0x13 gives
        // black.
        const int side = k == 0 || (g[k - 1] & 0x80) ? COLOR_WHITE : COLOR_BLACK;
        const uint64_t own = side == COLOR_BLACK ? black : white, other = side == COLOR_BLACK ? white : black;
        uint8_t candidates[64];
        const int n = GetMoveList(candidates, &own, &other);
        int16_t values[64];
        uint8_t marks[64];
        // Taken anew for each position and released at the end of the pass, so the cost of locking
        // is part of the figure.
        std::shared_lock lock(BookLock(0));
        CReversiBook::GetBookMoves(0, nullptr, g.data(), candidates, n, side, values, marks);
        for (int i = 0; i < n; ++i) found += values[i] != kBookNoCandidateValue;
        asked += n;
    }
    const double s = Seconds(start);
    std::printf("%s: %.0f lookups/s (%ld positions, %.1f%% found)\n", label, asked / s, asked,
                100.0 * static_cast<double>(found) / static_cast<double>(asked));
}

// Measures one book from empty. Both variants time the build and the lookups; after that, files
// selects saving and loading instead of the propagation runs.
void Figures(int32_t nodes, bool files) {
    ClearBook(0);
    const char* size = nodes >= 10000000 ? "10M" : nodes >= 1000000 ? "1M" : "small";
    auto start = Clock::now();
    const long lines = Build(nodes, 1);
    std::printf("book %s: built %d nodes from %ld play-outs in %.1f s, %.0f lines added/s\n", size, NodeCount(), lines,
                Seconds(start), lines / Seconds(start));
    // Seed 1 is the one Build used. The count is capped at the lines built because later games of
    // that sequence were never added: with 500 lines, only 500 prefixes are asked.
    Lookups((std::string("book ") + size + " hits").c_str(), 1, 12, std::min(lines, 20000L));
    Lookups((std::string("book ") + size + " misses").c_str(), 12345, 36, 20000);
    if (!files) {
        // The runs follow each other on the same book without a rebuild. The last setting, 8,
        // stays in the options for a later call.
        for (int workers : {0, 1, 4, 8}) {
            g_BookOptions.workerCount = workers;
            start = Clock::now();
            UpdateBookValues(0, nullptr);
            std::printf("book %s: propagation with %d workers %.2f s\n", size, workers, Seconds(start));
        }
        return;
    }
    const std::string path = (std::filesystem::temp_directory_path() / "book_bench.zkb").string();
    const std::u16string wide = platform::Utf8ToUtf16(path);
    start = Clock::now();
    const int saved = SaveBook(0, wide.c_str(), nullptr, 1, nullptr);
    std::printf("book %s: save %.2f s (%s, %.0f MB)\n", size, Seconds(start), saved ? "ok" : "failed",
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);
    // Emptied first, so that the node count printed below comes from the file alone.
    ClearBook(0);
    start = Clock::now();
    // Success is 0 here, while SaveBook reports it with a nonzero result.
    const int loaded = LoadBook(0, wide.c_str(), nullptr);
    // The peak covers the whole process up to now, including the build and the save, and not just
    // the load.
    std::printf("book %s: load %.2f s (%s, %d nodes), peak memory %.0f MB\n", size, Seconds(start),
                loaded == 0 ? "ok" : "failed", NodeCount(), PeakKilobytes() / 1024.0);
    std::filesystem::remove(path);
}

} // namespace

int main(int argc, char** argv) {
    const int32_t small = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int32_t large = argc > 2 ? std::atoi(argv[2]) : 10000000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures appear as they are measured
    CReversiBoard::InitTables();
    InitBooks(nullptr);
    // Each call clears book 0 before it builds, so the two sizes do not mix.
    Figures(small, false);
    Figures(large, true);
    FreeBooks();
    return 0;
}
