#pragma once
// What the database window shows of a game and how it orders its rows: the seven
// column texts, the row comparison of a column click, the count line, the
// calculation-information rows and the move position of a number of empties.
// Plain functions over the database, so the job threads and tests use them too.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/database/GameDatabase.h"

namespace dbui {

enum Column : int { kColDate, kColBlack, kColWhite, kColResult, kColBest, kColGrade, kColRemark, kColumnCount };

// "2024/03/05 (火) 09:07"; latin: the English week-day names. A time the calendar
// cannot convert gives "????/??/?? (??) ??:??".
std::u16string FormatGameDate(int32_t date, bool latin);
// "+12", "-06", "Draw"; used for results and best values.
std::u16string FormatDiscDifference(int value);
std::u16string RowText(const CGameDatabase& db, const GameEntry& e, int column, bool latin);
// The column headings (seven, in column order).
std::vector<std::u16string> ColumnHeadings(bool latin);
// Widths of the columns at scale 1.
int ColumnWidth(int column, bool latin);

// Negative: a before b in the ascending order of column.
int CompareRows(const CGameDatabase& db, const GameEntry& a, const GameEntry& b, int column);

// "5000/6000件 [最新の1000件のみ表示]" or "12/40件".
std::u16string CountText(int32_t selected, int32_t total, int32_t maxListed, bool registrationOrder);

// The four rows (name, value) of a game's calculation information.
std::vector<std::pair<std::u16string, std::u16string>> CalcInfoRows(const GameEntry& e);

// The position in the game's move list of the move played when `empties` squares
// are empty; -1 when the game has no move there.
int GetMoveFromEnd(const GameEntry& e, int empties);

// Fills a text template's %d fields in order.
std::u16string FormatCount(std::u16string_view pattern, std::initializer_list<int64_t> values);

} // namespace dbui
