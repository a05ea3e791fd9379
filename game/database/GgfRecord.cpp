/*
 * Converts Othello games between GGF text, the GgfGame structure and the 64-square records of the
 * game database. On the way out, MakeGgfGame unpacks a stored entry into a GgfGame, WriteGgfGame
 * turns that into text, and CGgfFileWriter puts one game on a line, with Commit as the last call.
 * On the way in, GgfScanner cuts candidates out of a character stream and ParseGgfGame reads each
 * closed one; candidates it refuses are left out of the list. Moves share one byte form
 * throughout: the square in the low six bits and 0x80 for black. Lists are returned as owning
 * pointers that the caller hands to FreeGgfGameList.
 */
#include "game/database/GgfRecord.h"

#include "game/database/RawFile.h"
#include "game/database/RecordReplay.h"
#include "platform/base/Path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// Copies a CP932 value with the property delimiters replaced; trail bytes of
// double-byte characters (which may be 0x5C or 0x5B..0x5D) are left alone.
void AppendValue(std::string& out, const char* value, size_t field) {
    // A field that is filled to its last byte has no terminator, so the length is bounded by the
    // field size.
    const size_t n = strnlen(value, field);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = static_cast<uint8_t>(value[i]);
        // A lead byte in the last position has no partner and goes through the switch alone;
        // taking a pair there would read past the value.
        if (IsAnsiLeadByte(b) && i + 1 < n) {
            out += value[i];
            out += value[++i];
            continue;
        }
        switch (b) {
        case '[': out += '('; break;
        case ']': out += ')'; break;
        case '\\': out += '/'; break;
        case ';': out += ','; break;
        default: out += value[i];
        }
    }
}

// Days from 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // March 1 gives day 0; February 29 gives (153 * 11 + 2) / 5 + 28 = 365, the last day of a leap
    // year.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years. For 1970-01-01 the sum is 4 * 146097 + 135080 =
    // 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

// The whole string has to be a number; trailing characters make it fail. A value too large for 64
// bits is clamped by strtoll, and the callers' range checks then refuse it.
bool ReadInt(const std::string& s, int64_t& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    return end && *end == 0 && end != s.c_str();
}

// Splits value at the delimiters in order; every part at most 31 characters.
bool SplitParts(const char* value, const char* delimiters, std::string* parts, size_t count) {
    const char* p = value;
    for (size_t i = 0; i < count; ++i) {
        if (i + 1 == count) {
            // The last part takes the rest of the text, whatever delimiters are still in it.
            parts[i] = p;
        } else {
            const char* q = std::strchr(p, delimiters[i]);
            if (!q) return false;
            parts[i].assign(p, q);
            p = q + 1;
        }
        if (parts[i].size() > 31) return false;
    }
    return true;
}

// Turns the date fields into UTC seconds. On failure game.time keeps its old value, and
// ParseGgfGame then falls back to the current time.
bool StoreDate(GgfGame& game, int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s,
               const std::string& zone) {
    // Fields far outside any date cannot give a time that fits; refusing them here
    // also keeps the sums below from overflowing.
    constexpr int64_t kFieldLimit = 1000000000;
    for (int64_t v : {y, mo, d, h, mi, s})
        if (v > kFieldLimit || v < -kFieldLimit) return false;
    // Out-of-range fields carry into the next unit: month 13 is January next year.
    y += (mo - 1 >= 0 ? (mo - 1) / 12 : -((12 - mo) / 12));
    // The added 12 keeps the remainder from going negative: month 0 becomes 12, and the line above
    // has already taken one year off.
    mo = ((mo - 1) % 12 + 12) % 12 + 1;
    // Days are counted on from the first of the month, so February 30 simply runs into March.
    int64_t t = DaysFromCivil(y, mo, 1) * 86400 + (d - 1) * 86400 + h * 3600 + mi * 60 + s;
    // The zone offset is removed to get UTC: 09:00 JST is 00:00 UTC. A label other than these
    // three, "GMT" included, leaves the time unchanged.
    if (zone == "JST")
        t -= 32400;
    else if (zone == "MDT")
        t += 21600;
    else if (zone == "EST")
        t += 18000;
    if (t < INT32_MIN || t > INT32_MAX) return false;
    game.time = static_cast<int32_t>(t);
    return true;
}

// Value of the first "XY[" property; false when absent, unterminated or too long.
bool FindProperty(const char* text, const char* name, std::string& value) {
    const char key[4] = {name[0], name[1], '[', 0};
    const char* p = std::strstr(text, key);
    if (!p) return false;
    p += 3;
    const char* q = std::strchr(p, ']');
    // The longest value accepted is 511 bytes. A longer one counts as absent, which makes
    // ParseGgfGame refuse the game if the property is a required one.
    if (!q || q - p >= 512) return false;
    value.assign(p, q);
    return true;
}

// Values are limited to 31 bytes even in the 64-byte place field. Clearing the field first
// supplies the terminator and removes old bytes behind a shorter value.
void CopyField(char* field, size_t size, const std::string& value) {
    const std::string cut = CutAnsi(value.c_str(), 31 < size - 1 ? 31 : size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, cut.data(), cut.size());
}

} // namespace

void FormatGgfDate(int32_t time, char* out) {
    // Sets the global timezone that the tests below read.
    tzset();
    // timezone: seconds west of UTC in standard time. The two named zones are
    // written as the clock of their fixed offset, the one the reader takes back
    // off: a summer-time wall clock (one hour ahead) labelled "MDT" would be read
    // back an hour wrong. Tokyo keeps no summer time, so there this is its local time.
    long offset = 0;
    const char* zone = "GMT";
    if (timezone == -32400) {
        offset = 32400;
        zone = "JST";
    } else if (timezone == 21600) {
        offset = -21600;
        zone = "MDT";
    }
    // The offset is added before the UTC breakdown, so the fields show the zone's clock. With
    // Japan's offset, time 0 becomes "1970.01.01_09:00:00.JST", and StoreDate takes the 32400
    // seconds off again.
    const time_t t = time_t(time) + offset;
    struct tm tmv {};
    gmtime_r(&t, &tmv);
    char text[96];
    std::snprintf(text, sizeof text, "%d.%02d.%02d_%02d:%02d:%02d.%s", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                  tmv.tm_hour, tmv.tm_min, tmv.tm_sec, zone);
    std::memcpy(out, text, 31);
    out[31] = 0;
}

void WriteGgfGame(const GgfGame& game, char* text, size_t size) {
    std::string s = "(;GM[Othello]PC[";
    AppendValue(s, game.place, sizeof game.place);
    char date[32];
    FormatGgfDate(game.time, date);
    s += "]DT[";
    s += date;
    s += "]PB[";
    AppendValue(s, game.black, sizeof game.black);
    s += "]PW[";
    AppendValue(s, game.white, sizeof game.white);
    s += "]RB[0.0]RW[0.0]TI[15:00//2:00]TY[8]";
    char buf[32];
    // %d prints no sign for positive numbers, so the plus is written here: 12 gives "RE[+12]", -4
    // gives "RE[-4]" and 0 gives "RE[0]".
    std::snprintf(buf, sizeof buf, game.result > 0 ? "RE[+%d]" : "RE[%d]", game.result);
    s += buf;
    s += "BO[8 ";
    // Cells go out in groups of four with a space after each group. The reader skips the spaces
    // and takes the first disc sign after the 64th cell as the side to move.
    for (int i = 0; i < 64; ++i) {
        s += game.board[i] == COLOR_BLACK ? '*' : game.board[i] == COLOR_WHITE ? 'O' : '-';
        if (i % 4 == 3) s += ' ';
    }
    s += game.side == COLOR_BLACK ? "*]" : "O]";
    for (int i = 0; i < 64 && game.moves[i] != kMoveListEnd; ++i) {
        // The byte 0xA5 is black on square 37: column 5, row 4, written as "B[F5]".
        const int sq = game.moves[i] & 0x3F;
        s += (game.moves[i] & 0x80) ? "B[" : "W[";
        s += static_cast<char>('A' + (sq & 7));
        s += static_cast<char>('1' + (sq >> 3));
        s += ']';
    }
    // This pair is what GgfScanner recognises as the end of a game. A ";" inside a value would end
    // the candidate early, which is why AppendValue replaces it.
    s += ";)";
    // Text that does not fit is cut, leaving room for the terminator. The size has to be at least
    // 1, or size - 1 wraps around.
    const size_t n = s.size() < size ? s.size() : size - 1;
    std::memcpy(text, s.data(), n);
    text[n] = 0;
}

bool CGgfFileWriter::Open(const char16_t* path) { return path && *path && m_out.Open(platform::NativePath(path)); }

bool CGgfFileWriter::Write(const GgfGame& game) {
    char text[kGgfGameTextSize];
    WriteGgfGame(game, text, sizeof text);
    return m_out.Write(text, std::strlen(text)) && m_out.Write("\r\n", 2);
}

// Returns 1 only after a successful Commit; a failed write or a stop request leaves before it. The
// list's count must not exceed the number of games it holds.
int32_t WriteGgfFile(const char16_t* path, const GgfGameList& list, DbProgress* progress, int32_t start, int32_t span,
                     const StopFlag* stop) {
    CGgfFileWriter out;
    if (!out.Open(path)) return 0;
    for (int32_t i = 0; i < list.count; ++i) {
        if (!out.Write(list.games[i])) return 0;
        // The product is formed in 64 bits so that a long list cannot overflow it. With start 10,
        // span 40 and 200 games, game 50 reports 20.
        if (progress) progress->Send(start + static_cast<int32_t>(static_cast<int64_t>(i) * span / list.count));
        if (stop && stop->load(std::memory_order_relaxed)) return 0;
    }
    return out.Commit() ? 1 : 0;
}

int32_t ParseGgfDateDotted(const char* value, GgfGame& game) {
    std::string p[7];
    // Six delimiters give seven parts: "2003.12.27_03:55:11.GMT" splits into six numbers and the
    // zone.
    if (!SplitParts(value, ".._::.", p, 7)) return 0;
    int64_t v[6];
    for (int i = 0; i < 6; ++i)
        if (!ReadInt(p[i], v[i])) return 0;
    return StoreDate(game, v[0], v[1], v[2], v[3], v[4], v[5], p[6]) ? 1 : 0;
}

int32_t ParseGgfDateSpaced(const char* value, GgfGame& game) {
    std::string p[6];
    // The form is "2003-12-27 03:55 JST", without seconds. The space before the zone is required,
    // since a missing delimiter fails the split.
    if (!SplitParts(value, "-- : ", p, 6)) return 0;
    int64_t v[5];
    for (int i = 0; i < 5; ++i)
        if (!ReadInt(p[i], v[i])) return 0;
    return StoreDate(game, v[0], v[1], v[2], v[3], v[4], 0, p[5]) ? 1 : 0;
}

// Returns 1 when PC, PB, PW and a complete BO are present; the date and the moves may be missing.
// On 0 the game may be partly filled, so callers must not use it.
int32_t ParseGgfGame(const char* text, GgfGame& game) {
    game = GgfGame{};
    std::string v;
    if (!FindProperty(text, "PC", v)) return 0;
    CopyField(game.place, sizeof game.place, v);
    if (!FindProperty(text, "PB", v)) return 0;
    CopyField(game.black, sizeof game.black, v);
    if (!FindProperty(text, "PW", v)) return 0;
    CopyField(game.white, sizeof game.white, v);

    bool dated = false;
    if (FindProperty(text, "DT", v)) {
        // The dot is tested first because it marks the dotted form; a value with neither dot nor
        // space is read as plain seconds since 1970.
        if (v.find('.') != std::string::npos)
            dated = ParseGgfDateDotted(v.c_str(), game);
        else if (v.find(' ') != std::string::npos)
            dated = ParseGgfDateSpaced(v.c_str(), game);
        else {
            int64_t secs = 0;
            if (ReadInt(v, secs) && secs >= INT32_MIN && secs <= INT32_MAX) {
                game.time = static_cast<int32_t>(secs);
                dated = true;
            }
        }
    }
    if (!dated) game.time = static_cast<int32_t>(std::time(nullptr));

    if (!FindProperty(text, "BO", v) || v.empty() || v[0] != '8') return 0;
    int square = 0;
    bool sided = false;
    for (size_t i = 1; i < v.size(); ++i) {
        const char c = v[i];
        // The first 64 cell signs fill the board in square order, and other characters are passed
        // over. The next disc sign is the side to move; without it the game is refused.
        if (square < 64) {
            if (c == '*' || c == 'O' || c == '-')
                game.board[square++] = c == '*' ? COLOR_BLACK : c == 'O' ? COLOR_WHITE : 0;
        } else if (c == '*' || c == 'O') {
            game.side = c == '*' ? COLOR_BLACK : COLOR_WHITE;
            sided = true;
            break;
        }
    }
    if (square < 64 || !sided) return 0;

    // At most 63 slots are filled later, so at least one end mark remains to stop a reader of the
    // list.
    for (auto& m : game.moves.move) m = kMoveListEnd;
    enum { kOutside, kAfterValue, kAfterColour, kInMove } state = kOutside;
    bool black = false;
    const char* move = nullptr; // the value being read, up to p
    int count = 0;
    // A move counts only where its colour letter follows a closing bracket, apart from white
    // space. In "]PB[" the P leads back to kOutside, and in "]BO[" the O does, so neither is taken
    // for a move.
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        switch (state) {
        case kOutside:
            if (c == ']') state = kAfterValue;
            break;
        case kAfterValue:
            if (c == 'B' || c == 'W') {
                black = c == 'B';
                state = kAfterColour;
            } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                state = kOutside;
            }
            break;
        case kAfterColour:
            if (c == '[') {
                state = kInMove;
                move = p + 1;
            } else {
                state = kOutside;
            }
            break;
        case kInMove:
            if (c != ']') break;
            state = kAfterValue;
            // The value is read where it lies: a zero-padded row may sit anywhere
            // in it, however long the padding.
            if (p - move >= 2 && count < 63) {
                const auto upper = [](char ch) { return static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch); };
                const int column = upper(move[0]) - 'A';
                int row = move[1] - '1';
                // In "F05" the second character is 0, so the first digit from 1 to 8 after it
                // gives the row. With "F5" the second character is the row itself, and anything
                // behind it is ignored.
                if (move[1] == '0') {
                    row = -1;
                    for (const char* k = move + 2; k < p; ++k)
                        if (*k >= '1' && *k <= '8') {
                            row = *k - '1';
                            break;
                        }
                }
                // "B[f5]" gives column 5 and row 4, stored as 37 | 0x80 = 0xA5. A value such as
                // "PA" gives column 15 and is left out without failing the game.
                if (column >= 0 && column < 8 && row >= 0 && row < 8)
                    game.moves[count++] = static_cast<uint8_t>((row * 8 + column) | (black ? 0x80 : 0));
            }
            break;
        }
    }
    game.result = 0;
    return 1;
}

namespace {

// The game scanner shared by the file and text readers: "(" then ";" opens a
// game, the first ";" after that must be followed by ")" or the candidate drops.
// The character that drops a candidate is used up with it, a "(" included: in
// "((;" nothing starts, and after a broken ";(" the text that follows is not a
// game, so a damaged stretch of a file never yields a game cut out of it.
class GgfScanner {
public:
    explicit GgfScanner(GgfGameList& list) : m_list(list) {}
    void Feed(char c) {
        switch (m_state) {
        case 0:
            if (c == '(') {
                m_text.assign(1, c);
                m_state = 1;
            }
            break;
        case 1:
            if (c == ';') {
                m_text += c;
                m_state = 2;
            } else {
                m_state = 0;
            }
            break;
        case 2:
            // Limits the memory that an unclosed "(;" can take. The scan then looks for a new
            // opening from the next character on.
            if (m_text.size() > kMaxCandidate) { // no real game is this long
                m_state = 0;
                break;
            }
            m_text += c;
            if (c == ';') m_state = 3;
            break;
        case 3:
            if (c == ')') {
                m_text += c;
                // Counts closed candidates before they are parsed. Found can therefore exceed the
                // number of games in the list, and a file whose candidates are all refused gives
                // an empty list, not nullptr.
                ++m_found;
                GgfGame g;
                if (ParseGgfGame(m_text.c_str(), g)) m_list.games.push_back(g);
            }
            m_state = 0;
            break;
        }
    }
    int32_t Found() const { return m_found; }
    // Inside a game's text: "(;" was read and its closing ";)" was not.
    bool InsideGame() const { return m_state >= 2; }

private:
    static constexpr size_t kMaxCandidate = 1 << 20;
    GgfGameList& m_list;
    std::string m_text;
    int m_state = 0;
    int32_t m_found = 0;
};

} // namespace

// Returns nullptr when the file cannot be opened, when stopped, or when no closed candidate was
// found.
GgfGameList* ReadGgfFile(const char16_t* path, DbProgress* progress, int32_t start, int32_t span,
                         const StopFlag* stop) {
    RawFile f = OpenRawFile(path);
    if (!f) return nullptr;
    std::fseek(f.get(), 0, SEEK_END);
    // The size serves only the progress figures; if it is 0 or negative, reading goes on without
    // them.
    const long size = std::ftell(f.get());
    std::fseek(f.get(), 0, SEEK_SET);
    auto list = std::make_unique<GgfGameList>();
    GgfScanner scanner(*list);
    char buffer[65536];
    int64_t done = 0;
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        // The scanner keeps its state between calls, so a game may lie across two buffers.
        for (size_t i = 0; i < got; ++i) scanner.Feed(buffer[i]);
        done += static_cast<int64_t>(got);
        if (stop && stop->load(std::memory_order_relaxed)) return nullptr;
        if (progress && size > 0) progress->Send(start + static_cast<int32_t>(done * span / size));
    }
    if (scanner.Found() == 0) return nullptr;
    list->count = static_cast<int32_t>(list->games.size());
    list->cut = scanner.InsideGame();
    return list.release();
}

GgfGameList* ReadGgfText(const char* text, size_t length) {
    auto list = std::make_unique<GgfGameList>();
    GgfScanner scanner(*list);
    for (size_t i = 0; i < length; ++i) scanner.Feed(text[i]);
    if (scanner.Found() == 0) return nullptr;
    list->count = static_cast<int32_t>(list->games.size());
    return list.release();
}

// Counterpart of the release() calls in the functions that build lists; a null pointer is allowed.
void FreeGgfGameList(GgfGameList* list) { delete list; }

// Turns the board so that black's first move lies on square 37. Returns 1 if this was possible;
// otherwise the record is copied unchanged and 0 is returned.
int32_t NormalizeGameRecord(const GameRecord& record, GameRecord& out) {
    int first = -1;
    for (int s = 0; s < 64; ++s)
        if (record[s] == 0x81) {
            first = s;
            break;
        }
    int sym = -1;
    // The other three squares are mirror or turned images of 37: a half turn takes 26 to 63 - 26 =
    // 37, and transposing takes 44 (row 5, column 4) to row 4, column 5.
    if (first == 37)
        sym = recordreplay::kIdentity;
    else if (first == 44)
        sym = recordreplay::kTranspose;
    else if (first == 26)
        sym = recordreplay::kHalfTurn;
    else if (first == 19)
        sym = recordreplay::kAntiTranspose;
    if (sym < 0) {
        out = record;
        return 0;
    }
    // The copy lets record and out be the same object; otherwise squares would be overwritten
    // before they are read.
    GameRecord copy = record;
    for (int s = 0; s < 64; ++s) out[recordreplay::MapSquare(sym, s)] = copy[s];
    return 1;
}

void MakeGgfGame(const CGameDatabase& db, const GameEntry& e, GgfGame& out) {
    out = GgfGame{};
    out.time = e.Date;
    out.result = (e.Flags & GAMEFLAG_GAME_OVER) ? e.Result : 0;
    CopyField(out.place, sizeof out.place, db.NameText(e.Remark));
    CopyField(out.black, sizeof out.black, db.NameText(e.BlackPlayer));
    CopyField(out.white, sizeof out.white, db.NameText(e.WhitePlayer));
    out.side = COLOR_BLACK;
    for (int s = 0; s < 64; ++s) {
        const uint8_t v = e.Record[s];
        // These four values mark starting discs: the 128 bit makes the disc black, and the 64 bit
        // means white is to move. A starting disc thus also carries the side.
        if (v == 0 || v == 64)
            out.board[s] = COLOR_WHITE;
        else if (v == 128 || v == 192)
            out.board[s] = COLOR_BLACK;
        if (v == 0 || v == 128)
            out.side = COLOR_BLACK;
        else if (v == 64 || v == 192)
            out.side = COLOR_WHITE;
    }
    // A move number that does not occur in the record leaves an end mark in its slot, and
    // WriteGgfGame stops there.
    for (auto& m : out.moves.move) m = kMoveListEnd;
    for (int s = 0; s < 64; ++s) {
        const uint8_t v = e.Record[s];
        // The low seven bits are the move number, which picks the slot: 0x81 on square 37 becomes
        // moves[0] = 0xA5. Starting discs with value 0 or 128 give number 0 and stay out.
        const int n = v & 0x7F;
        if (v != kRecordNeverPlayed && n >= 1 && n <= kMaxMoves)
            out.moves[n - 1] = static_cast<uint8_t>(s | (v & 0x80));
    }
}

GgfGameList* CGameDatabase::MakeGgfGames(int32_t n) const {
    auto list = std::make_unique<GgfGameList>();
    // A negative n, or one above the number of games, means the whole database.
    const int32_t count = n < 0 || n > GameCount() ? GameCount() : n;
    list->games.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) MakeGgfGame(*this, *Game(i), list->games[i]);
    list->count = count;
    return list.release();
}
