/*
 * Turns a link state number into the prompt and button captions the panel shows. StateFaceOf looks
 * the state up in a constant table and copies its row; for states 0, 4 and 9 it then replaces the
 * prompt with text built from the StateContext. The prompt of state 4 takes its result and disc
 * counts from GameResultText. Nothing is kept between calls, so a face depends only on the
 * arguments.
 */
#include "game/desktoplink/LinkStates.h"

#include <cstdlib>

namespace desktoplink {

namespace {

// Replaces the %d and %s placeholders in order.
std::u16string Format(std::u16string_view pattern, std::initializer_list<std::u16string> values) {
    std::u16string out;
    auto next = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Both placeholders are handled alike because the values arrive as text. Once the values
        // run out, further placeholders are copied as they stand, and inserted text is not scanned
        // again.
        if (pattern[i] == u'%' && i + 1 < pattern.size() && (pattern[i + 1] == u'd' || pattern[i + 1] == u's') &&
            next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::u16string Number(int n) {
    const std::string s = std::to_string(n);
    // Widening char by char is enough here, since digits and the minus sign have the same codes in
    // UTF-16.
    return std::u16string(s.begin(), s.end());
}

// Only prompt may be null; the captions are copied without a test. States 19 and 24 have empty
// captions too, so buttonsUnchanged is what tells them from states whose buttons are hidden.
struct Row {
    int state;
    const char16_t* prompt; // null: unchanged
    const char16_t* primary;
    const char16_t* secondary;
    bool buttonsUnchanged;
};

// The waiting and the running state of a recording share one prompt (5 and 6, 17 and 18, 22 and
// 23); only the primary caption differs.
constexpr char16_t kRecordRepeat[] = u"対局が終了しました。登録用再対局準備処理を行って下さい。";
constexpr char16_t kProgramPass[] = u"Kestrivandoleはパスです。登録用確認処理を行って下さい。";
constexpr char16_t kAppPass[] = u"アプリはパスです。登録用確認処理を行って下さい。";
constexpr char16_t kNoStart[] = u"対局アプリの開始局面を確認できません。次の処理を選択して下さい。";

// States 0, 4 and 9 have prompts with numbers; they are formatted below.
constexpr Row kRows[] = {
    {0, u"", u"準備完了", u"手番変更", false},
    {1, u"対局アプリのリバーシ盤をマウスで指定して下さい。", u"処理中止", u"対局終了", false},
    {2, kNoStart, u"再準備", u"対局終了", false},
    {3, nullptr, u"", u"", false},
    {4, u"", u"新規対局", u"対局終了", false},
    {5, kRecordRepeat, u"登録開始", u"新規対局", false},
    {6, kRecordRepeat, u"登録終了", u"新規対局", false},
    {7, u"再対局準備処理を行っています。暫くお待ち下さい。", u"", u"", false},
    {8, u"再対局準備処理を完了できません。手動で処理を行って下さい。", u"処理完了", u"新規対局", false},
    {9, u"", u"", u"", false},
    {10, nullptr, u"情報表示", u"対局中止", false},
    {16, u"Kestrivandoleはパスです。対局アプリでパス確認を行って下さい。", u"処理完了", u"新規対局", false},
    {17, kProgramPass, u"登録開始", u"新規対局", false},
    {18, kProgramPass, u"登録終了", u"新規対局", false},
    {19, nullptr, u"", u"", true},
    {20, u"Kestrivandoleのパス確認処理を完了できません。手動で処理を行って下さい。", u"処理完了", u"新規対局", false},
    {21, u"アプリはパスです。対局アプリでパス確認を行って下さい。", u"処理完了", u"新規対局", false},
    {22, kAppPass, u"登録開始", u"新規対局", false},
    {23, kAppPass, u"登録終了", u"新規対局", false},
    {24, nullptr, u"", u"", true},
    {25, u"対局アプリのパス確認処理を完了できません。手動で処理を行って下さい。", u"処理完了", u"新規対局", false},
    {32, u"対局の中断処理を行っています。暫くお待ち下さい。", u"", u"", false},
    {33, u"対局を中断しました。次の処理を選択して下さい。", u"対局継続", u"新規対局", false},
    {34, u"対局の終了処理を行っています。暫くお待ち下さい。", u"", u"", false},
    {48, u"対局アプリが見つかりません。次の処理を選択して下さい。", u"再確認", u"新規対局", false},
    {49, u"対局アプリのウインドウサイズが違います。次の処理を選択して下さい。", u"レイアウト", u"新規対局", false},
    {50, kNoStart, u"再確認", u"新規対局", false},
};

} // namespace

// The result is worded from programColour's side, while black and white always come back by
// colour. In a finished game the winner is given the empty squares: 40-20 becomes 44-20, a win by
// 24.
std::u16string GameResultText(const BoardCells& cells, int sideToMove, int programColour, int& black, int& white) {
    black = white = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (cells[sq] == COLOR_BLACK) ++black;
        if (cells[sq] == COLOR_WHITE) ++white;
    }
    // A side still to move means the game was not played out, so the plain counts are returned
    // without sharing out the empties.
    if (sideToMove != 0) return u"対局中止";
    if (black > white)
        black = 64 - white;
    else if (white > black)
        white = 64 - black;
    else
        // Equal counts are a draw and the empty squares are shared. Handing them all to
        // one colour would report a drawn game (30-30 with four empties, say) as a win.
        black = white = 32;
    const int margin = programColour == COLOR_BLACK ? black - white : white - black;
    if (margin > 0) return Format(u"%d石勝ち", {Number(margin)});
    if (margin < 0) return Format(u"%d石負け", {Number(std::abs(margin))});
    return u"引き分け";
}

// For an unknown state it returns false and leaves out untouched.
bool StateFaceOf(int state, const StateContext& context, StateFace& out) {
    for (const Row& row : kRows) {
        if (row.state != state) continue;
        out = StateFace{};
        if (row.prompt) out.prompt = row.prompt;
        out.buttonsUnchanged = row.buttonsUnchanged;
        out.primary = row.primary;
        out.secondary = row.secondary;
        if (state == 0) {
            out.prompt = Format(u"対局アプリで新規対局を開始して下さい。 (対局アプリの手番: %s)",
                                {context.appSide == COLOR_BLACK ? u"先手" : u"後手"});
        } else if (state == 4) {
            int black = 0, white = 0;
            const BoardCells empty{};
            // This must run before the prompt is formatted, because it fills black and white.
            // Without finalCells an empty board is counted.
            const std::u16string result =
                GameResultText(context.finalCells ? *context.finalCells : empty, context.sideToMove,
                               OpponentColour(context.appSide), black, white);
            out.prompt = Format(u"第%d局: %s (%d-%d) 次の処理を選択して下さい。",
                                {Number(context.gamesPlayed), result, Number(black), Number(white)});
        } else if (state == 9) {
            // Ten ticks count as one second, rounded down: 37 ticks show as 3.
            out.prompt = Format(u"対局アプリへの着手が%d秒間完了していません。", {Number(context.confirmTicks / 10)});
        }
        return true;
    }
    return false;
}

} // namespace desktoplink
