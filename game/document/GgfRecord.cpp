#include "game/document/GgfRecord.h"

#include "game/document/DocumentIo.h"
#include "platform/base/CodePage.h"
#include "shared/engine/ReversiBoard.h"

#include <cstdio>
#include <cstring>
#include <ctime>

using namespace document;

namespace {

// A GGF file may hold a whole collection; more than this is not one game's file.
constexpr size_t kMaxGgfFileBytes = 64u << 20;
constexpr size_t kMaxGgfValue = 511;

std::string Name(std::u16string_view text)
{
    std::u16string safe(text);
    // A value cannot carry these: they would end it, open another property or end
    // the game early for a reader.
    for (char16_t& c : safe) {
        if (c == u'[') c = u'(';
        else if (c == u']') c = u')';
        else if (c == u'\\') c = u'/';
        else if (c == u';') c = u',';
    }
    char field[32];
    PutAnsiField(field, sizeof field, safe);
    return field;
}

std::string FormatDate(uint32_t date)
{
    tzset();
    const time_t t = static_cast<time_t>(date);
    std::tm tm{};
    const char* zone = "GMT";
    // Japanese and mountain standard time keep the local clock; every other zone
    // is written in UTC.
    if (timezone == -32400 || timezone == 21600) {
        localtime_r(&t, &tm);
        zone = timezone == -32400 ? "JST" : "MDT";
    } else {
        gmtime_r(&t, &tm);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d.%02d.%02d_%02d:%02d:%02d.%s", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, zone);
    return text;
}

// The value of the first "XX[" in text, up to its "]"; false when absent, not
// closed or too long.
bool FindProperty(std::string_view text, const char* name, std::string& value)
{
    const std::string key = std::string(name) + "[";
    const size_t at = text.find(key);
    if (at == std::string_view::npos) return false;
    const size_t start = at + key.size();
    const size_t end = text.find(']', start);
    if (end == std::string_view::npos || end - start > kMaxGgfValue) return false;
    value.assign(text.substr(start, end - start));
    return true;
}

std::u16string NameField(const std::string& value)
{
    char field[32] = {};
    std::memcpy(field, value.data(), std::min<size_t>(value.size(), 31));
    return GetAnsiField(field, sizeof field);
}

} // namespace

std::string FormatGgfGame(const RecordedGame& game, const GgfHeader& header)
{
    int written = 0;
    while (written < game.currentMove && written < 63 && game.moves[static_cast<size_t>(written)] != kMoveListEnd)
        ++written;

    int32_t result = 0;
    if (ValidCells(game.start)) {
        CReversiBoard board;
        board.SetCells(game.start);
        bool played = true;
        for (int i = 0; i < written && played; ++i) {
            const uint8_t m = game.moves[static_cast<size_t>(i)];
            played = (m & 0x7F) < 64 &&
                     board.PlayMove(static_cast<uint8_t>(m & 0x7F), m & 0x80 ? COLOR_BLACK : COLOR_WHITE);
        }
        int mb = 1, mw = 1;
        if (played) board.GetMobility(&mb, &mw);
        if (mb == 0 && mw == 0) {
            int b = 0, w = 0;
            board.GetDiscCounts(&b, &w);
            result = b > w ? 64 - 2 * w : w > b ? 2 * b - 64 : 0;
        }
    }

    std::string t = "(;GM[Othello]PC[" + Name(header.place) + "]DT[" + FormatDate(header.date) + "]";
    t += "PB[" + Name(header.blackName) + "]PW[" + Name(header.whiteName) + "]";
    t += "RB[0.0]RW[0.0]TI[15:00//2:00]TY[8]";
    char re[32];
    std::snprintf(re, sizeof re, result > 0 ? "RE[+%d]" : "RE[%d]", result);
    t += re;
    t += "BO[8 ";
    for (int s = 0; s < 64; ++s) {
        const uint8_t c = game.start[static_cast<size_t>(s)];
        t.push_back(c == COLOR_BLACK ? '*' : c == COLOR_WHITE ? 'O' : '-');
        if (s % 4 == 3) t.push_back(' ');
    }
    t += game.startSide == COLOR_BLACK ? "*]" : "O]";
    for (int i = 0; i < written; ++i) {
        const uint8_t m = game.moves[static_cast<size_t>(i)];
        t += m & 0x80 ? "B[" : "W[";
        t.push_back(static_cast<char>('A' + (m & 0x3F) % 8));
        t.push_back(static_cast<char>('1' + (m & 0x3F) / 8));
        t += "]";
    }
    t += ";)";
    return t;
}

bool WriteGgfRecord(const char16_t* path, const RecordedGame& game, const GgfHeader& header)
{
    return WriteTextFile(path, FormatGgfGame(game, header) + "\n");
}

bool ParseGgfGameText(std::string_view text, RecordedGame& out, GgfHeader* header)
{
    std::string place, black, white, board;
    if (!FindProperty(text, "PC", place) || !FindProperty(text, "PB", black) || !FindProperty(text, "PW", white))
        return false;
    if (!FindProperty(text, "BO", board) || board.empty() || board[0] != '8') return false;

    RecordedGame game;
    int filled = 0;
    int side = 0;
    for (char c : board) {
        const int value = c == '*' ? COLOR_BLACK : c == 'O' ? COLOR_WHITE : c == '-' ? 0 : -1;
        if (value < 0) continue;
        if (filled < 64) {
            game.start[static_cast<size_t>(filled++)] = static_cast<uint8_t>(value);
        } else if (value != 0) {
            side = value;
            break;
        }
    }
    if (filled < 64 || side == 0) return false;
    game.startSide = side;

    // Moves: "B[" or "W[" right after a closing bracket (blanks between allowed).
    enum { Outside, AfterValue, AfterColour, InMove } state = Outside;
    int colour = 0;
    std::string move;
    int count = 0;
    for (char c : text) {
        switch (state) {
        case Outside:
            if (c == ']') state = AfterValue;
            break;
        case AfterValue:
            if (c == 'B' || c == 'W') {
                colour = c == 'B' ? COLOR_BLACK : COLOR_WHITE;
                state = AfterColour;
            } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                state = Outside;
            }
            break;
        case AfterColour:
            state = c == '[' ? InMove : Outside;
            move.clear();
            break;
        case InMove:
            if (c != ']') {
                if (move.size() < kMaxGgfValue) move.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
                break;
            }
            state = AfterValue;
            if (move.size() >= 2 && count < 63) {
                const int column = move[0] - 'A';
                char row = move[1];
                if (row == '0') { // "D03" means D3
                    row = 0;
                    for (size_t k = 2; k < move.size() && !row; ++k)
                        if (move[k] >= '1' && move[k] <= '8') row = move[k];
                }
                if (column >= 0 && column < 8 && row >= '1' && row <= '8')
                    game.moves[static_cast<size_t>(count++)] = MoveByte(column + 8 * (row - '1'), colour);
            }
            break;
        }
    }
    game.moveCount = game.currentMove = count;
    if (header) {
        header->place = NameField(place);
        header->blackName = NameField(black);
        header->whiteName = NameField(white);
    }
    out = game;
    return true;
}

GgfReadResult ParseGgfRecord(std::string_view text, RecordedGame& out)
{
    // Games are "(;" ... ";)" with no other ';' inside.
    int complete = 0, parsed = 0;
    RecordedGame only;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('(', i);
        if (open == std::string_view::npos || open + 1 >= text.size()) break;
        i = open + 1;
        if (text[i] != ';') continue;
        const size_t semi = text.find(';', i + 1);
        if (semi == std::string_view::npos || semi + 1 >= text.size()) break;
        if (text[semi + 1] != ')') {
            i = semi + 1;
            continue;
        }
        ++complete;
        RecordedGame game;
        if (ParseGgfGameText(text.substr(open, semi + 2 - open), game) && ++parsed == 1) only = game;
        i = semi + 2;
    }
    if (complete == 0) return kGgfReadFailed;
    if (parsed != 1) return kGgfReadNotSingle;

    if (!ValidCells(only.start)) return kGgfReadFailed;
    CReversiBoard board;
    board.SetCells(only.start);
    board.SetSideToMove(only.startSide);
    for (int k = 0; k < only.moveCount; ++k) {
        const int mover = board.GetSideToMove();
        uint8_t& m = only.moves[static_cast<size_t>(k)];
        if (mover == 0 || !board.PlayMove(m & 0x3F, static_cast<uint8_t>(mover))) return kGgfReadFailed;
        m = MoveByte(m & 0x3F, mover); // the colour that actually moved
    }
    out = only;
    return kGgfReadLoaded;
}

GgfReadResult ReadGgfRecord(const char16_t* path, RecordedGame& out)
{
    std::string text;
    if (!ReadWholeFile(path, kMaxGgfFileBytes, text)) return kGgfReadFailed;
    return ParseGgfRecord(text, out);
}
