#pragma once
// The settings records of the engine: EngineSettings travels in every search request
// and worker task; HybridSettings says how the opening book takes part in searches.
#include <cstdint>

// Indices of EngineSettings::value.
enum EngineSetting : int {
    ES_MIDGAME_DEPTH = 0,
    ES_WLD_EMPTIES = 1,
    ES_EXACT_EMPTIES = 2,
    ES_SELECTIVITY = 3, // percent; -1 = the profile's precision for the move
    ES_USE_OPENINGS = 4,
    ES_USE_BOOK = 5,
    ES_RANDOM_PERCENT = 6,
    ES_NOISE_B = 7,
    ES_NOISE_A = 8,
    ES_MARGIN_FROM_MOVE = 9,
    ES_MARGIN_OPENING = 10, // disc target while at least [9] squares are empty; 64 = off
    ES_MARGIN_ENDGAME = 11, // disc target once fewer are empty; 64 = off
    ES_COUNT = 12,
};

struct EngineSettings {
    int32_t value[ES_COUNT];

    int32_t& operator[](int i) { return value[i]; }
    int32_t operator[](int i) const { return value[i]; }
    friend bool operator==(const EngineSettings&, const EngineSettings&) = default;

    // What a new engine starts with.
    static EngineSettings Defaults() { return {{6, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}}; }
};
static_assert(sizeof(EngineSettings) == 48);

// {0, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}: no search depth set.
void ResetEngineSettings(EngineSettings& settings);

// Per colour: book values in the search and the depths and offsets that go with them.
struct HybridSettings {
    int32_t value[24];

    int32_t& operator[](int i) { return value[i]; }
    int32_t operator[](int i) const { return value[i]; }
    friend bool operator==(const HybridSettings&, const HybridSettings&) = default;

    static HybridSettings Defaults() {
        return {{0, 0, 5, 8, 1, 16, 1, 0, -2, 0, -4, -4, -4, 5, 8, 1, 16, 1, 0, -2, 0, -4, -4, -4}};
    }
};
static_assert(sizeof(HybridSettings) == 96);
