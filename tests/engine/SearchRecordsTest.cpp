// The compact forms of results and progress lines: round trips, the byte layout the
// peers read, and records cut short or lying about their length.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchRecords.h"

namespace {

// Builds three candidates whose lines differ in shape: four bytes with the end mark, 64 bytes
// without one, and two bytes with it. Their values are 1500, -500 and -2500, so both signs are
// packed.
SearchResult MovesResultFixture(int kind) {
    SearchResult r;
    std::memset(&r, 0, sizeof(r));
    r.kind = kind;
    r.tag = 4711;
    r.code = 12;
    r.depthDone = 10;
    r.nodesHigh = 3;
    r.nodesLow = 0x89ABCDEF;
    r.count = 3;
    const uint8_t squares[] = {37, 19, 44};
    for (int i = 0; i < 3; ++i) {
        r.squares[i] = squares[i];
        r.values[i] = 1500 - 2000 * i;
        std::memset(r.lines[i], 0xCC, 64); // bytes after the end mark carry nothing
    }
    const uint8_t line0[] = {37, 43, 18, 255};
    std::memcpy(r.lines[0], line0, sizeof(line0));
    for (int j = 0; j < 64; ++j) r.lines[1][j] = static_cast<uint8_t>(j); // 64 bytes, no 255
    r.lines[2][0] = 44;
    r.lines[2][1] = 255;
    return r;
}

// Compares up to and including the first 255, since the bytes behind it need not survive packing.
// A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectLineEqual(const uint8_t* a, const uint8_t* b, const char* what) {
    for (int j = 0; j < 64; ++j) {
        ASSERT_EQ(a[j], b[j]) << what << " byte " << j;
        if (a[j] == 255) return;
    }
}

TEST(MovesResult, RoundTripOfMoveValues) {
    for (int kind : {1, 2}) {
        // Kinds 1 and 2 share one layout: a 32-byte head, then for each candidate one byte of
        // square, four of value and its line up to and including the end mark. The total here is
        // 117 bytes.
        const SearchResult in = MovesResultFixture(kind);
        uint8_t block[kMovesResultBlockBytes];
        const int length = PackMovesResult(in, 99, block);
        // 32 head + (5 + 4) + (5 + 64) + (5 + 2)
        EXPECT_EQ(length, 32 + 9 + 69 + 7);
        EXPECT_EQ(ReadInt32LE(block), length);
        EXPECT_EQ(ReadInt32LE(block + 12), 99);
        SearchResult out;
        std::memset(&out, 0, sizeof(out));
        // The whole block is offered although only 117 bytes are in use; the length word at the
        // start decides where the record ends.
        ASSERT_EQ(UnpackMovesResult(block, sizeof(block), out), 3);
        EXPECT_EQ(out.kind, kind);
        EXPECT_EQ(out.tag, 4711);
        EXPECT_EQ(out.code, 12);
        EXPECT_EQ(out.depthDone, 10);
        EXPECT_EQ(GetResultNodes(out), GetResultNodes(in));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out.squares[i], in.squares[i]);
            EXPECT_EQ(out.values[i], in.values[i]);
            ExpectLineEqual(in.lines[i], out.lines[i], "line");
        }
    }
}

TEST(MovesResult, LineOfSixtyFourBytesWithoutEndMark) {
    SearchResult in = MovesResultFixture(1);
    in.count = 1;
    // The line fills its array, so there is no room for an end mark. The unpacker must stop at 64
    // bytes by itself, and since no byte is free to differ, the comparison covers them all.
    for (int j = 0; j < 64; ++j) in.lines[0][j] = static_cast<uint8_t>(j);
    uint8_t block[kMovesResultBlockBytes];
    ASSERT_EQ(PackMovesResult(in, 0, block), 32 + 5 + 64);
    SearchResult out{};
    ASSERT_EQ(UnpackMovesResult(block, sizeof(block), out), 1);
    EXPECT_EQ(std::memcmp(out.lines[0], in.lines[0], 64), 0);
}

TEST(MovesResult, BookValuesAndBodilessKinds) {
    SearchResult in;
    std::memset(&in, 0, sizeof(in));
    in.kind = 3;
    in.tag = 5;
    in.code = 2;
    // Book entries have no line and take five bytes each, hence 32 + 10. Bit 6 may be set on their
    // square and must come back, whereas a square of 64 is refused in a record of kind 2.
    SetBookResultEntry(in, 0, 37 | 64, -32500);
    SetBookResultEntry(in, 1, 19, 1234);
    uint8_t block[kMovesResultBlockBytes];
    ASSERT_EQ(PackMovesResult(in, 0, block), 32 + 10);
    SearchResult out{};
    ASSERT_EQ(UnpackMovesResult(block, sizeof(block), out), 2);
    EXPECT_EQ(out.code, 2);
    EXPECT_EQ(GetBookResultSquare(out, 0), 37 | 64);
    EXPECT_EQ(GetBookResultValue(out, 0), -32500);
    EXPECT_EQ(GetBookResultValue(out, 1), 1234);

    // The fixture still holds three candidates, but a record of kind 4 is only the head, so none
    // of them is packed and the count comes back as 0.
    SearchResult four = MovesResultFixture(4);
    ASSERT_EQ(PackMovesResult(four, 0, block), 32);
    SearchResult back;
    std::memset(&back, 0, sizeof(back));
    // A value that is not in the record, to show that unpacking leaves the caller's code alone for
    // this kind.
    back.code = 77;
    ASSERT_EQ(UnpackMovesResult(block, sizeof(block), back), 0);
    EXPECT_EQ(back.kind, 4);
    EXPECT_EQ(back.tag, 4711);
    EXPECT_EQ(back.code, 77); // only kind and tag travel
}

// Each refusal returns -1, and in the table's cases the result must keep its fill, so a caller may
// go on using what it held before. The length word is checked against the head size, the block
// size and the bytes received.
TEST(MovesResult, MalformedRecordsAreRefusedWithoutTouchingTheResult) {
    const SearchResult in = MovesResultFixture(2);
    uint8_t block[kMovesResultBlockBytes];
    const int length = PackMovesResult(in, 0, block);
    struct Row {
        const char* name;
        int32_t lengthWord;
        size_t available;
    } rows[] = {
        {"shorter than the head", 20, kMovesResultBlockBytes},
        {"fewer bytes received than the length says", length, static_cast<size_t>(length - 1)},
        {"head cut", length, 16},
        {"length beyond the block", 5000, 6000},
        {"negative length", -1, kMovesResultBlockBytes},
    };
    for (const Row& r : rows) {
        std::vector<uint8_t> copy(block, block + sizeof(block));
        // The buffer is grown to the size the row claims to have received, so the test itself
        // never passes a size larger than the memory behind it.
        copy.resize(std::max(copy.size(), r.available));
        WriteInt32LE(copy.data(), r.lengthWord);
        SearchResult out;
        std::memset(&out, 0x5A, sizeof(out));
        EXPECT_EQ(UnpackMovesResult(copy.data(), r.available, out), -1) << r.name;
        EXPECT_EQ(out.kind, 0x5A5A5A5A) << r.name;
    }
    std::vector<uint8_t> badSquare(block, block + length);
    // Byte 32 is the first one after the head, the square of the first candidate. 64 is the lowest
    // number off the board.
    badSquare[32] = 64;
    SearchResult out{};
    EXPECT_EQ(UnpackMovesResult(badSquare.data(), badSquare.size(), out), -1);
}

// Here the length word and the bytes received agree, but the body stops partway. That is no
// refusal: a candidate counts once its square and value, five bytes, are whole. So 35 gives none,
// 39 gives one with a shortened line, and 44 gives one because only three bytes of the second are
// present.
TEST(MovesResult, BodyEndingInsideACandidate) {
    const SearchResult in = MovesResultFixture(1);
    uint8_t block[kMovesResultBlockBytes];
    PackMovesResult(in, 0, block);
    struct Row {
        const char* name;
        int32_t length;
        int count;
    } rows[] = {
        {"empty body", 32, 0},
        {"inside the first value", 35, 0},
        {"inside the first line", 32 + 5 + 2, 1},
        {"inside the second value", 32 + 9 + 3, 1},
    };
    for (const Row& r : rows) {
        // Only the length word changes from row to row; the packed bytes behind it stay as they
        // were.
        WriteInt32LE(block, r.length);
        SearchResult out;
        std::memset(&out, 0, sizeof(out));
        ASSERT_EQ(UnpackMovesResult(block, static_cast<size_t>(r.length), out), r.count) << r.name;
        if (r.count > 0) {
            EXPECT_EQ(out.squares[0], 37) << r.name;
            // A line cut by the end of the body is still ended.
            bool ended = false;
            // The result was zeroed before, and the two line bytes of the 39-byte row are 37 and
            // 43, so a 255 there can only come from the unpacker.
            for (int j = 0; j < 64 && !ended; ++j) ended = out.lines[0][j] == 255;
            EXPECT_TRUE(ended) << r.name;
        }
    }
}

// Four lines that cover the variable parts: one with no square (-1), one with a single move and a
// value, one with a line, options and an overlong name, and one whose moves have no end mark.
std::vector<ProgressLine> SampleLines() {
    std::vector<ProgressLine> lines;
    lines.push_back(MakeProgressLine(0, PROGRESS_NEW_LIST, -1, 0));
    lines.push_back(MakeProgressLine(1, PROGRESS_MOVE_VALUE, 37, -1500));
    ProgressLine pv = MakeProgressLine(2, PROGRESS_PRINCIPAL_LINE, 19, 2000);
    const uint8_t line[] = {19, 18, 17, 9, 255};
    std::memcpy(pv.line, line, sizeof(line));
    pv.options[0] = 1;
    pv.options[1] = 14;
    pv.options[2] = 95;
    SetProgressProducerName(pv, u"WorkerNameLongerThanSixteen");
    pv.producerNumber = 3;
    lines.push_back(pv);
    ProgressLine full = MakeProgressLine(1, PROGRESS_MOVE_BEGIN, 0, 7);
    // Overwrites the single move and end mark that MakeProgressLine set, so the packer finds no
    // 255 and must apply its own limit.
    for (int j = 0; j < 64; ++j) full.moves[j] = static_cast<uint8_t>(j); // no 255 at all
    lines.push_back(full);
    return lines;
}

TEST(ProgressLines, RoundTrip) {
    const std::vector<ProgressLine> in = SampleLines();
    uint8_t buffer[kMaxPackedProgressBytes];
    // The head is 12 bytes: the total length, then the two numbers passed in, here 11 and 22, at
    // bytes 4 and 8.
    const int length = PackProgressLines(in.data(), static_cast<int>(in.size()), 11, 22, buffer);
    EXPECT_EQ(ReadInt32LE(buffer), length);
    EXPECT_EQ(ReadInt32LE(buffer + 4), 11);
    EXPECT_EQ(ReadInt32LE(buffer + 8), 22);
    ProgressLine out[kMaxProgressLines];
    int count = -1;
    ASSERT_TRUE(UnpackProgressLines(buffer, static_cast<size_t>(length), out, &count));
    // The checks below index up to the fourth line, so a smaller count has to end the test here.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(out[1].kind, PROGRESS_MOVE_VALUE);
    // The braces make a copy, so the macro's reference parameter binds to a temporary and not to
    // the member, which matters for a packed field.
    EXPECT_EQ(int32_t{out[1].stage}, 1);
    EXPECT_EQ(int32_t{out[1].value}, -1500);
    // The square passed to MakeProgressLine becomes a list of one move, ended by 255.
    EXPECT_EQ(out[1].moves[0], 37);
    EXPECT_EQ(out[1].moves[1], 255);
    EXPECT_EQ(out[2].line[3], 9);
    EXPECT_EQ(out[2].line[4], 255);
    EXPECT_EQ(out[2].options[1], 14);
    EXPECT_EQ(out[2].options[2], 95);
    EXPECT_EQ(ProgressProducerName(out[2]), u"WorkerNameLonger"); // 16 units travel
    EXPECT_EQ(int32_t{out[2].producerNumber}, 3);
    // Moves without an end mark travel as 32 bytes and come back ended.
    EXPECT_EQ(std::memcmp(out[3].moves, in[3].moves, 32), 0);
    EXPECT_EQ(out[3].moves[32], 255);
    EXPECT_EQ(int32_t{out[3].value}, 7);
}

// One bad line spoils the whole record: the call returns false and sets the count to 0, even when
// earlier lines were readable.
TEST(ProgressLines, CutOrInvalidRecordsGiveNoLines) {
    const std::vector<ProgressLine> in = SampleLines();
    uint8_t buffer[kMaxPackedProgressBytes];
    const int length = PackProgressLines(in.data(), static_cast<int>(in.size()), 1, 2, buffer);
    ProgressLine out[kMaxProgressLines];
    // Starting at -1 shows that a later 0 was written by the unpacker.
    int count = -1;
    // Length word says less than the lines need: the last line runs past it.
    WriteInt32LE(buffer, length - 1);
    EXPECT_FALSE(UnpackProgressLines(buffer, static_cast<size_t>(length), out, &count));
    EXPECT_EQ(count, 0);
    // Fewer bytes received than the length word says.
    WriteInt32LE(buffer, length);
    EXPECT_FALSE(UnpackProgressLines(buffer, static_cast<size_t>(length - 10), out, &count));
    EXPECT_EQ(count, 0);
    // Eight bytes can't hold the 12-byte head, so this must fail before any line is looked at.
    EXPECT_FALSE(UnpackProgressLines(buffer, 8, out, &count));
    // A move count above 32.
    std::vector<uint8_t> bad(buffer, buffer + length);
    // The first line starts right after the 12-byte head, and its second byte is the move count.
    // The length word was restored before the copy was made, so the count is the only thing wrong
    // with it.
    bad[12 + 1] = 33;
    EXPECT_FALSE(UnpackProgressLines(bad.data(), bad.size(), out, &count));
    EXPECT_EQ(count, 0);
    // Only the head: no lines, and that is valid.
    WriteInt32LE(buffer, 12);
    EXPECT_TRUE(UnpackProgressLines(buffer, 12, out, &count));
    EXPECT_EQ(count, 0);
}

// Checks the offsets byte by byte, because a round trip alone would still pass if writer and
// reader moved a field together. The value sits at byte 101, which is not a multiple of four, so
// it is read bytewise. The name follows from 105 with two bytes to a unit, low byte first: "T" at
// 105, "h" at 107.
TEST(ProgressRecord, KindHundredLayout) {
    ProgressLine line = MakeProgressLine(2, PROGRESS_BEST_MIDGAME, 44, -2500);
    SearchResult record;
    FillProgressRecord(record, 321, line, u"Thread", 0);
    const auto* b = reinterpret_cast<const uint8_t*>(&record);
    EXPECT_EQ(ReadInt32LE(b), 100);
    EXPECT_EQ(ReadInt32LE(b + 4), 321);
    EXPECT_EQ(ReadInt32LE(b + 8), 2);
    EXPECT_EQ(b[12], PROGRESS_BEST_MIDGAME);
    EXPECT_EQ(b[13], 44);
    EXPECT_EQ(ReadInt32LE(b + 101), -2500);
    EXPECT_EQ(b[105], 'T');
    EXPECT_EQ(b[107], 'h');
    const ProgressLine back = ReadProgressRecord(record);
    EXPECT_EQ(back.kind, PROGRESS_BEST_MIDGAME);
    EXPECT_EQ(int32_t{back.value}, -2500);
    EXPECT_EQ(ProgressProducerName(back), u"Thread");
}

// The best line so far (kind 18) keeps its principal line and its search type,
// depth and precision through the record: the view's status line shows them. The
// other kinds leave those bytes empty.
TEST(ProgressRecord, TheBestLineKeepsItsVariationAndOptions) {
    const struct Row {
        const char* name;
        uint8_t kind;
        bool carried;
    } rows[] = {{"best line so far", PROGRESS_PRINCIPAL_LINE, true},
                {"best midgame move", PROGRESS_BEST_MIDGAME, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ProgressLine line = MakeProgressLine(2, r.kind, 37, 1250);
        const uint8_t variation[] = {37, 43, 18, 255};
        // Both rows get the same line and options, so any difference in the record comes from the
        // kind alone.
        std::memcpy(line.line, variation, sizeof variation);
        line.options[0] = 1;
        line.options[1] = 12;
        // As an option 255 is an ordinary value and must travel unchanged; it is an end mark only
        // inside lines.
        line.options[2] = 255;
        SearchResult record;
        FillProgressRecord(record, 7, line, u"", 0);
        const auto* b = reinterpret_cast<const uint8_t*>(&record);
        const ProgressLine back = ReadProgressRecord(record);
        if (r.carried) {
            // The line starts at byte 77 and the options at 98, which leaves 21 bytes for the line
            // in the record.
            EXPECT_EQ(b[77], 37);
            EXPECT_EQ(b[98], 1);
            EXPECT_EQ(b[100], 255);
            // The whole array is compared, so behind the end mark the reader must restore the same
            // bytes that MakeProgressLine had put there.
            EXPECT_EQ(std::memcmp(back.line, line.line, sizeof line.line), 0);
            EXPECT_EQ(std::memcmp(back.options, line.options, sizeof line.options), 0);
        } else {
            for (size_t i = 45; i < 101; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;
            // The record holds zeros here, but a zero read as a move would be A1. The reader
            // therefore has to return an empty line that begins with the end mark.
            EXPECT_EQ(back.line[0], 255);
            EXPECT_EQ(back.options[1], 0);
        }
        EXPECT_EQ(int32_t{back.value}, 1250);
    }
}

// Values are clamped to -32000 and 32000 on their way into the record, so 33289 arrives as 32000.
// The two markers of one million either way are no scores and must be let through before the
// clamp, or they would look like a whole win or loss.
TEST(ProgressRecord, ValueIsHeldToSixtyFourDiscs) {
    struct Row {
        const char* name;
        int32_t value;
        int32_t shown;
    } const rows[] = {
        {"evaluation beyond a whole win", 33289, 32000},
        {"missing lower bound of the table", -32500, -32000},
        {"a whole loss", -32000, -32000},
        {"no value yet", -1000000, -1000000},
        {"still in the running", 1000000, 1000000},
    };
    for (const Row& r : rows) {
        SearchResult record;
        FillProgressRecord(record, 1, MakeProgressLine(1, PROGRESS_MOVE_VALUE, 19, r.value), u"", 0);
        EXPECT_EQ(int32_t{ReadProgressRecord(record).value}, r.shown) << r.name;
    }
}

// The order is from the highest value down, and square, value and line move together. The two
// entries of 100, at positions 0 and 3, keep that order. 32064 is cut to 32000, while the markers
// of one million keep their size and so end up first and last.
TEST(CandidateLists, SortKeepsEqualValuesInOrderAndClamps) {
    CandidateList list;
    std::memset(&list, 0, sizeof(list));
    const int32_t values[] = {100, 32064, -1000000, 100, -31940, 1000000, 500};
    list.count = 7;
    for (int i = 0; i < 7; ++i) {
        list.squares[i] = static_cast<uint8_t>(i);
        list.values[i] = values[i];
        // Tags each line with its starting position, so a line left behind by the sort would show.
        list.lines[i][0] = static_cast<uint8_t>(i);
    }
    SortCandidatesByValue(list);
    const uint8_t order[] = {5, 1, 6, 0, 3, 4, 2};
    const int32_t sorted[] = {1000000, 32000, 500, 100, 100, -31940, -1000000};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(list.squares[i], order[i]) << i;
        EXPECT_EQ(list.values[i], sorted[i]) << i;
        EXPECT_EQ(list.lines[i][0], order[i]) << i;
    }
    // A single entry needs no sorting but must still be clamped, so an early return for short
    // lists would break this.
    list.values[0] = -33000;
    list.count = 1;
    SortCandidatesByValue(list);
    EXPECT_EQ(list.values[0], -32000);
}

TEST(CandidateSet, EstimateIsUnalignedLittleEndian) {
    CandidateSet set{};
    set.count = 5;
    set.squares[0] = 37;
    // The estimate is stored in the four bytes right behind the first square, at byte 5, and must
    // not disturb that square. The offset is not a multiple of four, so it should go through these
    // helpers and not through an int32_t pointer.
    SetCandidateEstimate(set, -123456);
    const auto* b = reinterpret_cast<const uint8_t*>(&set);
    EXPECT_EQ(b[4], 37);
    EXPECT_EQ(ReadInt32LE(b + 5), -123456);
    EXPECT_EQ(CandidateEstimate(set), -123456);
}

} // namespace
