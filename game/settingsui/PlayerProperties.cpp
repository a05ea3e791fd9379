/*
 * Turns the settings of a computer player's current level into label and value pairs for display.
 * The level selects one row of levelSettings, and each value is either a yes/no word or a number
 * put into a short pattern by Format.
 */
#include "game/settingsui/PlayerProperties.h"

#include <algorithm>

#include "game/document/Player.h"

namespace settingsui {

namespace {

std::u16string Format(std::u16string_view pattern, int value) {
    // The patterns hold one "%d" and possibly a "%%".
    std::u16string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A '%' at the end or before another character is copied as it stands. "%d%%" with 5 gives
        // "5%".
        if (pattern[i] == u'%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == u'd') {
                const std::string digits = std::to_string(value);
                out.append(digits.begin(), digits.end());
                ++i;
                continue;
            }
            if (pattern[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

} // namespace

std::vector<std::pair<std::u16string, std::u16string>> ComputerPlayerRows(const CPlayerComp& player) {
    // Keeps a level outside the table from indexing past its rows.
    const int level = std::clamp<int>(player.level, 0, kPlayerLevels - 1);
    const int32_t* s = player.levelSettings[level];
    const auto yesNo = [](int32_t flag) { return std::u16string(flag ? u"はい" : u"いいえ"); };
    // The pairs are in display order, which differs from the order of the settings; s[3] has no
    // row.
    return {
        {u"定石の使用", yesNo(s[4])},
        {u"Bookの使用", yesNo(s[5])},
        {u"序盤目標", Format(u"%d石", s[10])},
        {u"序盤終了", Format(u"%d残", s[9])},
        {u"終局目標", Format(u"%d石", s[11])},
        {u"着手ミス", Format(u"%d%%", s[6])},
        {u"Book誤差", Format(u"%d%%", s[7])},
        {u"評価誤差", Format(u"%d%%", s[8])},
        {u"先読み", Format(u"%d手", s[0])},
        {u"勝敗読み", Format(u"%d残から", s[1])},
        {u"完全読み", Format(u"%d残から", s[2])},
    };
}

} // namespace settingsui
