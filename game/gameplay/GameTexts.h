#pragma once
// Small text helpers of the game driver's messages.
#include <cstdint>
#include <cstdio>
#include <string>

namespace gameplay {

// Option words keep one value per byte.
inline int HighByte(int32_t word) { return (word >> 8) & 0xFF; }
inline int LowByte(int32_t word) { return word & 0xFF; }

} // namespace gameplay

namespace gameplay::ui_text {

inline std::u16string Ascii(const char* s) {
    std::u16string out;
    for (; *s; ++s) out.push_back(static_cast<char16_t>(*s));
    return out;
}

inline std::u16string Number(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    return Ascii(buf);
}

inline std::u16string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return Ascii(buf);
}

inline constexpr const char16_t* kBreak = u"\r\n\r\n";

} // namespace gameplay::ui_text
