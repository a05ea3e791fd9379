#include "game/book/BookExchange.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "game/book/BookInternal.h"
#include "game/database/GameDatabase.h"
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "shared/datafile/ReplaceFile.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiBoard.h"

using namespace book;

namespace {

// A text line of the import holds this many characters; a longer one is refused as
// malformed rather than cut, so that a cut can never change a value.
constexpr int kTextLineSize = 1024;
constexpr double kValueLimit = 64.0;
constexpr int kFirstSquare = 37; // F5

bool Cancelled(int* cancel) { return cancel && std::atomic_ref<int>(*cancel).load(std::memory_order_relaxed) != 0; }
void ClearCancel(int* cancel) {
    if (cancel) std::atomic_ref<int>(*cancel).store(0, std::memory_order_relaxed);
}

void SetProgress(int phase, int total, int done) {
    g_progressTotal.store(total, std::memory_order_relaxed);
    g_progressDone.store(done, std::memory_order_relaxed);
    g_progressPhase.store(phase, std::memory_order_relaxed);
}

// Text values go through to_chars/from_chars: the user's locale must not turn the
// decimal point into a comma in the file or in what is read back.
std::string DiscText(int16_t value) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value * 0.002, std::chars_format::fixed, 3);
    return std::string(buffer, r.ptr);
}

// A number in the forms a C "%lf" reads (leading blanks, optional sign, decimal or
// "0x" hexadecimal digits). Values outside the range of double become infinities or
// zero; not a number is refused.
bool ReadNumber(std::string_view s, double& out) {
    size_t i = 0;
    while (i < s.size() &&
           (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i >= s.size() || s[i] == '+' || s[i] == '-') return false;
    const char* begin = s.data() + i;
    const char* end = s.data() + s.size();
    double v = 0;
    // "0x" counts as the hexadecimal prefix only when a hexadecimal digit or a point
    // with one after it follows; otherwise the number is the "0" before the x.
    const auto hexDigit = [&](size_t at) { return at < s.size() && std::isxdigit(static_cast<unsigned char>(s[at])); };
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
        (hexDigit(i + 2) || (i + 2 < s.size() && s[i + 2] == '.' && hexDigit(i + 3)))) {
        const char* digits = begin + 2;
        const auto r = std::from_chars(digits, end, v, std::chars_format::hex);
        if (r.ec == std::errc::invalid_argument) return false;
        if (r.ec == std::errc::result_out_of_range) {
            const std::string_view text(digits, static_cast<size_t>(r.ptr - digits));
            const size_t e = text.find_first_of("pP");
            v = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-' ? 0.0 : HUGE_VAL;
        }
        out = negative ? -v : v;
        return true;
    }
    const auto r = std::from_chars(begin, end, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small: a negative exponent, or no exponent and no digit
        // before the point other than zeros, means too small.
        const std::string_view digits(begin, static_cast<size_t>(r.ptr - begin));
        const size_t e = digits.find_first_of("eE");
        bool small;
        if (e != std::string_view::npos)
            small = e + 1 < digits.size() && digits[e + 1] == '-';
        else
            small = digits.substr(0, digits.find('.')).find_first_not_of('0') == std::string_view::npos;
        v = small ? 0.0 : HUGE_VAL;
    }
    if (std::isnan(v)) return false;
    out = negative ? -v : v;
    return true;
}

int ScoreUnits(double discs) {
    // Rounded, not truncated: a value written with three decimals reads back as the
    // same score unit (truncation would turn -32.760 into -16379).
    return static_cast<int>(std::lround(std::clamp(discs, -kValueLimit, kValueLimit) * 500.0));
}

// Receives the finished lines of a walk: the squares from the start position and
// the value of the final position when it has one. False stops the walk.
using LineSink = std::function<bool(const uint8_t* squares, int count, bool hasValue, int16_t value)>;

bool WalkTree(uint32_t node, int depth, uint8_t* line, int* cancel, const LineSink& sink) {
    uint32_t kids[64];
    const int count = GetBookChildren(0, node, kids);
    for (int i = 0; i < count; ++i) {
        if (Cancelled(cancel)) return false;
        const BookNode child = ReadBookNode(0, kids[i]);
        if (depth >= kMaxMoves) return false; // deeper than any game: a damaged tree
        line[depth] = static_cast<uint8_t>(child.move & kBookMoveSquare);
        if (child.flags & kBookChildCount) {
            if (!WalkTree(kids[i], depth + 1, line, cancel, sink)) return false;
        } else if (!sink(line, depth + 1, true, child.value)) {
            return false;
        }
    }
    return true;
}

// Follows every line of book 0 by playing the legal moves of each position in the
// fixed order and going on wherever the book holds the position reached, whatever
// path it is stored under.
class MoveWalker {
public:
    MoveWalker(int* cancel, const LineSink& sink) : m_order(PrepareExportMoveOrder()), m_cancel(cancel), m_sink(sink) {}

    bool Walk(uint64_t black, uint64_t white, int side, int depth, uint32_t node) {
        const uint64_t own = side == COLOR_BLACK ? black : white, other = side == COLOR_BLACK ? white : black;
        const uint64_t legal = depth == 0 ? (1ull << kFirstSquare) : LegalMoves(own, other);
        if (legal == 0) {
            // A pass: the same position with the other side to move, once.
            if (LegalMoves(other, own) != 0) return Walk(black, white, OpponentColour(side), depth, node);
            return EndLine(depth, node);
        }
        bool found = false;
        for (int sq = m_order.First(); sq != ExportMoveOrder::kEnd; sq = m_order.Next(sq)) {
            if (!(legal >> sq & 1)) continue;
            if (Cancelled(m_cancel)) return false;
            const uint32_t next = LookupAfterMove(0, black, white, side, sq);
            if (!next) continue;
            found = true;
            uint64_t b = black, w = white;
            if (side == COLOR_BLACK)
                PlayOn(sq, b, w);
            else
                PlayOn(sq, w, b);
            m_line[depth] = static_cast<uint8_t>(sq);
            m_order.Unlink(sq);
            const bool ok = Walk(b, w, OpponentColour(side), depth + 1, next);
            m_order.Relink(sq);
            if (!ok) return false;
        }
        return found || EndLine(depth, node);
    }

private:
    // A line without moves (a book without F5) is written too: the start position's
    // value, or a game without moves.
    bool EndLine(int depth, uint32_t node) {
        return m_sink(m_line, depth, node != 0, node ? ReadBookNode(0, node).value : 0);
    }

    ExportMoveOrder m_order;
    int* m_cancel;
    const LineSink& m_sink;
    uint8_t m_line[64] = {};
};

bool WalkBook(bool byMoves, int* cancel, const LineSink& sink) {
    const uint32_t root = GetBookRoot(0);
    if (!root) return !Cancelled(cancel);
    if (byMoves) {
        MoveWalker walker(cancel, sink);
        return walker.Walk(kStartBlack, kStartWhite, COLOR_BLACK, 0, root) && !Cancelled(cancel);
    }
    uint8_t line[64];
    return WalkTree(root, 0, line, cancel, sink) && !Cancelled(cancel);
}

std::string ValueRemark(bool hasValue, int16_t value) {
    return hasValue ? "BookValue: " + DiscText(value) : std::string();
}

bool AddLineGame(CGameDatabase& database, int32_t date, const uint8_t* squares, int count, const std::string& remark) {
    MoveList moves;
    std::fill(std::begin(moves.move), std::end(moves.move), kMoveListEnd);
    for (int i = 0; i < count && i < kMaxMoves; ++i) moves[i] = squares[i] & 0x7F;
    return database.AddGameFromMoves(date, "Black", "White", nullptr, COLOR_BLACK, moves, remark.c_str()) != 0;
}

// The value of a database game: its counted result when it is over, else the
// number in its remark "BookValue: v", read from the character after the blank
// that follows the tag (whatever that character is). False when it has neither.
bool GameValue(const CGameDatabase& database, const GameEntry& e, int& value) {
    if (e.Flags & GAMEFLAG_GAME_OVER) {
        value = std::clamp<int>(e.Result, -64, 64) * 500;
        return true;
    }
    const std::string remark = database.NameText(e.Remark);
    constexpr std::string_view kTag = "BookValue:";
    if (remark.compare(0, kTag.size(), kTag) != 0) return false;
    double discs = 0;
    const size_t from = std::min(remark.size(), kTag.size() + 1);
    if (!ReadNumber(std::string_view(remark).substr(from), discs)) return false;
    value = ScoreUnits(discs);
    return true;
}

// A record of a game from the standard start: the four centre discs as they stand
// there, and moves numbered 1 to n, each number once, on the other squares.
bool RecordIsSound(const GameRecord& record) {
    uint64_t numbers = 0;
    int count = 0;
    for (int s = 0; s < 64; ++s) {
        const uint8_t v = record[s];
        if (s == 27 || s == 36) {
            if (v != kRecordInitialWhite) return false;
        } else if (s == 28 || s == 35) {
            if (v != kRecordInitialBlack) return false;
        } else if (v != kRecordNeverPlayed) {
            const int n = v & 0x7F;
            if (n < 1 || n > kMaxMoves || (numbers >> n & 1)) return false;
            numbers |= 1ull << n;
            ++count;
        }
    }
    return numbers == ((count == 63 ? ~0ull : (1ull << (count + 1)) - 1) & ~1ull);
}

} // namespace

// ---- Square order ----

ExportMoveOrder::ExportMoveOrder(uint64_t occupied) {
    // A1 H1 A8 H8; D1 E1 A4 A5 D8 E8 H4 H5; A3 A6 C1 F1 H3 H6 F8 C8; C3 F3 F6 C6.
    static constexpr uint8_t kHead[] = {0,  7,  56, 63, 3,  4,  24, 32, 59, 60, 31, 39,
                                        16, 40, 2,  5,  23, 47, 61, 58, 18, 21, 45, 42};
    // A2 B1 B2 G1 G2 H2 H7 G7 G8 B7 B8 A7.
    static constexpr uint8_t kTail[] = {8, 1, 9, 6, 14, 15, 55, 54, 62, 49, 57, 48};
    uint64_t placed = 0;
    uint8_t order[64];
    int n = 0;
    for (uint8_t sq : kHead) {
        order[n++] = sq;
        placed |= 1ull << sq;
    }
    for (uint8_t sq : kTail) placed |= 1ull << sq;
    for (int column = 0; column < 8; ++column)
        for (int row = 0; row < 8; ++row)
            if (!(placed >> (row * 8 + column) & 1)) order[n++] = static_cast<uint8_t>(row * 8 + column);
    for (uint8_t sq : kTail) order[n++] = sq;
    int last = kEnd;
    for (int i = 0; i < n; ++i) {
        if (occupied >> order[i] & 1) continue;
        m_next[last] = order[i];
        m_prev[order[i]] = static_cast<uint8_t>(last);
        last = order[i];
    }
    m_next[last] = kEnd;
    m_prev[kEnd] = static_cast<uint8_t>(last);
}

void ExportMoveOrder::Unlink(int square) {
    m_next[m_prev[square]] = m_next[square];
    m_prev[m_next[square]] = m_prev[square];
}

void ExportMoveOrder::Relink(int square) {
    m_next[m_prev[square]] = static_cast<uint8_t>(square);
    m_prev[m_next[square]] = static_cast<uint8_t>(square);
}

ExportMoveOrder PrepareExportMoveOrder() { return ExportMoveOrder(kStartBlack | kStartWhite); }

// ---- Text lines ----

int ReadTextLine(std::FILE* file, char* buffer, int size) {
    int length = 0;
    for (int c; (c = std::fgetc(file)) != EOF && c != '\n';) {
        if (length < size - 1) buffer[length] = static_cast<char>(c);
        ++length;
    }
    // CR LF arrives as LF, as in a text-mode read.
    if (length > 0 && length <= size - 1 && buffer[length - 1] == '\r') --length;
    if (size > 0) buffer[std::min(length, size - 1)] = '\0';
    return length;
}

int ParseBookTextLine(std::string_view text, uint8_t* moves, double* value) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t') s += c;
    auto isColumn = [](char c) { return (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h'); };
    if (s.size() < 4 || !isColumn(s[0])) return 0;
    uint8_t squares[64];
    int n = 0;
    for (size_t i = 0; i < s.size(); i += 2) {
        if (s[i] == ';') {
            double v = 0;
            if (!ReadNumber(std::string_view(s).substr(i + 1), v)) return -1;
            squares[n] = kMoveListEnd;
            uint8_t coloured[65];
            if (!ReplayAndColourMoves(squares, coloured)) return -1;
            std::copy(coloured, coloured + n + 1, moves);
            *value = std::clamp(v, -kValueLimit, kValueLimit);
            return 1;
        }
        if (i + 1 >= s.size() || !isColumn(s[i]) || s[i + 1] < '1' || s[i + 1] > '8' || n >= kMaxMoves) return -1;
        squares[n++] = static_cast<uint8_t>((s[i + 1] - '1') * 8 + ((s[i] | 0x20) - 'a'));
    }
    return -1;
}

int ParseColouredMoves(std::string_view text, uint8_t* moves, int16_t* value) {
    size_t i = 0;
    int n = 0;
    uint8_t out[64];
    for (;; i += 3) {
        if (i >= text.size()) return 0;
        if (text[i] == ':') break;
        if ((text[i] != '+' && text[i] != '-') || i + 2 >= text.size() || n >= kMaxMoves) return 0;
        const int column = (text[i + 1] | 0x20) - 'a', row = text[i + 2] - '1';
        if (column < 0 || column > 7 || row < 0 || row > 7) return 0;
        out[n++] = static_cast<uint8_t>((row * 8 + column) | (text[i] == '+' ? kBookMoveBlack : 0));
    }
    // "%d" from two characters after the colon: blanks, a sign, digits.
    size_t p = i + 2;
    if (p >= text.size()) return 0;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    long long v = 0;
    const auto r = std::from_chars(text.data() + p, text.data() + text.size(), v);
    if (r.ec != std::errc() || p >= text.size() || text[p] == '+' || text[p] == '-') return 0;
    if (negative) v = -v;
    if (v < INT16_MIN || v > INT16_MAX) return 0;
    std::copy(out, out + n, moves);
    moves[n] = kMoveListEnd;
    *value = static_cast<int16_t>(v);
    return 1;
}

// ---- Text export and import ----

int ExportBookText(int /*book*/, const char16_t* path, int* cancel, int byMoves) {
    WriteGuard guard(0);
    CReplaceFile out;
    if (!path || !out.Open(platform::NativePath(path))) return 0;
    std::string text;
    bool written = true;
    const LineSink sink = [&](const uint8_t* squares, int count, bool hasValue, int16_t value) {
        for (int i = 0; i < count; ++i) {
            text += static_cast<char>('A' + squares[i] % 8);
            text += static_cast<char>('1' + squares[i] / 8);
        }
        if (hasValue) text += " ; " + DiscText(value);
        text += "\r\n";
        if (text.size() >= 65536) {
            written = out.Write(text.data(), text.size());
            text.clear();
        }
        return written;
    };
    if (!WalkBook(byMoves != 0, cancel, sink) || !written) return 0;
    return out.Write(text.data(), text.size()) && out.Commit() ? 1 : 0;
}

int ImportBookText(int /*book*/, const char16_t* path, int* errorLine, int* cancel) {
    int ignored = 0;
    if (!errorLine) errorLine = &ignored;
    *errorLine = -1;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        path ? std::fopen(platform::NativePath(path).c_str(), "rb") : nullptr, std::fclose);
    if (!file) return 0;
    auto buffer = std::make_unique<char[]>(kTextLineSize);
    int total = 0;
    while (ReadTextLine(file.get(), buffer.get(), kTextLineSize) > 0) ++total;
    std::rewind(file.get());
    SetProgress(0, total, 0);
    auto stopHere = [&](int line) {
        *errorLine = line;
        ClearCancel(cancel);
        UpdateBookValues(0, nullptr);
        return 0;
    };
    auto failAt = [&](int line) {
        *errorLine = line;
        g_progressPhase.store(-1, std::memory_order_relaxed);
        return 0;
    };
    if (Cancelled(cancel)) return stopHere(1);
    // Lines are counted as the parser takes them: the lines it skips (comments,
    // blanks) do not count, for the error line nor for the progress.
    int line = 0;
    for (int length; (length = ReadTextLine(file.get(), buffer.get(), kTextLineSize)) > 0;) {
        if (length >= kTextLineSize) return failAt(line + 1);
        uint8_t moves[64];
        double value = 0;
        const int parsed =
            ParseBookTextLine(std::string_view(buffer.get(), static_cast<size_t>(length)), moves, &value);
        if (parsed == 0) continue;
        ++line;
        if (parsed < 0) return failAt(line);
        AddBookLine(0, ScoreUnits(value), moves, 0);
        if (g_BookFullError) return failAt(line);
        g_progressDone.store(line, std::memory_order_relaxed);
        if (Cancelled(cancel)) return stopHere(line + 1);
    }
    UpdateBookValues(1, nullptr);
    return 1;
}

// ---- Database export and import ----

bool ExportBookToDatabase(int /*book*/, CGameDatabase& database, uint32_t node, int depth, uint8_t* line, int* cancel) {
    WriteGuard guard(0);
    if (depth < 0 || depth > kMaxMoves) return false;
    const int32_t date = static_cast<int32_t>(std::time(nullptr));
    uint32_t kids[64];
    const int count = GetBookChildren(0, node, kids);
    for (int i = 0; i < count; ++i) {
        if (Cancelled(cancel)) return false;
        if (depth >= kMaxMoves) return false;
        const BookNode child = ReadBookNode(0, kids[i]);
        line[depth] = static_cast<uint8_t>(child.move & ~kBookMoveEvaluated);
        if (child.flags & kBookChildCount) {
            if (!ExportBookToDatabase(0, database, kids[i], depth + 1, line, cancel)) return false;
        } else {
            line[depth + 1] = kMoveListEnd;
            if (!AddLineGame(database, date, line, depth + 1, ValueRemark(true, child.value))) return false;
        }
    }
    return true;
}

int ExportBookToDatabaseFile(int /*book*/, const char16_t* path, int* cancel, const char16_t* name,
                             const char16_t* comment, int byMoves) {
    if (!path) return 0;
    WriteGuard guard(0);
    CGameDatabase database;
    bool ok;
    if (byMoves) {
        const int32_t date = static_cast<int32_t>(std::time(nullptr));
        const LineSink sink = [&](const uint8_t* squares, int count, bool hasValue, int16_t value) {
            return AddLineGame(database, date, squares, count, ValueRemark(hasValue, value));
        };
        ok = WalkBook(true, cancel, sink);
    } else {
        uint8_t line[65];
        const uint32_t root = GetBookRoot(0);
        ok = (!root || ExportBookToDatabase(0, database, root, 0, line, cancel)) && !Cancelled(cancel);
    }
    // A stopped or refused export writes nothing: a partial file must not replace
    // one the user already has.
    if (!ok) return 0;
    database.Title = name ? name : u"Book Data";
    database.Author = comment ? comment : u"Kestrivandole";
    database.EditAllowed = 1;
    database.InfoTime = static_cast<int32_t>(std::time(nullptr));
    return SaveExportedDatabase(database, path, cancel);
}

int SaveExportedDatabase(CGameDatabase& database, const char16_t* path, int* cancel) {
    // The database's writer stops on its own flag; the caller's flag is copied into it
    // at every step of the write's progress (a hundred steps over the file).
    if (Cancelled(cancel)) return 0;
    StopFlag stop{0};
    DbProgress progress([&stop, cancel](int32_t) {
        if (Cancelled(cancel)) stop.store(1, std::memory_order_relaxed);
    });
    return database.Save(path, nullptr, &progress, 0, 100, &stop);
}

int BuildStandardDatabase(const char16_t* bookPath, const char16_t* path, int32_t createdTime) {
    if (!bookPath || !path) return 0;
    // The games are replayed on the board, whose move tables may not exist yet.
    CReversiBoard::InitTables();
    const char16_t* books[2] = {bookPath, nullptr};
    int result = 0;
    if ((InitBooks(books) & 1) == 0) {
        WriteGuard guard(0);
        CGameDatabase database;
        uint8_t line[65];
        const uint32_t root = GetBookRoot(0);
        if (!root || ExportBookToDatabase(0, database, root, 0, line, nullptr)) {
            database.Title = u"Kestrivandole DBData Ver1.5.1";
            database.Author = u"Kestrivandole";
            database.EditAllowed = 1;
            database.InfoTime = createdTime;
            result = database.Save(path, nullptr, nullptr, 0, 0, nullptr);
        }
    }
    FreeBooks();
    return result;
}

int ImportBookFromDatabase(int /*book*/, const char16_t* path, const char16_t* password, int* cancel, int depth) {
    if (!path) return -1;
    CGameDatabase database;
    if (!database.LoadFile(path, password)) return database.LoadError;
    // The game count from the file's header, read again through a container of its own.
    const int32_t total = database.PeekGameCount(path, password);
    if (total < 0 || database.LoadError == -2) {
        // The header refused on this second read: the book is re-evaluated as at the
        // end of every import, and the caller still hears the refusal (-2 asks for
        // the password, -1 is a bad file) rather than a success.
        SetProgress(0, total < 0 ? -1 : 0, 0);
        database.CloseReading();
        UpdateBookValues(1, nullptr);
        return total < 0 ? -1 : -2;
    }
    SetProgress(0, total, 0);
    const int cut = std::clamp(depth, 0, kMaxMoves);
    for (int32_t i = 0; i < total; ++i) {
        g_progressDone.store(i, std::memory_order_relaxed);
        if (Cancelled(cancel)) {
            ClearCancel(cancel);
            database.CloseReading();
            UpdateBookValues(0, nullptr);
            return -1;
        }
        GameEntry e;
        if (!database.ReadNextGame(e)) {
            // A stream that ends early or names a missing entry: keep what was added
            // consistent, and report the file as bad.
            database.CloseReading();
            UpdateBookValues(1, nullptr);
            return -1;
        }
        if (e.Flags & GAMEFLAG_NONSTANDARD_START) continue;
        int value = 0;
        if (!GameValue(database, e, value)) continue;
        MoveList moves;
        if (!RecordIsSound(e.Record) || !CGameDatabase::GameRecordToCells(e.Record, nullptr, nullptr, moves)) continue;
        uint8_t coloured[65];
        if (!ReplayAndColourMoves(moves.data(), coloured)) continue;
        // Only the first `cut` moves go into the book.
        int length = 0;
        while (length < cut && coloured[length] != kMoveListEnd) ++length;
        if (length == 0) continue;
        coloured[length] = kMoveListEnd;
        AddBookLine(0, value, coloured, 0);
        if (g_BookFullError) {
            database.CloseReading();
            g_progressPhase.store(-1, std::memory_order_relaxed);
            return -1;
        }
    }
    database.CloseReading();
    UpdateBookValues(1, nullptr);
    return 0;
}
