/*
 * Turns search figures, squares and move lists into text and back, maps squares between board
 * orientations, and keeps the running totals of searches per evaluation profile. The number
 * formatters print through Widen into a thread-local buffer of their own. Move lists are bytes
 * ended by 255, which ParseMoveList produces and ColourMoveList replays on bitboards to find who
 * played which move. The statistics functions share one spin lock; BeginProfileSearch and
 * EndProfileSearch must come in pairs, since the busy time is measured between them.
 */
#include "shared/engine/SearchLog.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/base/SpinLock.h"
#include "platform/base/Tick.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"

namespace {

// ASCII printf into a per-thread wide buffer; each caller has its own buffer.
template <typename... Args>
const char16_t* Widen(char16_t (&out)[64], const char* format, Args... args) {
    // Output longer than 63 characters is cut by snprintf, so the copy below finds a terminator
    // within both 64-unit buffers.
    char text[64];
    std::snprintf(text, sizeof(text), format, args...);
    size_t i = 0;
    for (; text[i] && i + 1 < sizeof(out) / sizeof(out[0]); ++i) out[i] = static_cast<char16_t>(text[i]);
    out[i] = 0;
    return out;
}

} // namespace

const char16_t* SquareName(int square) {
    thread_local char16_t buffer[3];
    buffer[0] = static_cast<char16_t>(u'A' + (square & 7));
    // Square 37 has column 5 and row 4, which gives "F5".
    buffer[1] = static_cast<char16_t>(u'1' + (square / 8) % 16);
    buffer[2] = 0;
    return buffer;
}

const char16_t* FormatDiscCount(int discs) {
    thread_local char16_t buffer[64];
    // Both forms pad on the right to three characters, so 5 gives "+5 " and -12 gives "-12".
    return discs >= 0 ? Widen(buffer, "+%-2d", discs) : Widen(buffer, "%-3d", discs);
}

const char16_t* FormatDiscValue(double discs) {
    thread_local char16_t buffer[64];
    return discs >= 0 ? Widen(buffer, "+%-4.1lf", discs) : Widen(buffer, "%-5.1lf", discs);
}

const char16_t* FormatNodeCount(double x) {
    thread_local char16_t buffer[64];
    // The limits test the unrounded value, so 999.7 still takes this branch and prints "1000",
    // while 12345 prints "12.3kn".
    if (x < 1000) return Widen(buffer, "%.0lf", x);
    if (x < 10000) return Widen(buffer, "%.2lfkn", x / 1000);
    if (x < 1000000) return Widen(buffer, "%.1lfkn", x / 1000);
    if (x < 10000000) return Widen(buffer, "%.2lfMn", x / 1000000);
    if (x < 1e9) return Widen(buffer, "%.1lfMn", x / 1000000);
    if (x < 1e10) return Widen(buffer, "%.2lfGn", x / 1e9);
    if (x < 1e12) return Widen(buffer, "%.1lfGn", x / 1e9);
    if (x < 1e13) return Widen(buffer, "%.2lfTn", x / 1e12);
    return Widen(buffer, "%.1lfTn", x / 1e12);
}

const char16_t* FormatElapsed(double ms) {
    thread_local char16_t buffer[64];
    if (ms < 1000) return Widen(buffer, "%.0lfmsec", ms);
    // From an hour on the unit is minutes, so 5400000 ms prints "90.0min"; 90000 ms falls through
    // to "90.0sec".
    if (ms >= 3600000) return Widen(buffer, "%.1lfmin", ms / 60000);
    return Widen(buffer, "%.1lfsec", ms / 1000);
}

const char16_t* FormatNodeRate(double rate) {
    thread_local char16_t buffer[64];
    if (rate >= 1000) return Widen(buffer, "%.0lfkn/sec", rate / 1000);
    return Widen(buffer, "%.0lfn/sec", rate);
}

int ParseMoveList(std::u16string_view text, uint8_t* out) {
    if (text.empty()) return -1;
    std::u16string kept;
    for (char16_t c : text) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        // Spaces, move numbers such as "9." and other separators vanish here, but a digit from 1
        // to 8 in a move number is kept and shifts the pairing.
        if ((c >= u'A' && c <= u'H') || (c >= u'1' && c <= u'8')) kept.push_back(c);
    }
    // A single character left over at the end is ignored by the integer division.
    const size_t n = kept.size() / 2;
    if (n > 60) return -1;
    for (size_t i = 0; i < n; ++i) {
        const char16_t letter = kept[2 * i], digit = kept[2 * i + 1];
        // Only A-H and 1-8 got this far, so what this catches is wrong order, such as "5F" or
        // "FF".
        if (letter < u'A' || letter > u'H' || digit < u'1' || digit > u'8') return -1;
        out[i] = static_cast<uint8_t>((letter - u'A') + (digit - u'1') * 8);
    }
    // Text without a usable pair ends here with n = 0 and an empty list, not with -1.
    out[n] = 255;
    return static_cast<int>(n);
}

int FormatMoveList(const uint8_t* moves, std::u16string& out) {
    out.clear();
    for (int i = 0; i < 64 && moves[i] != 255; ++i) {
        if (moves[i] & 0x40) return 0;
        const int square = moves[i] & 0x3F;
        out.push_back(static_cast<char16_t>(u'A' + square % 8));
        out.push_back(static_cast<char16_t>(u'1' + square / 8));
    }
    return 1;
}

bool ColourMoveList(const BoardCells* cells, int side, const uint8_t* moves, uint8_t* out) {
    uint64_t black = kStartBlack, white = kStartWhite;
    if (cells)
        CellsToBitboards(*cells, black, white);
    else
        side = COLOR_BLACK;
    // The list is closed before the first move and again after each one, so it is well formed
    // whenever the function returns.
    out[0] = 255;
    for (int n = 0; n < 60 && moves[n] != 255; ++n) {
        if (side != COLOR_BLACK && side != COLOR_WHITE) return false;
        // A side without a move passes; the other side plays this one.
        if (side == COLOR_BLACK ? LegalMoves(black, white) == 0 : LegalMoves(white, black) == 0)
            side = OpponentColour(side);
        // The references are bound anew for each move, so the updates below land in black and
        // white themselves.
        uint64_t& mover = side == COLOR_BLACK ? black : white;
        uint64_t& opponent = side == COLOR_BLACK ? white : black;
        // The mask drops an existing colour bit but keeps bit 6, so a byte such as 0x40 gives 64
        // and is refused before it can be used as a shift count.
        const int square = moves[n] & 0x7F;
        if (square > 63 || !(LegalMoves(mover, opponent) >> square & 1)) return false;
        const uint64_t flips = ComputeFlips(static_cast<uint32_t>(square), mover, opponent);
        mover |= flips;
        opponent &= ~flips;
        // Black on F5 (37, 0x25) is written as 0xA5; the same move by white stays 0x25.
        out[n] = static_cast<uint8_t>(square | (side == COLOR_BLACK ? 0x80 : 0));
        out[n + 1] = 255;
        side = OpponentColour(side);
    }
    return true;
}

int32_t PercentOfRange(int32_t high, int32_t low, int32_t x) {
    if (high == low) return 100;
    // With high 1000 and low 0, x = 250 gives 1 - 750/1000, so 25. An x outside the range gives
    // less than 0 or more than 100.
    const double r = (1.0 - static_cast<double>(high - x) / static_cast<double>(high - low)) * 100.0;
    return static_cast<int32_t>(r);
}

int RotateSquare(int s) {
    const int r = s / 8, k = s % 8;
    // D3 (19, row 2, column 3) goes to row 3, column 5, which is F4 (29).
    return k * 8 + (7 - r);
}

int MirrorSquareLeftRight(int s) { return (s / 8) * 8 + (7 - s % 8); }

int MirrorSquareUpDown(int s) { return (7 - s / 8) * 8 + s % 8; }

namespace {

// The map from the orientation of a first move to the F5 orientation. Each is its own
// inverse (two reflections, or a half turn), so it also maps back.
int ToF5Orientation(int first, int s) {
    // Every known first move lands on 37: D3 (19) turns to 29 and mirrors up-down to 37.
    switch (first) {
    case 19: return MirrorSquareUpDown(RotateSquare(s));          // D3
    case 26: return MirrorSquareUpDown(MirrorSquareLeftRight(s)); // C4
    case 37: return s;                                            // F5
    case 44: return MirrorSquareLeftRight(RotateSquare(s));       // E6
    default: return -1;
    }
}

} // namespace

int MapSquareBetweenFirstMoves(int fromFirst, int toFirst, int s) {
    if (s < 0 || s > 63) return s;
    const int f5 = ToF5Orientation(fromFirst, s);
    // Square 0 is only a probe that tells whether toFirst is one of the four known first moves.
    if (f5 < 0 || ToF5Orientation(toFirst, 0) < 0) return s;
    // The self-inverse map leads back out of the F5 orientation. From D3 to C4, square 19 becomes
    // 37 and then 26.
    return ToF5Orientation(toFirst, f5);
}

// ---- Statistics ----

namespace {

// lastTick is the moment up to which busyMs has been accounted; it has meaning only while running
// is above 0.
struct ProfileStats {
    int running = 0;
    uint32_t lastTick = 0;
    ProfileStatRow row{};
};

platform::SpinLock g_statLock;
// Searches of an unknown profile count here too, though they have no row.
int g_runningSearches = 0;
ProfileStats g_profileStats[kEvalProfileSlots];

ProfileStats* StatsOf(int profile) {
    return profile >= 0 && profile < kEvalProfileSlots ? &g_profileStats[profile] : nullptr;
}

} // namespace

void ResetStatRow(ProfileStatRow& row) { std::memset(&row, 0, sizeof(row)); }

// The tick is read under the lock: a tick read before it could be older than the
// last one another thread stored, and the unsigned difference would then add a
// whole wrap of the counter (about 49.7 days) to the busy time.
void BeginProfileSearch(int profile) {
    std::lock_guard lock(g_statLock);
    const uint32_t now = platform::GetTickCount32();
    ++g_runningSearches;
    if (ProfileStats* s = StatsOf(profile)) {
        // Only the first of several overlapping searches starts the clock; a later one must not
        // move it, or the time before it would be lost.
        if (s->running == 0) s->lastTick = now;
        ++s->running;
    }
}

void EndProfileSearch(int profile, double nodes, const SearchCounters* counters) {
    std::lock_guard lock(g_statLock);
    const uint32_t now = platform::GetTickCount32();
    if (ProfileStats* s = StatsOf(profile)) {
        if (s->running > 0) --s->running;
        // Overlapping time counts once: searches begun at ticks 100 and 200 that end at 400 and
        // 500 add 300 and 100, not 600.
        s->row.busyMs += platform::TicksSince(s->lastTick, now);
        s->lastTick = now;
        s->row.nodes += nodes;
        if (counters) {
            const double* c = counters->data();
            for (int i = 0; i < SearchCounters::kCount; ++i) s->row.counters[i] += c[i];
        }
    }
    if (g_runningSearches > 0) --g_runningSearches;
}

ProfileStatRow GetProfileStatRow(int profile) {
    ProfileStatRow row{};
    std::lock_guard lock(g_statLock);
    if (const ProfileStats* s = StatsOf(profile)) row = s->row;
    return row;
}

int GetRunningSearchCount() {
    std::lock_guard lock(g_statLock);
    return g_runningSearches;
}

int GetProfileRunningCount(int profile) {
    std::lock_guard lock(g_statLock);
    const ProfileStats* s = StatsOf(profile);
    return s ? s->running : 0;
}

void ResetSearchStatistics() {
    std::lock_guard lock(g_statLock);
    const uint32_t now = platform::GetTickCount32();
    for (ProfileStats& s : g_profileStats) {
        ResetStatRow(s.row);
        // Running counts stay, so searches under way still match their end; moving the tick keeps
        // their time before the reset out of the new totals.
        s.lastTick = now;
    }
}
