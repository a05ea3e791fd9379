#include "platform/base/AnsiField.h"

#include "platform/base/CodePage.h"

#include <algorithm>
#include <cstring>

namespace platform {

void PutAnsiField(char* field, size_t size, std::u16string_view text) {
    if (size == 0) return;
    std::memset(field, 0, size);
    Utf16ToAnsi(text, field, size);
}

std::u16string AnsiField(const char* field, size_t size) {
    const size_t n = static_cast<size_t>(std::find(field, field + size, '\0') - field);
    return AnsiToUtf16(std::string_view(field, n));
}

} // namespace platform
