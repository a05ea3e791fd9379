/*
 * Converts search results and progress lines between their structs and little-endian byte records,
 * and sorts candidate lists. Some records are laid over the bytes of a SearchResult, so book
 * entries and progress lines travel in the same struct as an ordinary answer. The packers put the
 * total length in the first word, and the unpackers check that length and the body against the
 * available bytes before they trust a field. PackMovesResult pairs with UnpackMovesResult,
 * PackProgressLines with UnpackProgressLines, and FillProgressRecord with ReadProgressRecord.
 */
#include "shared/engine/SearchRecords.h"

#include <algorithm>
#include <cstring>

#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchValue.h"

int32_t ReadInt32LE(const uint8_t* p) {
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(v);
}

void WriteInt32LE(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

// The estimate occupies squares[1] to squares[4], so a set that carries one cannot use those bytes
// for squares.
int32_t CandidateEstimate(const CandidateSet& set) { return ReadInt32LE(set.squares + 1); }

void SetCandidateEstimate(CandidateSet& set, int32_t estimate) { WriteInt32LE(set.squares + 1, estimate); }

void SetResultNodes(SearchResult& result, double nodes) {
    // Negative counts and NaN fail the comparison and become 0. A count of 5000000000 splits into
    // high 1 and low 705032704.
    const uint64_t n = nodes > 0 ? static_cast<uint64_t>(nodes) : 0;
    result.nodesHigh = static_cast<uint32_t>(n >> 32);
    result.nodesLow = static_cast<uint32_t>(n);
}

double GetResultNodes(const SearchResult& result) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<double>((static_cast<uint64_t>(result.nodesHigh) << 32) | result.nodesLow);
}

namespace {

uint8_t* Bytes(SearchResult& r) { return reinterpret_cast<uint8_t*>(&r); }
const uint8_t* Bytes(const SearchResult& r) { return reinterpret_cast<const uint8_t*>(&r); }

} // namespace

uint8_t GetBookResultSquare(const SearchResult& result, int i) {
    // The index is not checked here; the caller keeps i within the entries of the record.
    return Bytes(result)[kBookResultSquares + static_cast<size_t>(i)];
}

int32_t GetBookResultValue(const SearchResult& result, int i) {
    return ReadInt32LE(Bytes(result) + kBookResultValues + 4 * static_cast<size_t>(i));
}

void SetBookResultEntry(SearchResult& result, int i, uint8_t square, int32_t value) {
    Bytes(result)[kBookResultSquares + static_cast<size_t>(i)] = square;
    WriteInt32LE(Bytes(result) + kBookResultValues + 4 * static_cast<size_t>(i), value);
}

std::u16string ProgressProducerName(const ProgressLine& line) {
    std::u16string name;
    // The bound also ends a name that fills all 32 units without a terminator.
    for (int i = 0; i < 32; ++i) {
        const char16_t c = line.producer[i];
        if (!c) break;
        name += c;
    }
    return name;
}

void SetProgressProducerName(ProgressLine& line, std::u16string_view name) {
    // At most 31 characters are kept and every remaining unit is set to 0, so the name is
    // terminated and nothing of an earlier one stays.
    for (int i = 0; i < 32; ++i) line.producer[i] = i < 31 && i < static_cast<int>(name.size()) ? name[i] : 0;
}

ProgressLine MakeProgressLine(int32_t stage, uint8_t kind, int square, int32_t value) {
    ProgressLine line;
    std::memset(&line, 0, sizeof(line));
    // 255 ends a move list, so both lists start out empty.
    std::memset(line.moves, 255, sizeof(line.moves));
    std::memset(line.line, 255, sizeof(line.line));
    line.stage = stage;
    line.kind = kind;
    // Square 0 is a real square (A1); only a negative number means that there is no move.
    if (square >= 0) line.moves[0] = static_cast<uint8_t>(square);
    line.value = value;
    return line;
}

void FillProgressRecord(SearchResult& record, int32_t tag, const ProgressLine& line, const char16_t* producer,
                        int32_t producerNumber) {
    std::memset(&record, 0, sizeof(record));
    uint8_t* b = Bytes(record);
    WriteInt32LE(b, SEARCHRESULT_PROGRESS);
    WriteInt32LE(b + 4, tag);
    WriteInt32LE(b + kProgressRecordStage, line.stage);
    b[kProgressRecordKind] = line.kind;
    std::memcpy(b + kProgressRecordMoves, line.moves, 32);
    // The best line so far: what the status line shows of it.
    if (line.kind == PROGRESS_PRINCIPAL_LINE) {
        std::memcpy(b + kProgressRecordLine, line.line, sizeof line.line);
        std::memcpy(b + kProgressRecordOptions, line.options, sizeof line.options);
    }
    // The value a progress line shows is a move's value like an answer's.
    WriteInt32LE(b + kProgressRecordValue, ClampSearchValue(line.value));
    if (producer) {
        // The loop stops after 31 units, and the cleared record supplies the terminator.
        for (int i = 0; i < 31 && producer[i]; ++i) {
            b[kProgressRecordName + 2 * i] = static_cast<uint8_t>(producer[i]);
            b[kProgressRecordName + 2 * i + 1] = static_cast<uint8_t>(producer[i] >> 8);
        }
    }
    WriteInt32LE(b + kProgressRecordNumber, producerNumber);
}

ProgressLine ReadProgressRecord(const SearchResult& record) {
    const uint8_t* b = Bytes(record);
    // The value was clamped when the record was filled and is taken as it stands; -1 leaves the
    // moves empty until the copy below.
    ProgressLine line = MakeProgressLine(ReadInt32LE(b + kProgressRecordStage), b[kProgressRecordKind], -1,
                                         ReadInt32LE(b + kProgressRecordValue));
    std::memcpy(line.moves, b + kProgressRecordMoves, 32);
    if (line.kind == PROGRESS_PRINCIPAL_LINE) {
        std::memcpy(line.line, b + kProgressRecordLine, sizeof line.line);
        std::memcpy(line.options, b + kProgressRecordOptions, sizeof line.options);
    }
    for (int i = 0; i < 32; ++i)
        line.producer[i] =
            static_cast<char16_t>(b[kProgressRecordName + 2 * i] | b[kProgressRecordName + 2 * i + 1] << 8);
    // The record may hold a name without an end, so the last unit is forced to 0.
    line.producer[31] = 0;
    line.producerNumber = ReadInt32LE(b + kProgressRecordNumber);
    return line;
}

// ---- MovesResult ----

int PackMovesResult(const SearchResult& result, int32_t packerTag, uint8_t* out) {
    // Only the head is cleared; beyond it just the bytes up to the returned length are written.
    std::memset(out, 0, kMovesResultHead);
    WriteInt32LE(out + 4, result.kind);
    WriteInt32LE(out + 8, result.tag);
    WriteInt32LE(out + 12, packerTag);
    size_t n = kMovesResultHead;
    // Kinds 1 and 2 carry moves with their lines, kind 3 carries book entries, and another kind is
    // sent as the bare head.
    if (result.kind == 1 || result.kind == 2) {
        WriteInt32LE(out + 16, result.code);
        WriteInt32LE(out + 20, result.depthDone);
        WriteInt32LE(out + 24, static_cast<int32_t>(result.nodesHigh));
        WriteInt32LE(out + 28, static_cast<int32_t>(result.nodesLow));
        // The clamp keeps the reads inside the arrays and bounds the output: 64 moves of at most 1
        // + 4 + 64 bytes make 4416 bytes after the head.
        const int count = std::clamp(result.count, 0, 64);
        for (int i = 0; i < count; ++i) {
            out[n++] = result.squares[i];
            WriteInt32LE(out + n, result.values[i]);
            n += 4;
            for (int j = 0; j < 64; ++j) {
                out[n++] = result.lines[i][j];
                // The 255 is sent along as the end mark. A line of 64 squares has none, so the
                // reader must stop at 64 as well.
                if (result.lines[i][j] == 255) break;
            }
        }
    } else if (result.kind == 3) {
        // For kind 3 the number of entries is in code, not in count.
        const int count = std::clamp(result.code, 0, 64);
        for (int i = 0; i < count; ++i) {
            out[n++] = GetBookResultSquare(result, i);
            WriteInt32LE(out + n, GetBookResultValue(result, i));
            n += 4;
        }
    }
    // The length goes in last because the lines vary in size.
    WriteInt32LE(out, static_cast<int32_t>(n));
    return static_cast<int>(n);
}

int UnpackMovesResult(const uint8_t* in, size_t available, SearchResult& result) {
    if (available < kMovesResultHead) return -1;
    const int32_t length = ReadInt32LE(in);
    // The signed comparison comes first: a negative length would turn into a huge size_t in the
    // casts that follow.
    if (length < static_cast<int32_t>(kMovesResultHead) || static_cast<size_t>(length) > available ||
        static_cast<size_t>(length) > kMovesResultBlockBytes)
        return -1;
    const int32_t kind = ReadInt32LE(in + 4);
    const uint8_t* body = in + kMovesResultHead;
    const size_t size = static_cast<size_t>(length) - kMovesResultHead;

    // Check the whole body before anything is written.
    int count = 0;
    if (kind == 1 || kind == 2) {
        size_t p = 0;
        // A move needs at least its square and value, 5 bytes; a shorter rest at the end is
        // ignored, and so is anything after 64 moves.
        while (p + 5 <= size && count < 64) {
            if (body[p] > 63) return -1;
            p += 5;
            // A line may also end with the body, without a 255.
            for (int j = 0; j < 64 && p < size; ++j)
                if (body[p++] == 255) break;
            ++count;
        }
    } else if (kind == 3) {
        // Book entries have a fixed size of 5 bytes, and a square byte with bit 7 set rejects the
        // whole record.
        for (size_t p = 0; p + 5 <= size && count < 64; p += 5, ++count)
            if (body[p] & 0x80) return -1;
    }

    // From here on nothing can fail. Fields that the kind does not carry keep their old values,
    // such as the node count for kind 3.
    result.kind = kind;
    result.tag = ReadInt32LE(in + 8);
    if (kind == 1 || kind == 2) {
        result.code = ReadInt32LE(in + 16);
        result.depthDone = ReadInt32LE(in + 20);
        result.nodesHigh = static_cast<uint32_t>(ReadInt32LE(in + 24));
        result.nodesLow = static_cast<uint32_t>(ReadInt32LE(in + 28));
        // The head holds no move count; this is the number found by the walk above.
        result.count = count;
        size_t p = 0;
        for (int i = 0; i < count; ++i) {
            result.squares[i] = body[p++];
            result.values[i] = ReadInt32LE(body + p);
            p += 4;
            // Filling the line first ends a short one properly and removes what an earlier result
            // left there.
            std::memset(result.lines[i], 255, 64);
            for (int j = 0; j < 64 && p < size; ++j) {
                result.lines[i][j] = body[p++];
                if (result.lines[i][j] == 255) break;
            }
        }
    } else if (kind == 3) {
        result.code = count;
        // Entry 2 has its square at body + 10 and its value at body + 11.
        for (int i = 0; i < count; ++i) SetBookResultEntry(result, i, body[5 * i], ReadInt32LE(body + 5 * i + 1));
    }
    return count;
}

// ---- Packed progress lines ----

namespace {

// Returns limit when no 255 occurs, so a full list needs no terminator.
int CountBefore255(const uint8_t* bytes, int limit) {
    int n = 0;
    while (n < limit && bytes[n] != 255) ++n;
    return n;
}

} // namespace

int PackProgressLines(const ProgressLine* lines, int count, int32_t word1, int32_t word2, uint8_t* out) {
    // One line takes at most 103 bytes: 50 fixed, up to 32 moves and up to 21 bytes of principal
    // line. The caller's buffer must hold that for each line besides the head.
    count = std::clamp(count, 0, kMaxProgressLines);
    WriteInt32LE(out + 4, word1);
    WriteInt32LE(out + 8, word2);
    size_t n = kProgressLinesHead;
    for (int i = 0; i < count; ++i) {
        const ProgressLine& line = lines[i];
        out[n++] = line.kind;
        const int m = CountBefore255(line.moves, 32);
        // The count replaces the 255 terminator, so a line with one move spends two bytes on its
        // list.
        out[n++] = static_cast<uint8_t>(m);
        std::memcpy(out + n, line.moves, static_cast<size_t>(m));
        n += static_cast<size_t>(m);
        WriteInt32LE(out + n, line.stage);
        n += 4;
        if (line.kind == PROGRESS_PRINCIPAL_LINE) {
            // The principal-line field holds 21 bytes; never read past it.
            const int k = CountBefore255(line.line, static_cast<int>(sizeof(line.line)));
            out[n++] = static_cast<uint8_t>(k);
            std::memcpy(out + n, line.line, static_cast<size_t>(k));
            n += static_cast<size_t>(k);
            std::memcpy(out + n, line.options, 3);
            n += 3;
        }
        WriteInt32LE(out + n, line.value);
        n += 4;
        // Only the first 16 characters of the producer's name travel; the reader's blank line
        // supplies the zeros after them.
        for (int c = 0; c < 16; ++c) {
            out[n++] = static_cast<uint8_t>(line.producer[c]);
            out[n++] = static_cast<uint8_t>(line.producer[c] >> 8);
        }
        WriteInt32LE(out + n, line.producerNumber);
        n += 4;
    }
    WriteInt32LE(out, static_cast<int32_t>(n));
    return static_cast<int>(n);
}

bool UnpackProgressLines(const uint8_t* in, size_t available, ProgressLine* lines, int* outCount) {
    *outCount = 0;
    if (available < kProgressLinesHead) return false;
    const int32_t length = ReadInt32LE(in);
    if (length < static_cast<int32_t>(kProgressLinesHead) || static_cast<size_t>(length) > available) return false;
    const size_t total = static_cast<size_t>(length);
    size_t p = kProgressLinesHead;
    int count = 0;
    // need(k): whether k more bytes lie within the record.
    auto need = [&](size_t k) { return p + k <= total; };
    // Lines beyond kMaxProgressLines are left unread, and the call still succeeds.
    while (p < total && count < kMaxProgressLines) {
        // Starting from a blank line leaves 255 after the moves and 0 after the name, neither of
        // which is in the record.
        ProgressLine line = MakeProgressLine(0, 0, -1, 0);
        if (!need(2)) return false;
        line.kind = in[p++];
        const int m = in[p++];
        // The check covers the moves and the stage word after them, so both reads below need no
        // test of their own.
        if (m > 32 || !need(static_cast<size_t>(m) + 4)) return false;
        std::memcpy(line.moves, in + p, static_cast<size_t>(m));
        p += static_cast<size_t>(m);
        line.stage = ReadInt32LE(in + p);
        p += 4;
        if (line.kind == PROGRESS_PRINCIPAL_LINE) {
            if (!need(1)) return false;
            const int k = in[p++];
            if (k > 32 || !need(static_cast<size_t>(k) + 3)) return false;
            // The last byte of the field is kept at 255 as the end mark. With k = 32 and a 21-byte
            // field, 20 bytes are copied.
            const size_t kept = std::min<size_t>(static_cast<size_t>(k), sizeof(line.line) - 1);
            std::memcpy(line.line, in + p, kept);
            // The position advances by the full k, not by what was kept, or the options and all
            // later fields would be read from the wrong place.
            p += static_cast<size_t>(k);
            std::memcpy(line.options, in + p, 3);
            p += 3;
        }
        if (!need(4 + 32 + 4)) return false;
        line.value = ReadInt32LE(in + p);
        p += 4;
        for (int c = 0; c < 16; ++c, p += 2) line.producer[c] = static_cast<char16_t>(in[p] | in[p + 1] << 8);
        line.producerNumber = ReadInt32LE(in + p);
        p += 4;
        // Lines are stored as they are decoded, so after a later failure the array may be partly
        // filled while the reported count is still 0.
        lines[count++] = line;
    }
    *outCount = count;
    return true;
}

// ---- Candidate lists ----

void SortCandidatesByValue(CandidateList& list) {
    const int n = std::clamp(list.count, 0, 64);
    // Insertion: each move goes before the first move of lower value, so equal values
    // keep their order.
    for (int i = 1; i < n; ++i) {
        // For values 300, 500, 300 the 500 moves to the front, and the last 300 finds no lower
        // value and stays where it is.
        const int32_t v = list.values[i];
        int at = 0;
        while (at < i && list.values[at] >= v) ++at;
        if (at == i) continue;
        // The move is saved first because the shift below overwrites slot i.
        const uint8_t square = list.squares[i];
        uint8_t line[64];
        std::memcpy(line, list.lines[i], 64);
        // Slots at to i - 1 move up by one. The ranges overlap, hence memmove, and the three
        // arrays must shift alike to keep square, value and line together.
        std::memmove(list.squares + at + 1, list.squares + at, static_cast<size_t>(i - at));
        std::memmove(list.values + at + 1, list.values + at, sizeof(int32_t) * static_cast<size_t>(i - at));
        std::memmove(list.lines[at + 1], list.lines[at], 64 * static_cast<size_t>(i - at));
        list.squares[at] = square;
        list.values[at] = v;
        std::memcpy(list.lines[at], line, 64);
    }
    // Clamping comes after the sort, so values beyond the limits are still ordered by their full
    // size before they become equal.
    for (int i = 0; i < n; ++i) list.values[i] = ClampSearchValue(list.values[i]);
}
