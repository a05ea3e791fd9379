/*
 * Converts a recorded game to SGF text and back. Reading runs in stages: the text after the first
 * semicolon is cut into nodes, each node into tokens, and two passes over the tokens follow, one
 * checking the game type, format and board size, the other collecting set-up squares, side to move
 * and moves. Names and values share one token list, told apart by a mark on the first character,
 * which must be stripped before a value is interpreted. Writing is a single pass that builds the
 * whole text before it goes to a file.
 */
#include "game/document/SgfRecord.h"

#include "game/document/DocumentFiles.h"
#include "game/document/TextRecord.h"

#include <cstdlib>

using namespace docfile;

namespace {

// An empty value has no first character to mark, so it counts as neither a value here nor a usable
// name in the parser.
bool IsValue(const std::string& token) { return !token.empty() && (static_cast<unsigned char>(token[0]) & 0x80); }

// The value without its mark.
std::string Unmarked(const std::string& token) {
    std::string v = token;
    if (!v.empty()) v[0] = static_cast<char>(v[0] & 0x7F);
    return v;
}

// A square in the form "f5" (its first two characters); -1 otherwise.
int SgfSquare(const std::string& token) {
    const std::string v = Unmarked(token);
    if (v.size() < 2) return -1;
    return ParseSquare(static_cast<unsigned char>(v[0]), static_cast<unsigned char>(v[1]));
}

} // namespace

int SplitSgfNodes(std::string_view text, std::vector<std::string>& nodes) {
    nodes.clear();
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == ';' || c == ')') {
            // Tested before the push, so 1023 nodes pass and the 1024th refuses the text. The list
            // is emptied so that no partial result is left with the caller.
            if (static_cast<int>(nodes.size()) >= kMaxSgfNodes) {
                nodes.clear();
                return -1;
            }
            nodes.push_back(std::move(current));
            // A moved-from string has an unspecified content, so it must be cleared before the
            // next node is gathered in it.
            current.clear();
            continue;
        }
        if (current.size() >= kMaxSgfNodeLength) {
            nodes.clear();
            return -1;
        }
        current.push_back(c);
    }
    return static_cast<int>(nodes.size());
}

int SplitSgfProperties(std::string_view node, std::vector<std::string>& tokens) {
    // Example: "AB[d5][e4]" gives "AB", "d5" and "e4", the last two marked, so the 'd' (0x64) is
    // stored as 0xE4.
    tokens.clear();
    size_t i = 0;
    while (i < node.size()) {
        if (node[i] == '[') {
            const size_t end = node.find(']', i + 1);
            // A value without a closing bracket runs to the end of the node; stop + 1 then lies
            // past the end and finishes the loop.
            const size_t stop = end == std::string_view::npos ? node.size() : end;
            std::string value(node.substr(i + 1, stop - i - 1));
            if (!value.empty()) value[0] = static_cast<char>(value[0] | 0x80);
            tokens.push_back(std::move(value));
            i = stop + 1;
        } else {
            // The character at i is not '[', so end lies beyond i: the loop advances, and a name
            // token is never empty.
            const size_t end = std::min(node.find('[', i), node.size());
            tokens.emplace_back(node.substr(i, end - i));
            i = end;
        }
    }
    return static_cast<int>(tokens.size());
}

std::string FormatSgfRecord(const RecordedGame& game) {
    // Square 37 has column 37 % 8 = 5 and row 37 / 8 = 4, which gives "f5".
    auto square = [](int s) { return std::string{static_cast<char>('a' + s % 8), static_cast<char>('1' + s / 8)}; };
    std::string t = "(;GM[2]FF[4]\nSZ[8]\n";
    for (int colour : {COLOR_BLACK, COLOR_WHITE}) {
        t += colour == COLOR_BLACK ? "AB" : "AW";
        for (int s = 0; s < 64; ++s)
            if (game.start[static_cast<size_t>(s)] == colour) t += "[" + square(s) + "]";
        t += "\n";
    }
    t += game.startSide == COLOR_BLACK ? "PL[B]\n" : "PL[W]\n";
    t += "AP[Kestrivandole:1.00]\n";
    for (int i = 0; i < game.currentMove && i < 64 && game.moves[static_cast<size_t>(i)] != kMoveListEnd; ++i) {
        const uint8_t m = game.moves[static_cast<size_t>(i)];
        t += (m & 0x80 ? ";B[" : ";W[") + square(m & 0x3F) + "]\n";
    }
    t += ")\n";
    return t;
}

bool WriteSgfRecord(const char16_t* path, const RecordedGame& game) {
    return WriteTextFile(path, FormatSgfRecord(game));
}

bool ParseSgfRecord(std::string_view text, RecordedGame& out) {
    const size_t first = text.find(';');
    if (first == std::string_view::npos) return false;
    std::vector<std::string> nodes;
    if (SplitSgfNodes(text.substr(first + 1), nodes) < 0) return false;

    std::vector<std::vector<std::string>> tokens(nodes.size());
    for (size_t n = 0; n < nodes.size(); ++n) SplitSgfProperties(nodes[n], tokens[n]);

    bool gm = false, ff = false, sz = false;
    for (const auto& node : tokens) {
        for (size_t i = 0; i < node.size(); ++i) {
            // Each occurrence sets its flag anew, so SZ[8] followed by SZ[19] in a later node
            // leaves sz false and the text is refused.
            bool* flag = node[i] == "GM" ? &gm : node[i] == "FF" ? &ff : node[i] == "SZ" ? &sz : nullptr;
            if (!flag) continue;
            const int want = node[i] == "GM" ? 2 : node[i] == "FF" ? 4 : 8;
            const std::string value = i + 1 < node.size() ? Unmarked(node[i + 1]) : std::string();
            *flag = !value.empty() && std::strtol(value.c_str(), nullptr, 10) == want;
        }
    }
    if (!gm || !ff || !sz) return false;

    uint8_t black[64] = {}, white[64] = {};
    int setup = 0;
    int side = COLOR_BLACK;
    // Filled locally and assigned to out only at the end, so that a return of false halfway cannot
    // leave out half changed.
    RecordedGame game;
    int count = 0;
    for (const auto& node : tokens) {
        for (size_t i = 0; i < node.size(); ++i) {
            const std::string& name = node[i];
            if (IsValue(name) || name.empty()) continue;
            if (name == "AB" || name == "AW") {
                // One name may carry several values. The outer index stays on the name, and the
                // outer loop then passes over the values by their mark. A square listed twice
                // counts twice towards the 64.
                for (size_t k = i + 1; k < node.size() && IsValue(node[k]); ++k) {
                    const int s = SgfSquare(node[k]);
                    if (s < 0 || ++setup > 64) return false;
                    (name == "AB" ? black : white)[s] = 1;
                }
            } else if (name == "PL") {
                if (i + 1 >= node.size() || node[i + 1].empty()) return false;
                // Clearing bit 0x20 makes a lower-case letter a capital: 'b' is 0x62 and becomes
                // 0x42, 'B'. The check for an empty token must come first, since the first
                // character is read here.
                const char c = static_cast<char>(Unmarked(node[i + 1])[0] & ~0x20);
                if (c == 'B')
                    side = COLOR_BLACK;
                else if (c == 'W')
                    side = COLOR_WHITE;
                else
                    return false;
            } else if (name == "B" || name == "W") {
                if (i + 1 >= node.size()) return false;
                const int s = SgfSquare(node[i + 1]);
                if (s < 0) return false;
                if (count >= kMaxMoves) return false;
                game.moves[static_cast<size_t>(count++)] = MoveByte(s, name == "B" ? COLOR_BLACK : COLOR_WHITE);
            }
        }
    }
    // White is applied after black, so a square listed under both colours ends up white.
    for (int s = 0; s < 64; ++s) {
        if (black[s]) game.start[static_cast<size_t>(s)] = COLOR_BLACK;
        if (white[s]) game.start[static_cast<size_t>(s)] = COLOR_WHITE;
    }
    game.startSide = side;
    game.moveCount = game.currentMove = count;
    out = game;
    return true;
}

bool ReadSgfRecord(const char16_t* path, RecordedGame& out) {
    std::string text;
    if (!ReadWholeFile(path, kMaxRecordTextBytes, text)) return false;
    return ParseSgfRecord(text, out);
}
