/*
 * Checks the one-line texts that TraceLineText makes from progress records, one table row for each
 * kind of record and way of showing its value. Line builds the records with the same three moves
 * and producer, so the rows differ in stage, kind and value alone. A last test hands the trace
 * callback a record that is no progress line and expects it to be passed over.
 */
#include "ZKSolver/SolverTrace.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

ProgressLine Line(int32_t stage, uint8_t kind, int32_t value) {
    ProgressLine l = MakeProgressLine(stage, kind, 37, value); // F5
    l.moves[1] = 43;                                           // D6
    l.moves[2] = 18;                                           // C3
    l.moves[3] = 255;
    // The array size includes the closing zero character, so the copied name is terminated.
    const char16_t name[] = u"host1";
    std::memcpy(l.producer, name, sizeof name);
    l.producerNumber = 3;
    return l;
}

TEST(SolverTrace, LinesByRecordType) {
    struct Row {
        const char* name;
        ProgressLine line;
        const char* text;
    };
    // The kind picks both the relation and the number format: 1000 units are "+2.0 " as a score in
    // kind 9 but "+2 " as discs in kind 10. Kind 8 reads its value first: 0 means merely "not a
    // win", while -1 is a known loss. A stage outside the named ones, such as 9, leaves the stage
    // label blank.
    const Row rows[] = {
        {"start", Line(0, 1, 0), "12:00:00 <Outline> Start  F5-D6-C3 at host1 (3)\n"},
        {"stop", Line(1, 14, 0), "12:00:00 -Qualify- Stop   F5-D6-C3 at host1 (3)\n"},
        {"interrupted", Line(2, 15, 0), "12:00:00 ++Final++ Intr   F5-D6-C3 at host1 (3)\n"},
        {"wld win", Line(3, 2, 500), "12:00:00 -Qualify- Result F5-D6-C3 == Win\n"},
        {"wld draw", Line(4, 5, 0), "12:00:00 ++Final++ Result F5-D6-C3 == Draw\n"},
        {"wld loss", Line(9, 5, -2), "12:00:00       Result F5-D6-C3 == Loss\n"},
        {"exact", Line(2, 4, -3000), "12:00:00 ++Final++ Result F5-D6-C3 == -6 \n"},
        {"score", Line(2, 3, 1250), "12:00:00 ++Final++ Result F5-D6-C3 == +2.5 \n"},
        {"not better, value 0", Line(2, 8, 0), "12:00:00 ++Final++ Result F5-D6-C3 != Win\n"},
        {"not better, value set", Line(2, 8, -1), "12:00:00 ++Final++ Result F5-D6-C3 == Loss\n"},
        {"not loss", Line(2, 11, 0), "12:00:00 ++Final++ Result F5-D6-C3 != Loss\n"},
        {"upper score", Line(2, 9, 1000), "12:00:00 ++Final++ Result F5-D6-C3 <= +2.0 \n"},
        {"upper discs", Line(2, 10, 1000), "12:00:00 ++Final++ Result F5-D6-C3 <= +2 \n"},
        {"lower score", Line(2, 12, -1000), "12:00:00 ++Final++ Result F5-D6-C3 >= -2.0 \n"},
        {"lower discs", Line(2, 13, 4000), "12:00:00 ++Final++ Result F5-D6-C3 >= +8 \n"},
        {"update discs", Line(2, 16, 4000), "12:00:00 ++Final++ Update F5-D6-C3 >= +8 \n"},
        {"update score", Line(2, 17, 4000), "12:00:00 ++Final++ Update F5-D6-C3 >= +8.0 \n"},
        {"other type", Line(2, 18, 0), ""},
    };
    for (const Row& r : rows) EXPECT_EQ(TraceLineText("12:00:00", r.line), r.text) << r.name;
}

TEST(SolverTrace, CallbackIgnoresOtherRecords) {
    SearchResult result{};
    result.kind = SEARCH_BEST_MOVE;
    // With a null target the callback has to return 0 from the record's kind alone.
    EXPECT_EQ(SearchTraceCallback(nullptr, &result), 0);
    SolverTraceTarget nowhere{nullptr, 3};
    EXPECT_EQ(SearchTraceCallback(&nowhere, &result), 0);
}

} // namespace
