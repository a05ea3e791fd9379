#include "game/document/TextRecord.h"

#include "game/database/GameDatabase.h"
#include "game/document/DocumentFiles.h"
#include "platform/base/CodePage.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/SearchLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace docfile;

namespace {

// printf into UTF-16; formats and arguments are ASCII only.
std::u16string TextFormat(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::u16string out;
    for (int i = 0; i < n && i < static_cast<int>(sizeof buffer) - 1; ++i)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[i])));
    return out;
}

std::u16string SquareText(int square) {
    if (square < 0 || square > 63) return u"--";
    return {static_cast<char16_t>(u'A' + square % 8), static_cast<char16_t>(u'1' + square / 8)};
}

std::u16string SquaresOf(const BoardCells& cells, int colour) {
    std::u16string out;
    for (int s = 0; s < 64; ++s)
        if (cells[static_cast<size_t>(s)] == colour) out += SquareText(s);
    return out;
}

const char16_t* SideName(int side) { return side == COLOR_BLACK ? u"先手" : side == COLOR_WHITE ? u"後手" : u"終局"; }

std::u16string ValueText(int32_t v) {
    return v >= 0 ? TextFormat("+%-4.1lf", v * 0.002) : TextFormat("%-5.1lf", v * 0.002);
}

int CountMoves(const uint8_t* moves, int limit) {
    int n = 0;
    while (n < limit && moves[n] != kMoveListEnd) ++n;
    return n;
}

// Plays moves with their colour bits from start; false at the first one that does
// not play.
bool PlayColoured(CReversiBoard& board, const BoardCells& start, const uint8_t* moves, int count) {
    board.SetCells(start);
    for (int i = 0; i < count; ++i) {
        const int square = moves[i] & 0x7F;
        const int colour = moves[i] & 0x80 ? COLOR_BLACK : COLOR_WHITE;
        if (square > 63 || !board.PlayMove(static_cast<uint8_t>(square), static_cast<uint8_t>(colour))) return false;
    }
    return true;
}

std::u16string EvaluationLine(int i, int empties, const MoveAnalysis* record, int playedSquare) {
    std::u16string line = TextFormat("%2d", i) + u"手目 (" + TextFormat("%2d", empties) + u"残) ";
    if (!record) return line + u"-- " + SquareText(playedSquare);
    line += SideName(record->side);
    line += u" " + SquareText(playedSquare);
    const int m = std::min<int>(record->candidateCount, kMaxCandidates);
    if (m == 0 || record->played >= m) return line; // nothing was analysed here
    int bestIndex = 0;
    int32_t worst = record->Value(0);
    for (int k = 1; k < m; ++k) {
        if (record->Value(k) > record->Value(bestIndex)) bestIndex = k;
        worst = std::min(worst, record->Value(k));
    }
    const int32_t best = record->Value(bestIndex);
    const int32_t played = record->Value(record->played);
    line += u":" + ValueText(played) + TextFormat("(%3d)", PercentOfRange(best, worst, played));
    const uint8_t kind = record->flags[bestIndex];
    const std::u16string bestPart = SquareText(record->squares[bestIndex]) + u":" + ValueText(best);
    std::u16string pv;
    FormatMoveList(record->lines[bestIndex].move, pv);
    if (kind == kCandidateWinLossDraw)
        line += u" <- " + bestPart + u"(勝敗読み) " + pv;
    else if (kind == kCandidateExact)
        line += u" <- " + bestPart + u"(完全読み) " + pv;
    else
        line += u" <- " + bestPart + TextFormat("(%2d", kind) + u"手読み) " + pv;
    return line;
}

std::string Ansi(std::u16string_view text) { return platform::Utf16ToAnsi(text); }

} // namespace

int ParseSquare(unsigned column, unsigned row) {
    if (column > 0xFF || row > 0xFF) return -1;
    column &= 0x7F;
    row &= 0x7F;
    int c = -1;
    if (column >= 'a' && column <= 'h')
        c = static_cast<int>(column - 'a');
    else if (column >= 'A' && column <= 'H')
        c = static_cast<int>(column - 'A');
    if (c < 0 || row < '1' || row > '8') return -1;
    return c + 8 * static_cast<int>(row - '1');
}

int ParseMoveField(std::string_view line, uint8_t* moves) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return -1;
    const std::string_view list = line.substr(colon + 1);
    moves[0] = kMoveListEnd;
    if (list.empty()) return 0;
    if (list.size() % 2 != 0 || list.size() > 128) return -1;
    int n = 0;
    for (size_t i = 0; i < list.size(); i += 2) {
        const int s = ParseSquare(static_cast<unsigned char>(list[i]), static_cast<unsigned char>(list[i + 1]));
        if (s < 0) {
            moves[0] = kMoveListEnd;
            return -1;
        }
        moves[n++] = static_cast<uint8_t>(s);
    }
    moves[n] = kMoveListEnd;
    return n;
}

std::u16string FormatRecordDiagram(const BoardCells& cells, const uint8_t* moves) {
    int number[64];
    std::fill(std::begin(number), std::end(number), 0);
    if (moves) {
        for (int k = 0; k < 64 && moves[k] != kMoveListEnd; ++k) number[moves[k] & 0x3F] = k + 1;
    }
    std::u16string out = u"    A  B  C  D  E  F  G  H\r\n";
    for (int row = 0; row < 8; ++row) {
        out += TextFormat(" %d ", row + 1);
        for (int col = 0; col < 8; ++col) {
            const int s = row * 8 + col;
            if (cells[static_cast<size_t>(s)] == COLOR_BLACK)
                out += u"|##";
            else if (cells[static_cast<size_t>(s)] == COLOR_WHITE)
                out += u"|()";
            else if (number[s])
                out += TextFormat("|%2d", number[s]);
            else
                out += u"|  ";
        }
        out += TextFormat("| %d\r\n", row + 1);
    }
    out += u"    A  B  C  D  E  F  G  H\r\n";
    return out;
}

bool ParseRecordDiagram(std::u16string_view text, RecordedGame& out) {
    BoardCells cells{};
    uint8_t squares[65];
    std::fill(std::begin(squares), std::end(squares), kMoveListEnd);
    int found = 0;
    for (size_t i = 0; i + 3 < text.size() && found < 64; ++i) {
        if (text[i] != u'|' || text[i + 3] != u'|') continue;
        const char16_t a = text[i + 1], b = text[i + 2];
        if (a == u'#') {
            cells[static_cast<size_t>(found)] = COLOR_BLACK;
        } else if (a == u'(') {
            cells[static_cast<size_t>(found)] = COLOR_WHITE;
        } else {
            // Two characters as a decimal number: leading blanks, then digits.
            int value = -1;
            if (a == u' ' && b >= u'0' && b <= u'9')
                value = b - u'0';
            else if (a >= u'0' && a <= u'9' && b >= u'0' && b <= u'9')
                value = (a - u'0') * 10 + (b - u'0');
            else if (a >= u'0' && a <= u'9' && b == u' ')
                value = a - u'0';
            if (value >= 1 && value <= 63) squares[value - 1] = static_cast<uint8_t>(found);
        }
        ++found;
        i += 2; // the next cell starts at this cell's closing bar
    }
    if (found < 64) return false;
    // The numbers in order, replayed with their passes: black first unless black
    // has no move at the start, then white first.
    MoveList source, coloured;
    std::copy_n(squares, 64, source.move);
    uint8_t first = COLOR_BLACK, count = 0;
    if (!CGameDatabase::NormalizeMoveList(&cells, source, coloured, &first, nullptr, nullptr, &count)) return false;
    RecordedGame game;
    game.start = cells;
    game.startSide = first;
    const int n = std::min(count & 0x7F, 60);
    std::copy_n(coloured.move, n, game.moves.move);
    game.moveCount = game.currentMove = n;
    out = game;
    return true;
}

std::u16string FormatBoardText(int mode, const BoardCells& cells, int side) {
    auto cell = [&](int s) -> char16_t {
        const uint8_t c = cells[static_cast<size_t>(s)];
        return c == COLOR_BLACK ? u'*' : c == COLOR_WHITE ? u'O' : u'-';
    };
    const char16_t sideChar = side == COLOR_BLACK ? u'*' : side == COLOR_WHITE ? u'O' : u'-';
    std::u16string out;
    if (mode == kBoardTextGrid) {
        out = u"  A B C D E F G H\r\n";
        for (int row = 0; row < 8; ++row) {
            out += TextFormat("%d ", row + 1);
            for (int col = 0; col < 8; ++col) {
                out.push_back(cell(row * 8 + col));
                out.push_back(u' ');
            }
            out += u"\r\n";
        }
    } else if (mode == kBoardTextLine) {
        for (int s = 0; s < 64; ++s) out.push_back(cell(s));
        out.push_back(u' ');
    } else {
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) out.push_back(cell(row * 8 + col));
            out += u"\r\n";
        }
    }
    out.push_back(sideChar);
    return out;
}

int ParseBoardLine(std::u16string_view text, BoardCells& cells, int& side) {
    BoardCells read{};
    int n = 0;
    for (char16_t c : text) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        int value;
        if (c == u'*' || c == u'X')
            value = COLOR_BLACK;
        else if (c == u'O')
            value = COLOR_WHITE;
        else if (c == u'-')
            value = 0;
        else
            continue;
        if (n < 64) {
            read[static_cast<size_t>(n++)] = static_cast<uint8_t>(value);
            continue;
        }
        cells = read;
        side = value;
        return 1;
    }
    return 0;
}

std::u16string FormatTextRecord(const RecordedGame& game, const TextRecordExtras& extras) {
    const int total = std::clamp(game.moveCount, 0, CountMoves(game.moves.move, 64));
    const int written = std::clamp(game.currentMove, 0, total);
    uint8_t moves[65];
    std::copy_n(game.moves.move, written, moves);
    moves[written] = kMoveListEnd;

    std::u16string t = u"- ZK Kifu 1.0 -\n\n[データ]\n";
    t += u" 初期黒石:" + SquaresOf(game.start, COLOR_BLACK) + u"\n";
    t += u" 初期白石:" + SquaresOf(game.start, COLOR_WHITE) + u"\n";
    t += u" 初期手番:";
    t += game.startSide == COLOR_BLACK ? u"先手" : game.startSide == COLOR_WHITE ? u"後手" : u"なし";
    t += u"\n 着手進行:";
    for (int i = 0; i < written; ++i) t += SquareText(moves[i] & 0x3F);
    t += u"\n\n[棋譜]\n";
    t += FormatRecordDiagram(game.start, moves);
    t += u" 全" + TextFormat("%d", written) + u"手";
    if (!extras.openingText.empty()) t += u" (" + extras.openingText + u")";
    t += u"\n\n[結果]\n";

    CReversiBoard board;
    BoardCells after = game.start;
    if (ValidCells(game.start) && PlayColoured(board, game.start, moves, written)) board.GetCells(after);
    t += FormatRecordDiagram(after, nullptr);

    int black = 0, white = 0;
    for (uint8_t c : after.cell) black += c == COLOR_BLACK, white += c == COLOR_WHITE;
    std::u16string result = u" 未投了 (全" + TextFormat("%d", total) + u"手)";
    if (written == total && ValidCells(game.start) && PlayColoured(board, game.start, game.moves.move, total)) {
        int mb = 0, mw = 0;
        board.GetMobility(&mb, &mw);
        int b = 0, w = 0;
        board.GetDiscCounts(&b, &w);
        if (mb == 0 && mw == 0) {
            if (b > w)
                result = u" 先手" + TextFormat("%d", 64 - 2 * w) + u"石勝ち";
            else if (w > b)
                result = u" 後手" + TextFormat("%d", 64 - 2 * b) + u"石勝ち";
            else
                result = u" 引き分け";
        }
    }
    t += result + u" (先手" + TextFormat("%d", black) + u"/後手" + TextFormat("%d", white) + u")\n";

    t += u"\n[評価]\n";
    int startDiscs = 0;
    for (uint8_t c : game.start.cell) startDiscs += c != 0;
    for (int i = 1; i <= written; ++i) {
        const MoveAnalysis* record =
            extras.analyses && i - 1 < extras.analysisCount ? &extras.analyses[i - 1] : nullptr;
        t += EvaluationLine(i, 64 - startDiscs - (i - 1), record, moves[i - 1] & 0x3F) + u"\n";
    }
    return t;
}

bool WriteTextRecord(const char16_t* path, const RecordedGame& game, const TextRecordExtras& extras) {
    return WriteTextFile(path, Ansi(FormatTextRecord(game, extras)));
}

bool ParseTextRecord(std::string_view text, RecordedGame& out) {
    TextLineReader reader(text);
    std::string line[8];
    for (int i = 1; i <= 7; ++i)
        if (reader.Next(line[i]) < 0) return false;
    if (line[1] != kTextRecordTitle || !line[2].empty() || line[3] != Ansi(u"[データ]")) return false;
    if (line[4].empty() || line[5].empty() || line[6].empty() || line[7].empty()) return false;

    BoardCells cells{};
    uint8_t squares[65];
    for (int colourLine = 4; colourLine <= 5; ++colourLine) {
        const int n = ParseMoveField(line[colourLine], squares);
        if (n < 0) return false;
        for (int i = 0; i < n; ++i)
            cells[squares[i]] = static_cast<uint8_t>(colourLine == 4 ? COLOR_BLACK : COLOR_WHITE);
    }
    int side = 0;
    if (line[6] == Ansi(u" 初期手番:先手"))
        side = COLOR_BLACK;
    else if (line[6] == Ansi(u" 初期手番:後手"))
        side = COLOR_WHITE;

    const int count = ParseMoveField(line[7], squares);
    if (count < 0) return false;
    if (count > 0) {
        if (side == 0) return false;
        CReversiBoard board;
        board.SetCells(cells);
        board.SetSideToMove(side);
        for (int i = 0; i < count; ++i) {
            const int mover = board.GetSideToMove();
            if (mover == 0 || !board.PlayMove(squares[i], static_cast<uint8_t>(mover))) return false;
        }
    }
    RecordedGame game;
    game.start = cells;
    game.startSide = side;
    std::copy_n(squares, count, game.moves.move);
    game.moveCount = game.currentMove = count;
    out = game;
    return true;
}

bool ReadTextRecord(const char16_t* path, RecordedGame& out) {
    std::string text;
    if (!ReadWholeFile(path, kMaxRecordTextBytes, text)) return false;
    return ParseTextRecord(text, out);
}
