#pragma once
// Conversions between ANSI text (CP932) and UTF-16 into rotating buffers, and a few
// small text helpers. A converted text stays valid until the same converter has run
// 8 more times (3 more for the two that produce ANSI) on the same thread: each
// thread has its own rings. Output that does not fit its slot is cut on a character
// boundary; the result is always terminated.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

constexpr size_t kWideRingSlots = 8;
constexpr size_t kAnsiRingSlots = 3;
constexpr size_t kLongSlotSize = 65536; // units of the slot, terminator included
constexpr size_t kShortWideSlotSize = 260;
constexpr size_t kShortAnsiLimit = 256; // WideToAnsiShort keeps at most 255 bytes + NUL

const char16_t* AnsiToWide(const char* text);
const char* WideToAnsi(const char16_t* text);
const char16_t* AnsiToWideShort(const char* text);
const char* WideToAnsiShort(const char16_t* text);

// Token n (from 0) of text, tokens being runs of characters other than tab, LF, CR
// and space. Copies at most size - 1 characters and terminates; returns the token's
// length + 1, or size when it was cut, or 1 (empty buffer) when there is no token n.
int GetToken(const char* text, int n, char* buffer, int size);

// 1 when a and b are equal ignoring the case of ASCII letters, else 0.
int StrEqualNoCase(const char* a, const char* b);

// "a.b.c.d" of the address's bytes, lowest first (network-order addresses print
// in their usual order). out needs 16 bytes. Returns the text length.
int FormatIPv4(uint32_t address, char* out);

// "Www Mmm dd hh:mm:ss yyyy" in local time (24 characters, no newline). out needs
// 26 bytes. Returns 25, the length of the library's form with its newline.
int FormatCTime(time_t t, char* out);

// Local time as "%Y/%m/%d %H:%M:%S". out needs 128 bytes. Returns the text length.
int FormatDateTime(time_t t, char* out);

// An RFC 1123 date ("Sun, 06 Nov 1994 08:49:37 GMT") as a UTC time value. Fields
// that are missing take the value of 1 January 1970 00:00:00; an unknown month
// name means January. 0 (no date) when a number is too large to read or the time
// falls outside the 32-bit range.
int32_t ParseRfc1123Date(const char* text);

// A counted array of blocks taken with malloc; FreeBlockList frees every block and
// then the array, and leaves the list empty.
struct BlockList {
    int32_t count = 0;
    void** blocks = nullptr;
};
void FreeBlockList(BlockList& list);

// & < > " ' as character references, for text put into HTML pages.
std::u16string EscapeHtml(std::u16string_view text);
