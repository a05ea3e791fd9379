#pragma once
// SearchOptions: the process-wide search options the search master reads, taken
// from the 44-byte engine-option block of the settings record (bytes 24 to 67 of
// LocalPropRecord) when the engine starts and after each change of the options.
#include <cstddef>
#include <cstdint>

constexpr size_t kEngineOptionBlockSize = 44;

// When the local searches' entries of the transposition table are dropped
// (block byte 3).
enum CacheClearing : int32_t {
    CACHE_CLEAR_NEVER = 0,
    CACHE_CLEAR_BEFORE_ANALYSIS = 1, // before each analysis command of the shown position
    CACHE_CLEAR_ON_ACCEPT = 2,       // once, when the changed options are accepted
};

struct SearchOptions {
    // Block byte 2: a computer's search reads to the end when the empties exceed
    // its level's depth by at most this many.
    int32_t deepSearchMargin = 0;
    int32_t cacheClearing = CACHE_CLEAR_NEVER; // block byte 3 (CacheClearing)
    int32_t bookMode = 2;                      // block byte 5
    bool reportBest = false;                   // byte 6 bit 0x20: best line so far and book moves as progress
    bool noAutoBookForComputerWins = false;    // byte 6 bit 0x80: a computer's win is not put in the book
    bool colourSwitchBook = false;             // byte 7 bit 0x02
    int32_t bookOffsetOn = 0;                  // int32 at 12
    int32_t bookOffsetDiscs = 0;               // int32 at 16
    int32_t distribute = 1;                    // int32 at 20
    int32_t distributeWld = 1;                 // int32 at 24
    int32_t distributeExact = 1;               // int32 at 28
    int32_t minDistributeDepth = 6;            // int32 at 32
    int32_t minWldEmpties = 10;                // int32 at 36
    int32_t minExactEmpties = 10;              // int32 at 40
};

// The defaults of the settings record's block (0, 0, 6, 0, 0, 2, 0x55, 4, ...).
void DefaultEngineOptionBlock(uint8_t (&block)[kEngineOptionBlockSize]);
// Reads the options out of the block (little-endian).
SearchOptions SearchOptionsFromBlock(const uint8_t* block);

// The process-wide copy. Set while no search runs; read by the master thread.
SearchOptions& GetSearchOptions();
void SetSearchOptions(const SearchOptions& options);
