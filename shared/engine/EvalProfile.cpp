/*
 * Holds the table of evaluation profiles and fills its slots with default content. Built-in
 * pattern shapes, names and feature rows are kept as templates, and the reset functions copy them
 * into a slot, allocating zeroed weights for the patterns. ResetEvalProfile runs the pattern,
 * feature and precision resets and then writes the header, which has to come last. Renaming a
 * default changes the template used by later resets. Nothing here locks the profiles, so a slot
 * must not be reset while another thread uses it.
 */
#include "shared/engine/EvalProfile.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "shared/engine/EvalModule.h"

EvalProfile g_EvalProfiles[kEvalProfileSlots];

// Plain records start as zero bytes, but the three stage tables start at -1, which keeps an
// unfilled entry distinct from index 0.
EvalProfile::EvalProfile() {
    std::memset(&header, 0, sizeof header);
    std::memset(features, 0, sizeof features);
    std::memset(mpc, 0, sizeof mpc);
    for (auto& entry : mpcStageTable)
        for (auto& v : entry) v = -1;
    for (auto& row : patternStageTable)
        for (auto& v : row) v = -1;
    for (auto& row : featureStageTable)
        for (auto& v : row) v = -1;
    std::memset(defaultShapeFlag, 0, sizeof defaultShapeFlag);
    std::memset(builtinLeadFlag, 0, sizeof builtinLeadFlag);
    std::memset(instancePattern, 0, sizeof instancePattern);
}

namespace {

// Square lists are written as in the notation of the game ("B2 B7 A1 / ...") and
// turned into square numbers at compile time.
constexpr BuiltinPattern MakePattern(int n, int pairs, const char* lists) {
    BuiltinPattern p{};
    p.squareCount = n;
    p.mirrorPairs = pairs;
    int states = 1;
    // Each square has three states, so a shape of n squares has 3^n: 59049 for ten squares, 81 for
    // four.
    for (int i = 0; i < n; ++i) states *= 3;
    p.stateCount = states;
    int instance = 0, k = 0;
    for (const char* s = lists; *s; ++s) {
        if (*s >= 'A' && *s <= 'H') {
            p.squares[instance][k++] = static_cast<std::uint8_t>((s[1] - '1') * 8 + (s[0] - 'A'));
            // Steps over the digit; the loop's own increment then passes the letter's place.
            ++s;
        } else if (*s == '/') {
            ++instance;
            k = 0;
        }
    }
    // Slashes separate instances, so there is one more instance than slashes.
    p.instanceCount = instance + 1;
    return p;
}

std::int32_t Now() { return static_cast<std::int32_t>(std::time(nullptr)); }

char16_t g_patternNames[kBuiltinPatterns][16] = {
    u"辺+X", u"隅9", u"隅10", u"斜め4", u"斜め5", u"斜め6", u"斜め7", u"対角", u"水平A", u"水平B", u"水平C",
};

// Splits the game into equal stages of width moves: 8 stages of width 4 give 0-3, 4-7 and so on up
// to 28-31. The zeroed record leaves all weights at 0.
FeatureFunctionDef MakeFeature(const char16_t* name, int stages, int width) {
    FeatureFunctionDef f;
    std::memset(&f, 0, sizeof f);
    SetFieldText(f.name, name);
    f.stageCount = stages;
    for (int j = 0; j < stages; ++j) {
        f.stageFrom[j] = j * width;
        f.stageTo[j] = j * width + width - 1;
    }
    return f;
}

FeatureFunctionDef g_builtinFeatures[kBuiltinFeatureRows] = {
    MakeFeature(u"石数", 8, 4),
    MakeFeature(u"着手数", 8, 4),
    MakeFeature(u"潜在的着手数", 8, 4),
    MakeFeature(u"パリティ", 60, 1),
};

} // namespace

// In shapes with mirror pairs, the paired squares come first, two by two, and the unpaired ones
// follow. In the second shape A2/B1, A3/C1 and B3/C2 mirror each other across the diagonal, while
// C3, B2 and A1 lie on it. Reordering a list would break this pairing and change the meaning of
// stored weights.
const BuiltinPattern kBuiltinPatternShapes[kBuiltinPatterns] = {
    MakePattern(10, 5,
                "B2 B7 A1 A8 A2 A7 A3 A6 A4 A5 / G2 B2 H1 A1 G1 B1 F1 C1 E1 D1 / "
                "G7 G2 H8 H1 H7 H2 H6 H3 H5 H4 / B7 G7 A8 H8 B8 G8 C8 F8 D8 E8"),
    MakePattern(9, 3,
                "A2 B1 A3 C1 B3 C2 C3 B2 A1 / G1 H2 F1 H3 F2 G3 F3 G2 H1 / "
                "H7 G8 H6 F8 G6 F7 F6 G7 H8 / B8 A7 C8 A6 C7 B6 C6 B7 A8"),
    MakePattern(10, 0,
                "A1 B1 C1 D1 E1 A2 B2 C2 D2 E2 / H1 H2 H3 H4 H5 G1 G2 G3 G4 G5 / "
                "H8 G8 F8 E8 D8 H7 G7 F7 E7 D7 / A8 A7 A6 A5 A4 B8 B7 B6 B5 B4 / "
                "H1 G1 F1 E1 D1 H2 G2 F2 E2 D2 / H8 H7 H6 H5 H4 G8 G7 G6 G5 G4 / "
                "A8 B8 C8 D8 E8 A7 B7 C7 D7 E7 / A1 A2 A3 A4 A5 B1 B2 B3 B4 B5"),
    MakePattern(4, 2, "D1 A4 C2 B3 / H4 E1 G3 F2 / E8 H5 F7 G6 / A5 D8 B6 C7"),
    MakePattern(5, 2, "E1 A5 D2 B4 C3 / H5 D1 G4 E2 F3 / D8 H4 E7 G5 F6 / A4 E8 B5 D7 C6"),
    MakePattern(6, 3, "F1 A6 E2 B5 D3 C4 / H6 C1 G5 D2 F4 E3 / C8 H3 D7 G4 E6 F5 / A3 F8 B4 E7 C5 D6"),
    MakePattern(7, 3, "G1 A7 F2 B6 E3 C5 D4 / H7 B1 G6 C2 F5 D3 E4 / B8 H2 C7 G3 D6 F4 E5 / A2 G8 B3 F7 C4 E6 D5"),
    MakePattern(8, 4, "H1 A8 G2 B7 F3 C6 E4 D5 / A1 H8 B2 G7 C3 F6 D4 E5"),
    MakePattern(8, 4,
                "A2 H2 B2 G2 C2 F2 D2 E2 / G1 G8 G2 G7 G3 G6 G4 G5 / "
                "H7 A7 G7 B7 F7 C7 E7 D7 / B8 B1 B7 B2 B6 B3 B5 B4"),
    MakePattern(8, 4,
                "A3 H3 B3 G3 C3 F3 D3 E3 / F1 F8 F2 F7 F3 F6 F4 F5 / "
                "H6 A6 G6 B6 F6 C6 E6 D6 / C8 C1 C7 C2 C6 C3 C5 C4"),
    MakePattern(8, 4,
                "A4 H4 B4 G4 C4 F4 D4 E4 / E1 E8 E2 E7 E3 E6 E4 E5 / "
                "H5 A5 G5 B5 F5 C5 E5 D5 / D8 D1 D7 D2 D6 D3 D5 D4"),
};

// The pointer leads into the live name table, so a later SetDefaultPatternName changes the text
// behind it.
const char16_t* DefaultPatternName(int index) {
    return index >= 0 && index < kBuiltinPatterns ? g_patternNames[index] : u"";
}

// The index is not checked here and must lie between 0 and kBuiltinFeatureRows - 1.
const FeatureFunctionDef& DefaultFeatureFunction(int index) { return g_builtinFeatures[index]; }

// Patterns already in a profile keep their names; the new one appears with the next
// ResetPatternSet.
void SetDefaultPatternName(int index, const char16_t* name) {
    if (index < 0 || index >= kBuiltinPatterns || name == nullptr) return;
    SetFieldText(g_patternNames[index], name);
}

// Unlike pattern names, the new name also goes straight into profile slot 0; other slots get it at
// their next reset.
void SetDefaultFeatureName(int index, const char16_t* name) {
    if (index < 0 || index >= kBuiltinFeatureRows || name == nullptr) return;
    SetFieldText(g_builtinFeatures[index].name, name);
    SetFieldText(g_EvalProfiles[0].features[index].name, name);
}

// Frees only the square and weight arrays of the patterns; features, precision table, modules and
// header stay. The second loop condition keeps a too large patternCount from running past the
// array.
void FreeEvalProfile(int slot) {
    EvalProfile& p = g_EvalProfiles[slot];
    for (int i = 0; i < p.patternCount && i < kMaxPatterns; ++i) {
        p.patterns[i].squares.reset();
        p.patterns[i].weights.reset();
    }
    p.patternCount = 0;
}

// Counts are cleared together with the buffers, since a count left standing would describe memory
// that is gone.
void ReleaseGenericRows(int slot) {
    EvalProfile& p = g_EvalProfiles[slot];
    p.genericRows.data.reset();
    p.genericRows.lanes = 0;
    p.instanceCount = 0;
    p.extraRows.data.reset();
    p.extraRows.lanes = 0;
    p.extraFirst = 0;
    p.extraCount = 0;
}

// Discards the slot's current patterns and their weights before the built-in shapes are installed,
// so anything worth keeping must be saved first.
void ResetPatternSet(int slot) {
    FreeEvalProfile(slot);
    ReleaseGenericRows(slot);
    EvalProfile& p = g_EvalProfiles[slot];
    for (int i = 0; i < kBuiltinPatterns; ++i) {
        const BuiltinPattern& b = kBuiltinPatternShapes[i];
        PatternDef& d = p.patterns[i];
        SetFieldText(d.name, g_patternNames[i]);
        d.squareCount = b.squareCount;
        d.mirrorPairs = b.mirrorPairs;
        d.instanceCount = b.instanceCount;
        d.stateCount = b.stateCount;
        // Edge and corner shapes cover the whole game; the others only its second half.
        const int first = i <= 2 ? 0 : 32;
        // Stages are four moves wide: starting at 0 gives 15 stages, 0-3 to 56-59, and starting at
        // 32 gives 7, 32-35 to 56-59.
        d.stageCount = (60 - first) / 4;
        std::memset(d.stageFrom, 0, sizeof d.stageFrom);
        std::memset(d.stageTo, 0, sizeof d.stageTo);
        for (int j = 0; j < d.stageCount; ++j) {
            d.stageFrom[j] = first + 4 * j;
            d.stageTo[j] = first + 4 * j + 3;
        }
        // Instances lie back to back, so square q of instance k is at k * squareCount + q.
        d.squares.reset(new std::uint8_t[static_cast<std::size_t>(b.instanceCount) * b.squareCount]);
        for (int k = 0; k < b.instanceCount; ++k)
            std::memcpy(&d.squares[static_cast<std::size_t>(k) * b.squareCount], b.squares[k], b.squareCount);
        // The trailing parentheses zero the array, so a reset pattern contributes nothing until
        // weights are filled in. The first shape needs 15 * 59049 entries.
        d.weights.reset(new std::int16_t[static_cast<std::size_t>(d.stageCount) * d.stateCount]());
    }
    p.patternCount = kBuiltinPatterns;
    p.header.modifiedTime = Now();
}

// Copies names, stages and weights of the built-in rows, but leaves their moduleSlot and
// functionNumber untouched.
void ResetFeatureFunctions(int slot) {
    EvalProfile& p = g_EvalProfiles[slot];
    for (int i = 0; i < kBuiltinFeatureRows; ++i) {
        FeatureFunctionDef& f = p.features[i];
        const FeatureFunctionDef& b = g_builtinFeatures[i];
        std::memcpy(f.name, b.name, sizeof f.name);
        f.stageCount = b.stageCount;
        std::memcpy(f.stageFrom, b.stageFrom, sizeof f.stageFrom);
        std::memcpy(f.stageTo, b.stageTo, sizeof f.stageTo);
        std::memcpy(f.weight, b.weight, sizeof f.weight);
    }
    // Module rows stay; a slot that had no rows at all gets the four built-in
    // ones, so that a reset slot evaluates and saves them.
    if (p.featureCount < kBuiltinFeatureRows) p.featureCount = kBuiltinFeatureRows;
    p.header.modifiedTime = Now();
}

// Reads entry 0 only. Moves outside 0 to 59 use the nearest end, and an invalid slot or a negative
// entry gives 100. After ResetMpcTable, move 25 gives 70.
int ExpectedPrecision(int slot, int movesMade) {
    if (slot < 0 || slot >= kEvalProfileSlots) return 100;
    const int p = g_EvalProfiles[slot].mpc[0].precision[std::clamp(movesMade, 0, 59)];
    return p < 0 ? 100 : p;
}

void ResetMpcTable(int slot) {
    EvalProfile& p = g_EvalProfiles[slot];
    static constexpr int kFrom[8] = {0, 10, 15, 20, 25, 30, 35, 40};
    static constexpr int kTo[8] = {9, 14, 19, 24, 29, 34, 39, 59};
    for (int e = 0; e < kMpcEntries; ++e) {
        MpcEntry& m = p.mpc[e];
        // Entry 1 (a lookahead of two moves) is never cut and keeps its values.
        if (e == 1) {
            // With no ranges the entry is inactive, although its old precision and error values
            // remain in place.
            m.rangeCount = 0;
            continue;
        }
        std::memset(m.from, 0, sizeof m.from);
        std::memset(m.to, 0, sizeof m.to);
        std::memset(m.predictionDepth, 0, sizeof m.predictionDepth);
        m.rangeCount = 8;
        // The eight ranges join without gaps and cover moves 0 to 59.
        for (int j = 0; j < 8; ++j) {
            m.from[j] = kFrom[j];
            m.to[j] = kTo[j];
            m.predictionDepth[j] = (e == 2 || e == 3) ? 1 : 2;
        }
        // Precision is set per move and does not follow the ranges above. Between moves 21 and 30
        // it climbs by 2 from 62 to 80, then jumps to 90 at move 31.
        for (int mv = 0; mv < 60; ++mv) {
            int precision;
            if (mv <= 9)
                precision = 40;
            else if (mv <= 14)
                precision = 50;
            else if (mv <= 20)
                precision = 60;
            else if (mv <= 30)
                precision = 62 + 2 * (mv - 21);
            else if (mv == 31)
                precision = 90;
            else if (mv == 32)
                precision = 97;
            else if (mv == 33)
                precision = 98;
            else
                precision = 99;
            m.precision[mv] = static_cast<std::int16_t>(precision);
        }
        std::memset(m.error, 0, sizeof m.error);
    }
    p.header.modifiedTime = Now();
}

// Loaded modules and their rows are not removed here; RemoveAllEvalModules does that.
void ResetEvalProfile(int slot) {
    ResetPatternSet(slot);
    ResetFeatureFunctions(slot);
    ResetMpcTable(slot);
    EvalProfileHeader& h = g_EvalProfiles[slot].header;
    // Wipes the times set by the three resets as well, which is why modifiedTime is written again
    // at the end.
    std::memset(&h, 0, sizeof h);
    SetFieldText(h.magic, u"ZK_Engine___100");
    h.editAllowed = 1;
    h.patternCount = g_EvalProfiles[slot].patternCount;
    h.featureCount = kBuiltinFeatureRows;
    h.moduleCount = -1;
    h.modifiedTime = Now();
}
