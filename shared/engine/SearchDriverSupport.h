#pragma once
// Small helpers the midgame drivers and the win/loss/draw and exact drivers share:
// searching one root move, storing its line, the stop test and the log lines.
// Internal to the engine's driver files.
#include <string>

#include "shared/engine/FlipKernels.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/SearchLog.h"

namespace driver {

inline bool Stopped(const CReversiEngine& engine) { return engine.stopFlag->load(std::memory_order_relaxed) != 0; }

inline bool ListStopped(const CReversiEngine& engine) {
    return engine.listStopFlag->load(std::memory_order_relaxed) != 0 && engine.replyListReady;
}

inline int32_t ColourUpper(const CReversiEngine& engine, int colour) {
    return engine.colourUpper[colour].load(std::memory_order_relaxed);
}

inline int32_t ColourLower(const CReversiEngine& engine, int colour) {
    return engine.colourLower[colour].load(std::memory_order_relaxed);
}

inline void MarkLive(CReversiEngine& engine) { engine.hash->MarkGenerationLive(engine.hashGeneration); }

// Value of root move `square` for own, searched to rootDepth with the midgame search
// and the root window (alpha, beta).
int SearchMoveMidgame(CReversiEngine& engine, SearchSide own, SearchSide other, int square, int alpha, int beta);
// Value of root move `square` solved to the end of the game (e empties at the root)
// with the root window (alpha, beta).
int SolveMove(CReversiEngine& engine, SearchSide own, SearchSide other, int square, int e, int alpha, int beta);
// The move's line: the move, then the principal line below it, 255 at index depth.
void StoreLine(const CReversiEngine& engine, CandidateList& list, int i, int depth);

// x to a multiple of 1000, halves away from zero, not clamped.
inline int32_t RoundThousand(int32_t x) { return x > 0 ? (x + 500) / 1000 * 1000 : (x - 500) / 1000 * 1000; }

// ---- Log ----
void Log(CReversiEngine& engine, const std::u16string& text);
// " " and "%s:%s  " per move with the value in whole discs.
void LogListLine(CReversiEngine& engine, const CandidateList& list);
// text with %s replaced by the square's name and then by FormatDiscValue(value / 500).
void LogMoveValue(CReversiEngine& engine, const char16_t* format, int square, int32_t value);
// One progress line to the callbacks.
void Report(CReversiEngine& engine, int32_t stage, uint8_t kind, int square, int32_t value);
// Kind 18: the first 8 bytes of line, then 255, with the three option bytes.
void ReportLine(CReversiEngine& engine, int32_t stage, const uint8_t* line, int type, int depth, int selectivity,
                int32_t value);
// Publishes the list with every move but i marked -1000000, sorted, as an interim
// result, with a kind-18 line of its first move.
void PublishInterim(CReversiEngine& engine, const CandidateList& list, int i, int resultKind, int code, int e, int type,
                    int selectivity);

} // namespace driver
