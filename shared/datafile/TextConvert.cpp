#include "shared/datafile/TextConvert.h"

#include "platform/base/CodePage.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

template <typename Char, size_t Slots, size_t SlotSize>
struct Ring {
    Char buffers[Slots][SlotSize];
    size_t next = 0;
    Char* Take() {
        Char* slot = buffers[next];
        next = (next + 1) % Slots;
        return slot;
    }
};

// The rings are large (over 1 MiB for the long ones), so each thread allocates
// its own on first use instead of carrying them as static thread storage.
template <typename R>
R& ThreadRing() {
    thread_local std::unique_ptr<R> ring;
    if (!ring) ring = std::make_unique<R>();
    return *ring;
}

using WideLong = Ring<char16_t, kWideRingSlots, kLongSlotSize>;
using AnsiLong = Ring<char, kAnsiRingSlots, kLongSlotSize>;
using WideShort = Ring<char16_t, kWideRingSlots, kShortWideSlotSize>;
using AnsiShort = Ring<char, kAnsiRingSlots, kShortWideSlotSize>;

const char16_t* ToWide(char16_t* slot, size_t size, const char* text) {
    platform::AnsiToUtf16(text ? std::string_view(text) : std::string_view(), slot, size);
    return slot;
}

const char* ToAnsi(char* slot, size_t size, const char16_t* text) {
    std::u16string_view v(text ? text : u"", platform::Utf16Length(text));
    platform::Utf16ToAnsi(v, slot, size);
    return slot;
}

bool IsSeparator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads the decimal number at the start of s (at most len characters) into out;
// fallback when there is no digit. False when the digits name a number beyond
// int: a date field that large is unreadable, never wrapped.
bool ReadNumber(const char* s, size_t len, int fallback, int& out) {
    int v = 0;
    size_t i = 0;
    for (; i < len && s[i] >= '0' && s[i] <= '9'; ++i) {
        int digit = s[i] - '0';
        if (v > (INT_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    out = i == 0 ? fallback : v;
    return true;
}

} // namespace

const char16_t* AnsiToWide(const char* text) { return ToWide(ThreadRing<WideLong>().Take(), kLongSlotSize, text); }

const char* WideToAnsi(const char16_t* text) { return ToAnsi(ThreadRing<AnsiLong>().Take(), kLongSlotSize, text); }

const char16_t* AnsiToWideShort(const char* text) {
    return ToWide(ThreadRing<WideShort>().Take(), kShortWideSlotSize, text);
}

const char* WideToAnsiShort(const char16_t* text) {
    return ToAnsi(ThreadRing<AnsiShort>().Take(), kShortAnsiLimit, text);
}

int GetToken(const char* text, int n, char* buffer, int size) {
    if (size <= 0) return 0;
    buffer[0] = 0;
    if (!text) return 1;
    const char* p = text;
    for (int index = 0;; ++index) {
        while (*p && IsSeparator(*p)) ++p;
        if (!*p) return 1;
        const char* start = p;
        while (*p && !IsSeparator(*p)) ++p;
        if (index == n) {
            size_t len = static_cast<size_t>(p - start);
            size_t copy = len < static_cast<size_t>(size - 1) ? len : static_cast<size_t>(size - 1);
            std::memcpy(buffer, start, copy);
            buffer[copy] = 0;
            return copy < len ? size : static_cast<int>(len) + 1;
        }
    }
}

int StrEqualNoCase(const char* a, const char* b) {
    if (!a || !b) return a == b;
    size_t la = std::strlen(a), lb = std::strlen(b);
    if (la != lb) return 0;
    for (size_t i = 0; i < la; ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return 0;
    return 1;
}

int FormatIPv4(uint32_t address, char* out) {
    return std::snprintf(out, 16, "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                         (address >> 24) & 0xFF);
}

int FormatCTime(time_t t, char* out) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm tmv {};
    localtime_r(&t, &tmv);
    std::snprintf(out, 26, "%s %s %2d %02d:%02d:%02d %4d", kDays[tmv.tm_wday % 7], kMonths[tmv.tm_mon % 12],
                  tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, tmv.tm_year + 1900);
    return 25;
}

int FormatDateTime(time_t t, char* out) {
    struct tm tmv {};
    localtime_r(&t, &tmv);
    return static_cast<int>(std::strftime(out, 128, "%Y/%m/%d %H:%M:%S", &tmv));
}

int32_t ParseRfc1123Date(const char* text) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char token[64];
    struct tm tmv {};
    tmv.tm_mday = 1;
    tmv.tm_year = 70;

    bool readable = true;
    if (GetToken(text, 1, token, sizeof token) > 1) readable &= ReadNumber(token, sizeof token, 1, tmv.tm_mday);
    GetToken(text, 2, token, sizeof token);
    for (int m = 0; m < 12; ++m)
        if (StrEqualNoCase(token, kMonths[m])) {
            tmv.tm_mon = m;
            break;
        }
    if (GetToken(text, 3, token, sizeof token) > 1) {
        int year = 1970;
        readable &= ReadNumber(token, sizeof token, 1970, year);
        tmv.tm_year = year - 1900;
    }
    int len = GetToken(text, 4, token, sizeof token) - 1;
    if (len >= 2) readable &= ReadNumber(token, 2, 0, tmv.tm_hour);
    if (len >= 5) readable &= ReadNumber(token + 3, 2, 0, tmv.tm_min);
    if (len >= 8) readable &= ReadNumber(token + 6, 2, 0, tmv.tm_sec);
    if (!readable) return 0;
    // The parsed date is not echoed to the standard output: the text comes from a
    // request header, and a server's output is no place for a line per request.
    const time_t t = timegm(&tmv);
    // A date the 32-bit result cannot hold is as unreadable as one with a
    // runaway number: both mean no date.
    if (t < INT32_MIN || t > INT32_MAX) return 0;
    return static_cast<int32_t>(t);
}

void FreeBlockList(BlockList& list) {
    for (int32_t i = 0; i < list.count; ++i) std::free(list.blocks[i]);
    std::free(list.blocks);
    list.blocks = nullptr;
    list.count = 0;
}

std::u16string EscapeHtml(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}
