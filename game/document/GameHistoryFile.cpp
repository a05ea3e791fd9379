/*
 * Turns the history into a byte payload and back, and keeps it in a data file. The payload is a
 * 16-byte magic, a 32-bit count and that many packed 116-byte records, with names in ANSI on disk
 * and UTF-16 in memory. Saving builds the payload and writes it; loading reads, parses and then
 * purges by age.
 */
#include "game/document/GameHistoryFile.h"

#include "game/document/DocumentFiles.h"
#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"

#include <cstring>

using namespace docfile;

std::vector<uint8_t> BuildGameHistoryPayload(const GameHistory& history) {
    const size_t total = history.entries.size();
    // New entries are appended, so skipping from the front drops the oldest: of 65540 entries the
    // first 4 are left out.
    const size_t first = total > kMaxHistoryEntries ? total - kMaxHistoryEntries : 0;
    ByteWriter out;
    uint8_t magic[16];
    PutMagic(magic, kGameHistoryMagic);
    out.Bytes(magic, sizeof magic);
    out.I32(static_cast<int32_t>(total - first));
    for (size_t i = first; i < total; ++i) {
        const GameHistoryEntry& e = history.entries[i];
        GameHistoryRecord r;
        std::memset(&r, 0, sizeof r);
        r.opponentType = e.opponentType;
        r.time = e.time;
        r.colour = e.colour;
        PutAnsiField(r.opponentName, sizeof r.opponentName, WideField(e.opponentName, 31));
        r.result = e.result;
        r.ratedMoves = e.ratedMoves;
        std::memcpy(r.quality, e.quality, sizeof r.quality);
        out.Bytes(&r, sizeof r);
    }
    return std::move(out.Data());
}

bool ParseGameHistoryPayload(const uint8_t* data, size_t size, GameHistory& history) {
    ByteReader in(data, size);
    uint8_t magic[16];
    int32_t n = 0;
    if (!in.Bytes(magic, sizeof magic) || !MagicMatchesWhole(magic, kGameHistoryMagic) || !in.I32(n)) return false;
    // The sign is tested before the cast to size_t, and the bytes present before the resize, so a
    // wrong count cannot cause a large allocation. A count of 2 needs 232 bytes; extra bytes after
    // the records are accepted.
    if (n < 0 || n > kMaxHistoryEntries || in.Remaining() < static_cast<size_t>(n) * sizeof(GameHistoryRecord))
        return false;
    GameHistory read;
    read.entries.resize(static_cast<size_t>(n));
    for (auto& e : read.entries) {
        GameHistoryRecord r;
        in.Bytes(&r, sizeof r);
        // The count says how many quality bytes are valid, so one value outside the array refuses
        // the whole payload.
        if (r.ratedMoves < 0 || r.ratedMoves > 64) return false;
        std::memset(&e, 0, sizeof e);
        e.opponentType = r.opponentType;
        e.time = r.time;
        e.colour = r.colour;
        // A name may fill all 32 bytes without a terminator, hence the bounded length.
        platform::AnsiToUtf16(std::string_view(r.opponentName, strnlen(r.opponentName, sizeof r.opponentName)),
                              e.opponentName, 32);
        e.result = r.result;
        e.ratedMoves = r.ratedMoves;
        std::memcpy(e.quality, r.quality, sizeof e.quality);
    }
    history = std::move(read);
    return true;
}

bool SaveGameHistory(const char16_t* path, const GameHistory& history) {
    return WriteDataFilePayload(path, BuildGameHistoryPayload(history), kDataFileBlockSize, nullptr, false);
}

bool LoadGameHistory(const char16_t* path, int32_t days, uint32_t now, GameHistory& history) {
    history.entries.clear();
    std::vector<uint8_t> payload;
    // 16 bytes of magic and 4 of count come before the records.
    const size_t limit = 20 + sizeof(GameHistoryRecord) * static_cast<size_t>(kMaxHistoryEntries);
    const ReadStatus status = ReadDataFilePayload(path, nullptr, limit, payload);
    // A missing file counts as success with an empty history, as on a first run.
    bool read = status == ReadStatus::Missing;
    if (status == ReadStatus::Ok) {
        read = ParseGameHistoryPayload(payload.data(), payload.size(), history);
        if (!read) history.entries.clear();
    }
    PurgeGameHistory(history, days, now);
    return read;
}
