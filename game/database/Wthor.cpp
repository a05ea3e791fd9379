// WTHOR game archives: the games file (.wtb) with its players (.jou) and
// tournaments (.trn) files.
#include "game/database/GameDatabase.h"

#include "game/database/RawFile.h"
#include "game/database/RecordReplay.h"
#include "platform/base/Path.h"
#include "shared/datafile/ReplaceFile.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
time_t (*g_wthorClock)() = nullptr;
} // namespace

void CGameDatabase::SetWthorClock(time_t (*now)()) { g_wthorClock = now; }

namespace {

constexpr size_t kWthorHeaderSize = 16;
constexpr size_t kWthorGameSize = 68;
constexpr size_t kPlayerNameSize = 20;
constexpr size_t kTournamentNameSize = 26;

bool Empty(const char16_t* path) { return !path || !*path; }

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Reads a names file: the header, then N2 records of `size` bytes.
bool ReadNames(const char16_t* path, size_t size, std::vector<std::string>& names) {
    RawFile f = OpenRawFile(path);
    if (!f) return false;
    uint8_t header[kWthorHeaderSize];
    if (std::fread(header, 1, sizeof header, f.get()) != sizeof header) return false;
    const uint16_t count = Le16(header + 8);
    std::vector<char> record(size);
    for (uint16_t i = 0; i < count; ++i) {
        if (std::fread(record.data(), 1, size, f.get()) != size) return false;
        names.emplace_back(record.data(), strnlen(record.data(), size));
    }
    return true;
}

int32_t NewYearsDay(int year) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_isdst = 0;
    const time_t v = mktime(&t);
    return static_cast<int32_t>(v);
}

} // namespace

int32_t CGameDatabase::AddWthorGames(const char16_t* tournamentsPath, const char16_t* playersPath,
                                     const char16_t* gamesPath, DbProgress* progress, int32_t base,
                                     const StopFlag* stop, uint8_t depth) {
    std::vector<std::string> players, tournaments;
    if (!Empty(playersPath) && !ReadNames(playersPath, kPlayerNameSize, players)) return 0;
    if (!Empty(tournamentsPath) && !ReadNames(tournamentsPath, kTournamentNameSize, tournaments)) return 0;
    if (Empty(gamesPath)) return 0;
    RawFile f = OpenRawFile(gamesPath);
    if (!f) return 0;
    uint8_t header[kWthorHeaderSize];
    if (std::fread(header, 1, sizeof header, f.get()) != sizeof header) return 0;
    int32_t n1;
    std::memcpy(&n1, header + 4, 4);
    const int32_t date = NewYearsDay(Le16(header + 10));
    if (n1 <= 0) return 1;
    int32_t lastPercent = -1;
    for (int32_t i = 0; i < n1; ++i) {
        if (!EnsureCapacity(GameCount() + 1, PlayerCount() + 1, RemarkCount() + 1)) return 0;
        const int32_t percent = static_cast<int32_t>(static_cast<int64_t>(i) * 100 / n1);
        if (progress && percent != lastPercent) {
            lastPercent = percent;
            progress->Send(base + percent);
        }
        if (stop && stop->load(std::memory_order_relaxed)) return 1;
        uint8_t rec[kWthorGameSize];
        if (std::fread(rec, 1, sizeof rec, f.get()) != sizeof rec) return 0;
        uint8_t squares[64];
        std::memset(squares, kMoveListEnd, sizeof squares);
        for (int k = 0; k < kMaxMoves && rec[8 + k]; ++k) {
            const int t = rec[8 + k] / 10, u = rec[8 + k] % 10;
            if (t < 1 || t > 8 || u < 1 || u > 8) return 0;
            squares[k] = static_cast<uint8_t>((t - 1) * 8 + (u - 1));
        }
        recordreplay::Replay r;
        if (!recordreplay::ReplayWithPasses(nullptr, COLOR_BLACK, squares, 64, r, false)) return 0;
        const PoolHandle handle = m_gamePool.AllocHandle();
        if (!handle) return 0;
        GameEntry* e = GameByHandle(handle);
        std::memset(e, 0, sizeof(GameEntry));
        e->Date = date;
        MakeGameRecord(nullptr, COLOR_BLACK, r.moves, e->Record);
        e->Flags = static_cast<uint8_t>(r.count | (r.over ? GAMEFLAG_GAME_OVER : 0));
        e->Result = static_cast<int8_t>(DiscDifference(r.black, r.white));
        if (depth) {
            e->BestValueEmpties = depth;
            e->BestValue = static_cast<int8_t>(2 * rec[7] - 64);
        }
        const uint16_t blackNo = Le16(rec + 2), whiteNo = Le16(rec + 4), tournamentNo = Le16(rec);
        if (!AssignNames(*e, blackNo < players.size() ? players[blackNo].c_str() : "???",
                         whiteNo < players.size() ? players[whiteNo].c_str() : "???",
                         tournamentNo < tournaments.size() ? tournaments[tournamentNo].c_str() : "???")) {
            m_gamePool.FreeHandle(handle);
            return 0;
        }
        m_gameIndex.push_back(handle);
    }
    return 1;
}

int32_t CGameDatabase::WriteWthorFiles(const char16_t* tournamentsPath, const char16_t* playersPath,
                                       const char16_t* gamesPath, DbProgress* progress, const StopFlag* stop,
                                       std::string* errorText) {
    // Every output is written under a temporary name: a failure leaves the files
    // that were there before untouched.
    auto fail = [&](const char* why) {
        if (errorText) *errorText = why;
        return 0;
    };
    if (Empty(gamesPath)) return fail("no games file was given");
    // The exported games and the names they use, numbered in table order.
    std::vector<uint8_t> mask;
    const bool all = SelectedCount() == GameCount();
    if (!all) SelectedMask(mask);
    std::vector<int32_t> games;
    for (int32_t n = 0; n < GameCount(); ++n)
        if (all || mask[n]) games.push_back(n);
    std::vector<int32_t> playerNo(m_playerIndex.size(), -1), remarkNo(m_remarkIndex.size(), -1);
    for (int32_t n : games) {
        const GameEntry* e = Game(n);
        playerNo[Name(e->BlackPlayer)->Index] = 0;
        playerNo[Name(e->WhitePlayer)->Index] = 0;
        remarkNo[Name(e->Remark)->Index] = 0;
    }
    std::vector<PoolHandle> players, remarks;
    for (size_t i = 0; i < playerNo.size(); ++i)
        if (playerNo[i] == 0) {
            playerNo[i] = static_cast<int32_t>(players.size());
            players.push_back(m_playerIndex[i]);
        }
    for (size_t i = 0; i < remarkNo.size(); ++i)
        if (remarkNo[i] == 0) {
            remarkNo[i] = static_cast<int32_t>(remarks.size());
            remarks.push_back(m_remarkIndex[i]);
        }
    // Name numbers are 16-bit in the format: more names would be misnumbered.
    if (players.size() > 65535 || remarks.size() > 65535)
        return fail("more than 65535 player or tournament names cannot be written in this format");

    auto standard = [](const GameRecord& r) {
        for (int s = 0; s < 64; ++s) {
            const uint8_t v = r[s];
            const bool initial = v != kRecordNeverPlayed && IsRecordInitialDisc(v);
            const bool white = s == 27 || s == 36, black = s == 28 || s == 35;
            if (white ? !(initial && (v & 0x80) == 0) : black ? !(initial && (v & 0x80)) : initial) return false;
        }
        return true;
    };
    int32_t qualifying = 0;
    int minDepth = 256, maxDepth = -1;
    for (int32_t n : games) {
        const GameEntry* e = Game(n);
        if (!standard(e->Record)) continue;
        ++qualifying;
        minDepth = std::min<int>(minDepth, e->BestValueEmpties);
        maxDepth = std::max<int>(maxDepth, e->BestValueEmpties);
    }
    const uint8_t depth = (qualifying && minDepth == maxDepth && minDepth != 0) ? static_cast<uint8_t>(minDepth) : 1;

    const time_t now = g_wthorClock ? g_wthorClock() : std::time(nullptr);
    struct tm local {};
    const bool haveLocal = localtime_r(&now, &local) != nullptr;
    const int year = haveLocal ? local.tm_year + 1900 : 1970;
    uint8_t header[kWthorHeaderSize] = {};
    header[0] = static_cast<uint8_t>(year / 100);
    header[1] = static_cast<uint8_t>(year % 100);
    header[2] = static_cast<uint8_t>(haveLocal ? local.tm_mon + 1 : 0);
    header[3] = static_cast<uint8_t>(haveLocal ? local.tm_mday : 0);
    header[12] = 8;
    header[14] = depth;

    CReplaceFile wtb, trn, jou;
    if (!wtb.Open(platform::NativePath(gamesPath))) return fail("the games file cannot be created");
    uint8_t gamesHeader[kWthorHeaderSize];
    std::memcpy(gamesHeader, header, sizeof header);
    std::memcpy(gamesHeader + 4, &qualifying, 4);
    PutLe16(gamesHeader + 10, static_cast<uint32_t>(year));
    if (!wtb.Write(gamesHeader, sizeof gamesHeader)) return fail("the games file cannot be written");
    for (size_t i = 0; i < games.size(); ++i) {
        if (stop && stop->load(std::memory_order_relaxed)) return fail("stopped");
        if (progress) progress->Send(static_cast<int32_t>(50 * i / games.size()));
        const GameEntry* e = Game(games[i]);
        if (!standard(e->Record)) continue;
        uint8_t rec[kWthorGameSize] = {};
        PutLe16(rec, static_cast<uint32_t>(remarkNo[Name(e->Remark)->Index]));
        PutLe16(rec + 2, static_cast<uint32_t>(playerNo[Name(e->BlackPlayer)->Index]));
        PutLe16(rec + 4, static_cast<uint32_t>(playerNo[Name(e->WhitePlayer)->Index]));
        MoveList moves;
        GameRecordToCells(e->Record, nullptr, nullptr, moves);
        int count = 0;
        uint8_t squares[64];
        std::memset(squares, kMoveListEnd, sizeof squares);
        while (count < kMaxMoves && moves[count] != kMoveListEnd) {
            squares[count] = moves[count] & 0x3F;
            rec[8 + count] = static_cast<uint8_t>(10 * ((squares[count] >> 3) + 1) + (squares[count] & 7) + 1);
            ++count;
        }
        recordreplay::Replay r;
        const bool replayed = recordreplay::ReplayWithPasses(nullptr, COLOR_BLACK, squares, 64, r, false);
        rec[6] = (e->Flags & GAMEFLAG_GAME_OVER) && replayed ? static_cast<uint8_t>(r.black) : 32;
        rec[7] = depth < 2 ? rec[6] : static_cast<uint8_t>(e->BestValue / 2 + 32);
        if (!wtb.Write(rec, sizeof rec)) return fail("the games file cannot be written");
    }
    auto writeNames = [&](CReplaceFile& out, const char16_t* path, const std::vector<PoolHandle>& names, size_t size,
                          int32_t from) {
        if (!out.Open(platform::NativePath(path))) return false;
        uint8_t h[kWthorHeaderSize];
        std::memcpy(h, header, sizeof header);
        PutLe16(h + 8, static_cast<uint32_t>(names.size()));
        if (!out.Write(h, sizeof h)) return false;
        std::vector<char> record(size);
        for (size_t i = 0; i < names.size(); ++i) {
            std::fill(record.begin(), record.end(), 0);
            // A name is cut at a whole character: a double-byte character split at
            // the field's end would leave half a character, which every reader of
            // the file shows as a broken one. Such a name is one byte shorter and
            // ends with a zero.
            const std::string text = CutAnsi(NameText(names[i]).c_str(), size);
            std::memcpy(record.data(), text.data(), text.size());
            if (!out.Write(record.data(), size)) return false;
            if (progress) progress->Send(from + static_cast<int32_t>(10 * i / names.size()));
        }
        return true;
    };
    if (!Empty(tournamentsPath) && !writeNames(trn, tournamentsPath, remarks, kTournamentNameSize, 50))
        return fail("the tournaments file cannot be written");
    if (!Empty(playersPath) && !writeNames(jou, playersPath, players, kPlayerNameSize, 60))
        return fail("the players file cannot be written");
    const bool hadTrn = trn.IsOpen(), hadJou = jou.IsOpen();
    if (!wtb.Commit() || (hadTrn && !trn.Commit()) || (hadJou && !jou.Commit())) {
        // A partial set would pair games with the wrong names: remove it whole.
        for (const char16_t* p : {tournamentsPath, playersPath, gamesPath})
            if (!Empty(p)) ::unlink(platform::NativePath(p).c_str());
        return fail("the files cannot be saved");
    }
    if (progress) progress->Send(100);
    return 1;
}
