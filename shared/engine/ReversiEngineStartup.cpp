// Process-wide engine state: start-up and shut-down, the table resize entry point and
// the symmetry tables shared by the book and the database.
#include <atomic>
#include <cstring>
#include <string>

#include "shared/engine/CpuProbe.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/PlayControlRecord.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchLog.h"
#include "shared/engine/SearchOptions.h"
#include "shared/engine/StableDiscs.h"

// Both tables hold zeros until BuildSymmetryTables has run, so nothing may map squares before
// that.
int32_t SymmetryMap[4][64];
uint64_t RowTransformTable[4][8][256];

namespace {

// Only stored and handed out; nothing here deletes it.
ISearchMasterLink* g_searchMaster = nullptr;
HybridSettings g_hybridSettings = HybridSettings::Defaults();
// Holds the size of the last successful resize, 0 before the first. Relaxed access is enough
// because the number guards no other data.
std::atomic<int> g_hashMegabytes{0};
std::u16string g_profileFiles[kEvalProfileSlots];

} // namespace

void ApplySquareMap(const int32_t* map, uint64_t a, uint64_t b, uint64_t* outA, uint64_t* outB) {
    uint64_t ra = 0, rb = 0;
    for (int i = 0; i < 64; ++i) {
        if (a >> i & 1) ra |= 1ull << map[i];
        if (b >> i & 1) rb |= 1ull << map[i];
    }
    *outA = ra;
    *outB = rb;
}

void BuildSymmetryTables() {
    for (int s = 0; s < 64; ++s) {
        const int row = s / 8, column = s % 8;
        SymmetryMap[0][s] = s;
        // Square 1 (row 0, column 1) goes to 55 here, to 8 under the transpose and to 62 under the
        // rotation. Each of the three maps is its own inverse, so applying the same type twice
        // restores a position.
        SymmetryMap[SYMMAP_ANTIDIAGONAL][s] = (7 - column) * 8 + (7 - row);
        SymmetryMap[SYMMAP_TRANSPOSE][s] = column * 8 + row;
        SymmetryMap[SYMMAP_ROTATE180][s] = 63 - s;
    }
    // Needs the finished square maps. Each entry is the image of one row byte alone, since a
    // symmetry moves every disc independently: under the transpose, byte 3 in row 0 covers squares
    // 0 and 1 and becomes bits 0 and 8.
    for (int type = 1; type <= 3; ++type)
        for (int row = 0; row < 8; ++row)
            for (int v = 0; v < 256; ++v) {
                uint64_t image, unused;
                ApplySquareMap(SymmetryMap[type], static_cast<uint64_t>(v) << (row * 8), 0, &image, &unused);
                RowTransformTable[type][row][v] = image;
            }
}

// The image of a whole board is the OR of eight row lookups, which replaces 64 single-bit moves. A
// type outside 1..3, including 0, gives two empty boards and not an unchanged copy.
void RowsToBitboards(int type, const uint8_t rowsA[8], const uint8_t rowsB[8], uint64_t* outA, uint64_t* outB) {
    uint64_t a = 0, b = 0;
    if (type >= 1 && type <= 3) {
        for (int i = 0; i < 8; ++i) {
            a |= RowTransformTable[type][i][rowsA[i]];
            b |= RowTransformTable[type][i][rowsB[i]];
        }
    }
    *outA = a;
    *outB = b;
}

int EngineStartup(const char16_t* const* profilePaths, const char16_t* moduleFolder, ISearchMasterLink* searchMaster) {
    int failed = 0;
    ProbeCpu();
    g_searchMaster = searchMaster;
    SetEvalModuleFolder(moduleFolder ? std::u16string_view(moduleFolder) : std::u16string_view());
    InitEvalTables();
    for (int j = 0; j < kEvalProfileSlots; ++j) {
        if (!profilePaths || !profilePaths[j]) {
            g_profileFiles[j].clear();
            // The list ends at the first null, so the profiles of this slot and the later ones are
            // left as they were.
            break;
        }
        g_profileFiles[j] = profilePaths[j];
        // Start-up can run again on a filled slot, so its old contents are released before the
        // counts are zeroed and a new file is loaded.
        FreeEvalProfile(j);
        ReleaseGenericRows(j);
        EvalProfile& slot = g_EvalProfiles[j];
        slot.featureCount = 0;
        slot.moduleCount = 0;
        // Entries the loader does not write then hold -1 instead of a value from an earlier
        // profile.
        for (auto& row : slot.mpcStageTable)
            for (int32_t& v : row) v = -1;
        if (LoadEvalProfile(j, profilePaths[j], nullptr) < 0) {
            // A failed load may have filled part of the slot, so it is reset as a whole. If slots
            // 0 and 2 fail, the function returns 1 + 4 = 5, and start-up still carries on.
            ResetEvalProfile(j);
            failed |= 1 << j;
        }
    }
    BuildSymmetryTables();
    ResetSearchStatistics();
    // Until a program puts its saved options in force, the master searches without
    // the book's own moves (book mode 0) and distributes as the settings' defaults do.
    SearchOptions startup;
    startup.bookMode = 0;
    SetSearchOptions(startup);
    g_hybridSettings = HybridSettings::Defaults();
    BuildStabilityTables();
    // The engine's play-control copy starts cleared: a program puts its own record
    // in right after this call, and a master without one varies no book moves.
    SetEnginePlayControl(PlayControlRecord{});
    return failed;
}

// Empties every profile slot, including those start-up did not load. The hash table, the stored
// file names and the search master pointer are not touched.
void EngineShutdown() {
    for (int j = 0; j < kEvalProfileSlots; ++j) {
        RemoveAllEvalModules(j);
        g_EvalProfiles[j].moduleCount = 0;
        FreeEvalProfile(j);
        ReleaseGenericRows(j);
    }
}

int ResizeSearchHash(int megabytes) {
    if (megabytes < 0) megabytes = 0;
    // The cast comes before the shift so that large sizes are computed in 64 bits: 4096 megabytes
    // is 2 to the power 32 bytes, too much for an int. After a failure the recorded size stays as
    // it was.
    if (!g_ReversiHash.Resize(static_cast<uint64_t>(megabytes) << 20)) return 0;
    g_hashMegabytes.store(megabytes, std::memory_order_relaxed);
    return 1;
}

int CurrentSearchHashMegabytes() { return g_hashMegabytes.load(std::memory_order_relaxed); }

// Never returns null. The pointer refers to the stored string, so it holds only until start-up
// assigns that slot again.
const char16_t* EngineProfileFilePath(int slot) {
    if (slot < 0 || slot >= kEvalProfileSlots) return u"";
    return g_profileFiles[slot].c_str();
}

ISearchMasterLink* EngineSearchMaster() { return g_searchMaster; }

HybridSettings& EngineHybridSettings() { return g_hybridSettings; }
