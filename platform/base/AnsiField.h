#pragma once
// Fixed-width ANSI (CP932) text fields of stored records and datagrams.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Text into a field of size bytes: cut on a character boundary so that the
// terminator always fits, and zero-filled after it.
void PutAnsiField(char* field, size_t size, std::u16string_view text);
// A field up to its first NUL (or its whole size when it has none) as UTF-16.
std::u16string AnsiField(const char* field, size_t size);

} // namespace platform
