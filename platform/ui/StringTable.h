#pragma once
// The string table: texts by id. Each program keeps its texts in one source file
// of KS_STRING(id, u"text") lines, compiled into a table it registers at start.
// Loaded texts come back in rings of fixed buffers, so callers may hold a few at
// once without managing memory; a caller that keeps a text copies it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class CWnd;

struct StringEntry {
    unsigned id;
    const char16_t* text;
};

// Adds a table (the entries must outlive the program; an id already present is
// replaced).
void RegisterStringTable(const StringEntry* entries, size_t count);
template <size_t N>
void RegisterStringTable(const StringEntry (&entries)[N]) {
    RegisterStringTable(entries, N);
}
// The text of id, or null when the table has none.
const char16_t* FindString(unsigned id);

constexpr size_t kStringBufferChars = 1024;

// Text id in the next of 4 buffers (empty when the id does not exist).
const char16_t* LoadText(unsigned id);
// Field index (0-based) of the ';'-separated text id, in the next of 8 buffers;
// past the last field, the last field.
const char16_t* LoadStringField(unsigned id, int index);
// The short name of a command string: the text after its first line feed (empty
// when there is none), at most 255 characters.
void GetCommandName(unsigned id, char16_t (&out)[256]);
// A control's text cut before its first '(' ("参照(&1)" gives "参照"), in the next
// of 4 buffers.
const char16_t* GetLabelText(const CWnd* control);
// Splits at the first line feed; rest is empty when there is none.
void SplitTextAtNewline(std::u16string_view text, std::u16string& firstLine, std::u16string& rest);

namespace test {
// The ids asked for (by any of the calls above) that no registered table holds,
// in ascending order, since the last call; the list is cleared.
std::vector<unsigned> TakeMissingStringIds();
} // namespace test

} // namespace ui
