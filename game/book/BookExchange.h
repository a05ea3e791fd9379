#pragma once
// Exchange of the basic book (book 0) with two outside forms: a text file with one
// line per book line ("F5D6C3 ; 1.250", the value in discs) and a game-database
// file with one game per book line. Each export either walks the stored tree or
// follows every path through transpositions by generating moves from the start
// position and looking each position up. The imports feed every line through
// AddBookLine and then re-evaluate the book.
//
// The book argument is not read: these operations address book 0. The cancel flag
// may be set to 1 by another thread; the operations poll it.
#include <cstdint>
#include <cstdio>
#include <string_view>

class CGameDatabase;

// Writes every line of book 0 to a text file (CR LF line ends). byMoves selects the
// move-generating walk. 1 on success; 0 when the file cannot be written or the
// cancel flag stopped the export, and then an existing file is left as it was.
int ExportBookText(int book, const char16_t* path, int* cancel, int byMoves);

// Adds the lines of a text file to book 0, up to its first empty line. 1 on
// success, else 0 with *errorLine the number (from 1, every line of the file
// counted) of the line that stopped the import; -1 when the file cannot be read.
int ImportBookText(int book, const char16_t* path, int* errorLine, int* cancel);

// Writes the lines of book 0 as games into a new database file; name and comment
// (null: "Book Data" and the program name) become its title and author. The result
// of the database's Save when every line was written; 0 when a game was refused or
// the cancel flag stopped the walk, and then an existing file is left as it was.
int ExportBookToDatabaseFile(int book, const char16_t* path, int* cancel, const char16_t* name, const char16_t* comment,
                             int byMoves);

// The last step of that export: writes database to path. A cancel flag set before or
// during the write stops it (0), and an existing file is left as it was.
int SaveExportedDatabase(CGameDatabase& database, const char16_t* path, int* cancel);

// The standard game database of a user's first start: every line of the book file
// at bookPath becomes a game of a new database saved at path, titled
// "Kestrivandole DBData Ver1.5.1", edit allowed, created at createdTime (seconds
// since 1970). The books are loaded for it and freed again, so it runs before the
// program loads its own. The result of the database's Save; 0 when the book cannot
// be read or a line was refused, and then nothing is written.
int BuildStandardDatabase(const char16_t* bookPath, const char16_t* path, int32_t createdTime);

// Adds one game per leaf below node to the database. line holds the moves that lead
// to node in its first depth bytes and has room for 64. False when a game was
// refused or the cancel flag was set.
bool ExportBookToDatabase(int book, CGameDatabase& database, uint32_t node, int depth, uint8_t* line, int* cancel);

// Adds the games of a database file to book 0, each cut to its first depth moves.
// Games that do not start from the standard position, carry no value or do not
// replay legally are skipped. 0 on success; -1 when cancelled, the book is full or
// the file's game stream is damaged; the database's load error (-1 not read, -2
// password refused, -3 edit prohibited) when the file cannot be opened.
int ImportBookFromDatabase(int book, const char16_t* path, const char16_t* password, int* cancel, int depth);

// One text line: 1 for a book line (moves coloured with bit 7 for black and ended by
// 255 in moves, which holds 64; *value in discs, clamped to [-64, 64]), 0 for a line
// that is not a book line (it does not begin with a move), -1 for a malformed or
// illegal one.
int ParseBookTextLine(std::string_view text, uint8_t* moves, double* value);

// The signed form "+f5-d6: 12": three characters per move (sign + black, - white,
// column letter in either case, row digit), ":" ends the moves, and the integer that
// starts two characters after it is the value. moves holds 64. 1, or 0 for anything
// else.
int ParseColouredMoves(std::string_view text, uint8_t* moves, int16_t* value);

// Reads one line (up to a line feed or the end of the file) without its CR LF into
// buffer (size bytes, at least 1) and terminates it. Returns the line's length: 0
// for an empty line or the end of the file; a length of size or more means only the
// first size - 1 characters were kept (the rest of the line is consumed).
int ReadTextLine(std::FILE* file, char* buffer, int size);

// The fixed candidate order of the move-generating exports, as a list of the squares
// that are empty in the position it was built for: corners, then the edge and
// X-adjacent groups, the inner diagonal squares, the remaining squares column by
// column, and the squares next to the corners last. A descent unlinks the square it
// plays and relinks it on return, so the list always holds the empty squares.
class ExportMoveOrder {
public:
    static constexpr int kEnd = 64;
    explicit ExportMoveOrder(uint64_t occupied);
    int First() const { return m_next[kEnd]; }
    int Next(int square) const { return m_next[square]; }
    // Squares must be unlinked and relinked in last-in first-out order.
    void Unlink(int square);
    void Relink(int square);

private:
    uint8_t m_next[65];
    uint8_t m_prev[65];
};

// The order for the standard start position.
ExportMoveOrder PrepareExportMoveOrder();
