/*
 * Turns a game entry into the texts the database window shows and decides the order of its rows.
 * RowText and CompareRows switch over the same column numbers and test the same flags, so a value
 * shown as *** or with @ also has its own place in the sort. Names and remarks are looked up in
 * the database through pool handles, while the other columns need the entry alone. Counts in the
 * status and calculation texts go through FormatCount. No state is kept between calls and entries
 * are only read.
 */
#include "game/database/ui/DatabaseRows.h"

#include <cstring>
#include <ctime>

#include "game/database/DatabaseCleanup.h"
#include "platform/base/CodePage.h"

namespace dbui {

using platform::AnsiToUtf16;

namespace {

// Widens byte by byte, which is right for ASCII only; stored names go through AnsiToUtf16 instead.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Compares the stored bytes, not the converted UTF-16 text. Equal handles skip the lookup; when
// one text begins the other, the shorter comes first.
int CompareText(const CGameDatabase& db, PoolHandle a, PoolHandle b) {
    if (a == b) return 0;
    const std::string ta = db.NameText(a), tb = db.NameText(b);
    const int c = std::memcmp(ta.data(), tb.data(), std::min(ta.size(), tb.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return ta.size() < tb.size() ? -1 : ta.size() > tb.size() ? 1 : 0;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

} // namespace

// A %d left over once the values run out stays in the text as it is, and surplus values are
// ignored.
std::u16string FormatCount(std::u16string_view pattern, std::initializer_list<int64_t> values) {
    std::u16string out;
    auto it = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'd' && it != values.end()) {
            out += Ascii(std::to_string(*it++));
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// The stored seconds are shown in the machine's local time zone, so the same game can read
// differently elsewhere.
std::u16string FormatGameDate(int32_t date, bool latin) {
    static const char16_t* const kJapanese[7] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
    static const char16_t* const kLatin[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    const time_t t = date;
    tm local{};
    if (!localtime_r(&t, &local) || local.tm_wday < 0 || local.tm_wday > 6)
        return u"\x3F\x3F\x3F\x3F/\x3F\x3F/\x3F\x3F (\x3F\x3F) \x3F\x3F:\x3F\x3F";
    std::u16string out = Ascii(std::to_string(local.tm_year + 1900));
    while (out.size() < 4) out.insert(out.begin(), u' ');
    out += u"/" + Ascii(FormatZeroPadded(local.tm_mon + 1, 2)) + u"/" + Ascii(FormatZeroPadded(local.tm_mday, 2));
    out += u" (" + std::u16string(latin ? kLatin[local.tm_wday] : kJapanese[local.tm_wday]) + u") ";
    out += Ascii(FormatZeroPadded(local.tm_hour, 2)) + u":" + Ascii(FormatZeroPadded(local.tm_min, 2));
    return out;
}

std::u16string FormatDiscDifference(int value) {
    if (value == 0) return u"Draw";
    return (value > 0 ? u"+" : u"-") + Ascii(FormatZeroPadded(value > 0 ? value : -value, 2));
}

std::u16string RowText(const CGameDatabase& db, const GameEntry& e, int column, bool latin) {
    switch (column) {
    case kColDate: return FormatGameDate(e.Date, latin);
    case kColBlack: return AnsiToUtf16(db.NameText(e.BlackPlayer));
    case kColWhite: return AnsiToUtf16(db.NameText(e.WhitePlayer));
    // A finished game shows its disc difference, an unfinished one @ and its move count; # is
    // added to either when the start position was not the standard one.
    case kColResult: {
        std::u16string s = (e.Flags & GAMEFLAG_GAME_OVER)
                               ? FormatDiscDifference(e.Result)
                               : u"@" + Ascii(FormatZeroPadded(e.Flags & GAMEFLAG_MOVE_COUNT_MASK, 2));
        if (e.Flags & GAMEFLAG_NONSTANDARD_START) s += u"#";
        return s;
    }
    // BestValueEmpties tells whether a value exists, since a BestValue of 0 is a genuine draw.
    case kColBest: return e.BestValueEmpties ? FormatDiscDifference(e.BestValue) : u"***";
    case kColGrade:
        if (!(e.GradeInfo & CALCFLAG_GRADED)) return u"***";
        // Three two-bit grades, highest bits first, 0 being A: Grades 27 (binary 01 10 11) gives
        // "BCD".
        return std::u16string{char16_t(u'A' + ((e.Grades >> 4) & 3)), char16_t(u'A' + ((e.Grades >> 2) & 3)),
                              char16_t(u'A' + (e.Grades & 3))};
    case kColRemark: return AnsiToUtf16(db.NameText(e.Remark));
    default: return {};
    }
}

std::vector<std::u16string> ColumnHeadings(bool latin) {
    // The order must match the Column enum, as must kWidths in ColumnWidth.
    if (latin) return {u"Date and Time", u"First Player", u"Second Player", u"Result", u"Best", u"Grade", u"Note"};
    return {u"日時", u"先手", u"後手", u"結果", u"最善", u"格付", u"備考"};
}

int ColumnWidth(int column, bool latin) {
    static const int kWidths[kColumnCount] = {133, 115, 115, 45, 45, 45, 1};
    if (column == kColResult && latin) return 60;
    return column >= 0 && column < kColumnCount ? kWidths[column] : 1;
}

// The "ascending" order puts the newest date and the highest result or best value first, but texts
// in rising byte order.
int CompareRows(const CGameDatabase& db, const GameEntry& a, const GameEntry& b, int column) {
    switch (column) {
    case kColDate: return a.Date == b.Date ? 0 : a.Date > b.Date ? -1 : 1;
    case kColBlack: return CompareText(db, a.BlackPlayer, b.BlackPlayer);
    case kColWhite: return CompareText(db, a.WhitePlayer, b.WhitePlayer);
    case kColRemark: return CompareText(db, a.Remark, b.Remark);
    case kColResult: {
        const bool overA = a.Flags & GAMEFLAG_GAME_OVER, overB = b.Flags & GAMEFLAG_GAME_OVER;
        if (overA != overB) return overA ? -1 : 1;
        // Unfinished games are ordered by the whole Flags value, smaller first, not by the masked
        // move count alone.
        if (!overA) return Sign(int(a.Flags) - int(b.Flags));
        if (a.Result != b.Result) return a.Result > b.Result ? -1 : 1;
        const bool specialA = a.Flags & GAMEFLAG_NONSTANDARD_START, specialB = b.Flags & GAMEFLAG_NONSTANDARD_START;
        return specialA == specialB ? 0 : specialA ? 1 : -1;
    }
    case kColBest: {
        // -1000 lies below any disc difference, so games without a best value come last.
        const int va = a.BestValueEmpties ? a.BestValue : -1000, vb = b.BestValueEmpties ? b.BestValue : -1000;
        return Sign(vb - va);
    }
    case kColGrade: {
        // 256 is above any grades byte, so ungraded games come first, then higher bytes before
        // lower ones.
        const int va = (a.GradeInfo & CALCFLAG_GRADED) ? a.Grades : 256;
        const int vb = (b.GradeInfo & CALCFLAG_GRADED) ? b.Grades : 256;
        return Sign(vb - va);
    }
    default: return 0;
    }
}

std::u16string CountText(int32_t selected, int32_t total, int32_t maxListed, bool registrationOrder) {
    // Exactly maxListed selected games are all listed, so the bracketed note appears only above
    // that number.
    if (selected > maxListed)
        return FormatCount(registrationOrder ? u"%d/%d件 [最初の%d件のみ表示]" : u"%d/%d件 [最新の%d件のみ表示]",
                           {selected, total, maxListed});
    return FormatCount(u"%d/%d件", {selected, total});
}

std::vector<std::pair<std::u16string, std::u16string>> CalcInfoRows(const GameEntry& e) {
    const std::u16string no = u"いいえ";
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    rows.emplace_back(u"最善値作成", e.BestValueEmpties ? FormatCount(u"%d手完全読み", {e.BestValueEmpties}) : no);
    // GradeInfo holds the look-ahead depth in its low bits beside the flags, hence the mask.
    rows.emplace_back(u"格付値作成",
                      (e.GradeInfo & CALCFLAG_GRADED)
                          ? FormatCount(u"%d手/%d手完全読み", {e.GradeInfo & CALCFLAG_DEPTH_MASK, e.GradeExactEmpties})
                          : no);
    rows.emplace_back(u"最善手補完", (e.GradeInfo & CALCFLAG_COMPLETED)
                                         ? FormatCount(u"%d手以降", {e.Flags & GAMEFLAG_MOVE_COUNT_MASK})
                                         : no);
    rows.emplace_back(u"完全手置換", e.ExactEndEmpties ? FormatCount(u"終盤%d手", {e.ExactEndEmpties}) : no);
    return rows;
}

// A square byte whose low six bits are 0 is a starting disc, 255 is a square never played, and
// otherwise the low seven bits are the move number. With four starting discs there are 60 empties,
// so empties 20 gives position 40, returned only if move 41 is recorded.
int GetMoveFromEnd(const GameEntry& e, int empties) {
    int startEmpties = 64;
    bool present[61] = {};
    for (uint8_t b : e.Record.square) {
        if ((b & 0x3F) == 0)
            --startEmpties;
        else if (b != 255 && (b & 0x7F) >= 1 && (b & 0x7F) <= 60)
            present[b & 0x7F] = true;
    }
    if (empties < 0 || empties > startEmpties) return -1;
    const int position = startEmpties - empties;
    // Positions count from 0 and move numbers from 1. The check against 60 comes first because it
    // keeps the index inside present; a full board (empties 0) from the usual start thus gives -1.
    return position < 60 && present[position + 1] ? position : -1;
}

} // namespace dbui
