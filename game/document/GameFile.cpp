#include "game/document/GameFile.h"

#include "shared/datafile/DataFile.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/SearchValue.h"

#include <algorithm>
#include <cstring>

using namespace docfile;

namespace {

// The largest payload a valid file can have: the header and 64 full records.
constexpr size_t kMaxGamePayload = kGameFileHeaderSize + kMaxMoveAnalyses * (3 + kMaxCandidates * (1 + 1 + 4 + 2 + 64));

bool ReadRecord(ByteReader& in, MoveAnalysis& r) {
    std::memset(&r, 0, sizeof r);
    if (!in.U8(r.side) || !in.U8(r.candidateCount) || !in.U8(r.played)) return false;
    if (r.side > 2 || r.candidateCount > kMaxCandidates) return false;
    if (r.played != kNoPlayedCandidate && r.played >= r.candidateCount) return false;
    for (int i = 0; i < r.candidateCount; ++i) {
        int32_t v32 = 0;
        int16_t v16 = 0;
        if (!in.U8(r.squares[i]) || !in.U8(r.flags[i]) || !in.I32(v32) || !in.I16(v16)) return false;
        if (r.squares[i] > 63) return false;
        // A value past a whole-board result (a game analysed before the searches
        // clamped their answers, or a file from elsewhere) is read as a win or loss
        // by 64 discs, so that every view shows it as it shows a new one; the
        // no-move and no-book marks stay marks.
        r.values[i] = ClampSearchValue(v32);
        r.values16[i] = v16 == kNoBookValue ? v16 : std::clamp<int16_t>(v16, -32000, 32000);
        std::memset(r.lines[i].move, kMoveListEnd, sizeof r.lines[i].move);
        // A line is ended by 255, or fills all 64 bytes without one.
        for (int k = 0; k < 64; ++k) {
            uint8_t b;
            if (!in.U8(b)) return false;
            r.lines[i][k] = b;
            if (b == kMoveListEnd) break;
        }
    }
    return true;
}

} // namespace

std::vector<uint8_t> BuildGameFilePayload(const GameFileData& game) {
    GameFileHeader h;
    std::memset(&h, 0, sizeof h);
    PutMagic(h.magic, kGameFileMagic);
    PutAnsiField(h.blackHandle, sizeof h.blackHandle, game.blackHandle);
    PutAnsiField(h.whiteHandle, sizeof h.whiteHandle, game.whiteHandle);
    const int count = static_cast<int>(std::min<size_t>(game.records.size(), kMaxMoveAnalyses));

    ByteWriter out;
    out.Bytes(h.magic, sizeof h.magic);
    out.Bytes(h.blackHandle, sizeof h.blackHandle);
    out.Bytes(h.whiteHandle, sizeof h.whiteHandle);
    out.I32(game.shownMove);
    out.I32(game.blackTimeMs);
    out.I32(game.whiteTimeMs);
    out.U8(game.startSide);
    out.Bytes(game.start.cell, 64);
    out.I32(count);
    for (int k = 0; k < count; ++k) {
        const MoveAnalysis& r = game.records[static_cast<size_t>(k)];
        const int m = std::min<int>(r.candidateCount, kMaxCandidates);
        out.U8(r.side);
        out.U8(static_cast<uint8_t>(m));
        out.U8(r.played);
        for (int i = 0; i < m; ++i) {
            out.U8(r.squares[i]);
            out.U8(r.flags[i]);
            out.I32(r.values[i]);
            out.I16(r.values16[i]);
            int len = 0;
            while (len < 64 && r.lines[i][static_cast<size_t>(len)] != kMoveListEnd) ++len;
            out.Bytes(r.lines[i].move, static_cast<size_t>(len < 64 ? len + 1 : 64));
        }
    }
    return std::move(out.Data());
}

int ParseGameFilePayload(const uint8_t* data, size_t size, GameFileData& out) {
    ByteReader in(data, size);
    GameFileHeader h;
    if (!in.Bytes(&h, sizeof h)) return 0;
    // The whole magic, its terminator included.
    if (!MagicMatchesWhole(h.magic, kGameFileMagic)) return 0;
    const int32_t count = h.recordCount;
    if (count < 0 || count > kMaxMoveAnalyses) return 0;
    if (h.startSide > 2 || !ValidCells(h.start)) return 0;

    GameFileData game;
    game.blackHandle = AnsiField(h.blackHandle, sizeof h.blackHandle);
    game.whiteHandle = AnsiField(h.whiteHandle, sizeof h.whiteHandle);
    // The view goes to this record: keep it on one that exists.
    game.shownMove = std::clamp<int32_t>(h.shownMove, 0, count > 0 ? count - 1 : 0);
    game.blackTimeMs = h.blackTimeMs;
    game.whiteTimeMs = h.whiteTimeMs;
    game.startSide = h.startSide;
    game.start = h.start;
    game.records.resize(static_cast<size_t>(count));
    for (auto& r : game.records)
        if (!ReadRecord(in, r)) return 0;

    CReversiBoard board;
    board.SetCells(game.start);
    board.SetSideToMove(game.startSide);
    for (auto& r : game.records) {
        board.GetCells(r.cells);
        if (r.played == kNoPlayedCandidate) break;
        if (r.side != COLOR_BLACK && r.side != COLOR_WHITE) return 0;
        if (!board.PlayMove(r.squares[r.played], r.side)) return 0;
    }
    out = std::move(game);
    return 1;
}

int SaveGameFile(const char16_t* path, const char16_t* password, const GameFileData& game) {
    return WriteDataFilePayload(path, BuildGameFilePayload(game), kDataFileSmallBlockSize, password, false) ? 1 : 0;
}

int LoadGameFile(const char16_t* path, int restoreFlag, GameFileData& out, const PasswordPrompt& prompt) {
    std::vector<uint8_t> payload;
    std::u16string password;
    if (ReadDataFileAsking(path, kMaxGamePayload, prompt, password, payload) != ReadStatus::Ok) return 0;
    GameFileData game;
    if (!ParseGameFilePayload(payload.data(), payload.size(), game)) return 0;
    if (restoreFlag == 0) {
        game.blackTimeMs = 0;
        game.whiteTimeMs = 0;
    }
    out = std::move(game);
    return 1;
}
