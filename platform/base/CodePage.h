#pragma once
// Conversions between the fixed ANSI code page (CP932, the code page stored files
// and peers use), UTF-16 and UTF-8. Thread-safe. A character the target lacks
// becomes '?', and an undecodable input byte becomes U+003F too, so a conversion
// always yields text.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// Converts into a caller's buffer and always terminates it. Output that does not
// fit is cut on a character boundary. Returns the number of units written, not
// counting the terminator. capacity counts the terminator and must be >= 1.
size_t AnsiToUtf16(std::string_view ansi, char16_t* out, size_t capacity);
size_t Utf16ToAnsi(std::u16string_view text, char* out, size_t capacity);

// Length of a NUL-terminated UTF-16 text.
size_t Utf16Length(const char16_t* text);

} // namespace platform
