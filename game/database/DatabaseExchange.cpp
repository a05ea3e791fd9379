// GAM text import and the GGF exchange of the database.
#include "game/database/GameDatabase.h"

#include "game/database/GgfRecord.h"
#include "game/database/RawFile.h"
#include "game/database/RecordReplay.h"
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

constexpr size_t kGamLineLimit = 256;

// Decimal number in line[from, from + width); 0 when none can be read.
int32_t ColumnNumber(const char* line, size_t length, size_t from, size_t width) {
    if (from >= length) return 0;
    const std::string part(line + from, std::min(width, length - from));
    return static_cast<int32_t>(std::strtol(part.c_str(), nullptr, 10));
}

bool IsStop(const StopFlag* stop) { return stop && stop->load(std::memory_order_relaxed); }

} // namespace

PoolHandle CGameDatabase::ParseGamLine(const char* line, size_t length, const char* remark) {
    if (length < 66) return 0;
    uint8_t squares[64];
    std::memset(squares, kMoveListEnd, sizeof squares);
    int n = 0;
    for (size_t p = 65; p < length; p += 3) {
        if (line[p] == ' ') break;
        if ((line[p] != '+' && line[p] != '-') || p + 2 >= length || n >= kMaxMoves) return 0;
        const int c = line[p + 1] - '1', r = line[p + 2] - '1';
        if (c < 0 || c > 7 || r < 0 || r > 7) return 0;
        squares[n++] = static_cast<uint8_t>(r * 8 + c);
    }
    recordreplay::Replay replay;
    if (!recordreplay::ReplayWithPasses(nullptr, COLOR_BLACK, squares, 64, replay, false)) return 0;
    GameEntry e{};
    e.Date = ColumnNumber(line, length, 0, 10);
    // The colour of each move is the replay's, passes included: it differs from
    // the line's signs only where they contradict the play, and only the replay's
    // colours let the record be played again.
    MakeGameRecord(nullptr, COLOR_BLACK, replay.moves, e.Record);
    e.Result =
        static_cast<int8_t>(DiscDifference(ColumnNumber(line, length, 22, 2), ColumnNumber(line, length, 48, 2)));
    e.Flags = static_cast<uint8_t>(replay.count);
    if (line[11] == 'e' || replay.count == kMaxMoves) e.Flags |= GAMEFLAG_GAME_OVER;
    return StoreGamGame(e, line, remark);
}

PoolHandle CGameDatabase::StoreGamGame(GameEntry& e, const char* line, const char* remark) {
    const PoolHandle handle = m_gamePool.AllocHandle();
    if (!handle) return 0;
    if (!AssignNames(e, std::string(line + 13, 8).c_str(), std::string(line + 39, 8).c_str(), remark)) {
        m_gamePool.FreeHandle(handle);
        return 0;
    }
    *GameByHandle(handle) = e;
    return handle;
}

PoolHandle CGameDatabase::ParseGamBoardLine(const char* line, size_t length, const char* remark) {
    if (length < 73 + 128) return 0;
    BoardCells start{};
    MoveList moves;
    std::memset(moves.move, kMoveListEnd, sizeof moves.move);
    int highest = 0, count = 0;
    for (int s = 0; s < 64; ++s) {
        const char a = line[73 + 2 * s], b = line[74 + 2 * s];
        if (a == '(' && b == ')')
            start[s] = COLOR_WHITE;
        else if (a == '#' && b == '#')
            start[s] = COLOR_BLACK;
        else if (a >= '0' && a <= '9' && b >= '0' && b <= '9') {
            const int number = (a - '0') * 10 + (b - '0');
            if (number < 1 || number > kMaxMoves || moves[number - 1] != kMoveListEnd) return 0;
            moves[number - 1] = static_cast<uint8_t>(s);
            highest = std::max(highest, number);
            ++count;
        }
    }
    if (count != highest) // numbers with gaps would drop the moves after the gap
        return 0;
    MoveList coloured;
    uint8_t first = COLOR_BLACK, nMoves = 0;
    if (!NormalizeMoveList(&start, moves, coloured, &first, nullptr, nullptr, &nMoves)) return 0;
    GameEntry e{};
    e.Date = ColumnNumber(line, length, 0, 10);
    if (!MakeGameRecord(&start, first, coloured, e.Record)) return 0;
    e.Result =
        static_cast<int8_t>(DiscDifference(ColumnNumber(line, length, 22, 2), ColumnNumber(line, length, 48, 2)));
    e.Flags = static_cast<uint8_t>(count);
    if (line[11] == 'e' || count == kMaxMoves) e.Flags |= GAMEFLAG_GAME_OVER;
    if (!IsStandardStart(&start)) e.Flags |= GAMEFLAG_NONSTANDARD_START;
    return StoreGamGame(e, line, remark);
}

int32_t CGameDatabase::ImportGamFile(const char16_t* path, DbProgress* progress, int32_t start, const StopFlag* stop) {
    const int32_t importDate = static_cast<int32_t>(std::time(nullptr));
    RawFile f = OpenRawFile(path);
    if (!f) return 0;
    const std::string remark = platform::Utf16ToAnsi(GetFileNamePart(path));
    // Every line counts, the last one too when it has no line feed: many editors
    // save a file without a final line feed, and leaving that line out would drop
    // its game silently.
    size_t lines = 0;
    int last = '\n';
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        for (size_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
        last = buffer[got - 1];
    }
    if (last != '\n') ++lines;
    std::rewind(f.get());
    std::string line;
    for (size_t i = 0; i < lines; ++i) {
        if (!EnsureCapacity(GameCount(), PlayerCount(), RemarkCount())) return 0;
        if (progress) progress->Send(start + static_cast<int32_t>(100 * i / lines));
        if (IsStop(stop)) return 1;
        // A line longer than the format allows is read to its end and skipped.
        line.clear();
        bool tooLong = false;
        for (int c; (c = std::fgetc(f.get())) != EOF && c != '\n';) {
            if (line.size() <= kGamLineLimit)
                line += static_cast<char>(c);
            else
                tooLong = true;
        }
        // The line feed ends a line; a carriage return just before it is the rest of
        // the CR LF line end that the Windows programs writing these files put there.
        // Read as a character of the line it would stand where the next move's sign
        // is expected and reject every sequence-form line of such a file: ordinary
        // files would import no game at all. Any other stray character still
        // rejects its line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A last line without its line feed is read as any other: a game in it is
        // added, anything else (a trailer such as an end-of-file mark, blanks, a
        // game cut short) is skipped like every line that does not parse.
        if (tooLong || line.empty() || line.size() > kGamLineLimit) continue;
        if (line[0] == '+' || line[0] == '-') {
            MoveList moves;
            std::memset(moves.move, kMoveListEnd, sizeof moves.move);
            size_t p = 0;
            int n = 0;
            bool ok = true;
            for (;; p += 3) {
                if (p >= line.size()) {
                    ok = false;
                    break;
                }
                if (line[p] == ':') break;
                const char sign = line[p];
                if ((sign != '+' && sign != '-') || p + 2 >= line.size() || n >= kMaxMoves) {
                    ok = false;
                    break;
                }
                const int c = (line[p + 1] | 0x20) - 'a', r = line[p + 2] - '1';
                if (c < 0 || c > 7 || r < 0 || r > 7) {
                    ok = false;
                    break;
                }
                moves[n++] = static_cast<uint8_t>((r * 8 + c) | (sign == '+' ? 0x80 : 0));
            }
            // After the colon: one character, then a number that must be there.
            if (ok) {
                const size_t q = p + 2;
                char* endp = nullptr;
                const char* numberText = q < line.size() ? line.c_str() + q : "";
                std::strtol(numberText, &endp, 10);
                ok = q < line.size() && endp != numberText;
            }
            if (ok) AddGameFromMoves(importDate, "1stPlayer", "2ndPlayer", nullptr, COLOR_BLACK, moves, remark.c_str());
            continue;
        }
        const PoolHandle h = line.size() > 65 && line[65] == 'K'
                                 ? ParseGamBoardLine(line.c_str(), line.size(), remark.c_str())
                                 : ParseGamLine(line.c_str(), line.size(), remark.c_str());
        if (h) {
            m_gameIndex.push_back(h);
            Modified = 1;
        }
    }
    return 1;
}

int32_t CGameDatabase::ImportGgfFile(const char16_t* path, DbProgress* progress, int32_t start, const StopFlag* stop) {
    std::unique_ptr<GgfGameList, void (*)(GgfGameList*)> list(ReadGgfFile(path, progress, start, 80, stop),
                                                              FreeGgfGameList);
    if (!list || IsStop(stop)) return 0;
    for (int32_t i = 0; i < list->count; ++i) {
        if (!EnsureCapacity(GameCount(), PlayerCount(), RemarkCount())) return 0;
        if (progress) progress->Send(start + 80 + static_cast<int32_t>(20ll * i / list->count));
        if (IsStop(stop)) return 1;
        const GgfGame& g = list->games[i];
        AddGameFromMoves(g.time, g.black, g.white, &g.board, g.side, g.moves, g.place);
    }
    // A file cut inside a game fails after the games before the cut were added: it
    // is damaged, and a success would hide that its last game was lost (as a WTHOR
    // file damaged part-way fails after the games before the damage).
    return list->cut ? 0 : 1;
}

int32_t CGameDatabase::ExportSelectedGgf(const char16_t* path, DbProgress* progress, const StopFlag* stop) {
    std::vector<uint8_t> mask;
    const bool all = SelectedCount() == GameCount();
    if (!all) SelectedMask(mask);
    CGgfFileWriter out;
    if (!out.Open(path)) return 0;
    const int32_t count = GameCount();
    for (int32_t n = 0; n < count; ++n) {
        if (!all && !mask[n]) continue;
        GgfGame g;
        MakeGgfGame(*this, *Game(n), g);
        if (!out.Write(g)) return 0;
        if (progress) progress->Send(static_cast<int32_t>(100ll * n / count));
        if (IsStop(stop)) return 0;
    }
    return out.Commit() ? 1 : 0;
}
