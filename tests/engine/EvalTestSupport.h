#pragma once
// Helpers of the evaluation tests: positions from random games, random weights
// and a scratch folder.
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "shared/engine/EvalProfile.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiBoard.h"

namespace evaltest {

inline void EnsureBoardTables() {
    static const bool built = [] {
        CReversiBoard::InitTables();
        InitEvalTables();
        return true;
    }();
    (void)built;
}

// One ply of a random game: the position before (mover's view), the move and
// the position after.
struct Ply {
    std::uint64_t mover, opponent; // before the move
    int square;
    std::uint64_t flips; // the turned discs, without the move square
    int moveNumber;      // of the position after the move
};

// Plies of random games from the standard start, all moves of all games.
inline std::vector<Ply> RandomPlies(std::mt19937_64& rng, int games) {
    EnsureBoardTables();
    std::vector<Ply> plies;
    for (int g = 0; g < games; ++g) {
        std::uint64_t p = kStartBlack, o = kStartWhite;
        for (;;) {
            std::uint64_t moves = LegalMoves(p, o);
            if (moves == 0) {
                if (LegalMoves(o, p) == 0) break;
                std::swap(p, o);
                continue;
            }
            int count = std::popcount(moves);
            int pick = static_cast<int>(rng() % static_cast<std::uint64_t>(count));
            while (pick-- > 0) moves &= moves - 1;
            const int sq = std::countr_zero(moves);
            const std::uint64_t flips = ComputeFlips(static_cast<std::uint32_t>(sq), p, o) & ~(std::uint64_t{1} << sq);
            Ply ply{p, o, sq, flips, std::popcount(p | o) + 1 - 4};
            plies.push_back(ply);
            const std::uint64_t np = p | flips | (std::uint64_t{1} << sq);
            const std::uint64_t no = o & ~flips;
            p = no;
            o = np;
        }
    }
    return plies;
}

inline void RandomizeWeights(int slot, std::mt19937_64& rng, int range = 2000) {
    EvalProfile& p = g_EvalProfiles[slot];
    std::uniform_int_distribution<int> dist(-range, range);
    for (int i = 0; i < p.patternCount; ++i) {
        PatternDef& d = p.patterns[i];
        const std::size_t n = static_cast<std::size_t>(d.stageCount) * d.stateCount;
        for (std::size_t k = 0; k < n; ++k) d.weights[k] = static_cast<std::int16_t>(dist(rng));
    }
    for (int r = 0; r < p.featureCount; ++r)
        for (int s = 0; s < p.features[r].stageCount; ++s)
            p.features[r].weight[s] = static_cast<std::int16_t>(dist(rng) / 10);
}

// Weights made antisymmetric under the colour swap and symmetric under the
// mirror, as learning produces them.
inline void Symmetrize(int slot) {
    EvalProfile& p = g_EvalProfiles[slot];
    for (int i = 0; i < p.patternCount; ++i) {
        PatternDef& d = p.patterns[i];
        for (int s = 0; s < d.stageCount; ++s) {
            std::int16_t* w = d.weights.get() + static_cast<std::size_t>(s) * d.stateCount;
            for (std::uint32_t idx = 0; idx < static_cast<std::uint32_t>(d.stateCount); ++idx) {
                const std::uint32_t m = MirrorPatternIndex(idx, d.squareCount, d.mirrorPairs);
                const std::uint32_t c = SwapPatternColours(idx, d.squareCount);
                const std::uint32_t cm = InvertPatternIndex(idx, d.squareCount, d.mirrorPairs);
                const std::uint32_t lo = std::min(std::min(idx, m), std::min(c, cm));
                const std::int16_t v = w[lo];
                w[idx] = (lo == idx || lo == m) ? v : static_cast<std::int16_t>(-v);
            }
            // Indices equal to their own colour swap must be 0 to be antisymmetric.
            for (std::uint32_t idx = 0; idx < static_cast<std::uint32_t>(d.stateCount); ++idx) {
                if (SwapPatternColours(idx, d.squareCount) == idx ||
                    InvertPatternIndex(idx, d.squareCount, d.mirrorPairs) == idx)
                    w[idx] = 0;
            }
        }
    }
}

// A fresh folder under /tmp, removed with its contents at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        char tmpl[] = "/tmp/evaltestXXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::u16string Wide(const std::string& name = "") const {
        std::string s = path_ + "/" + name;
        return std::u16string(s.begin(), s.end());
    }
    int FileCount() const {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(path_)) {
            (void)e;
            ++n;
        }
        return n;
    }

private:
    std::string path_;
};

} // namespace evaltest
