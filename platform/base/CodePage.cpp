#include "platform/base/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {
namespace {

// iconv descriptors carry shift state, so every thread keeps its own.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts one input unit run; returns false when the input at *in is invalid
    // or the output is full (errno says which).
    size_t convert(char** in, size_t* inLeft, char** out, size_t* outLeft) {
        return iconv(cd_, in, inLeft, out, outLeft);
    }
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

Converter& Cp932ToUtf16() {
    thread_local Converter c("UTF-16LE", "CP932");
    return c;
}
Converter& Utf16ToCp932() {
    thread_local Converter c("CP932", "UTF-16LE");
    return c;
}
Converter& Utf8ToU16() {
    thread_local Converter c("UTF-16LE", "UTF-8");
    return c;
}
Converter& U16ToUtf8() {
    thread_local Converter c("UTF-8", "UTF-16LE");
    return c;
}

// Runs a conversion into out (capacity bytes, no terminator). inStep is the size
// of one unit to skip when the input cannot be converted; replacement is written
// instead. Returns the bytes written. Output never splits a character because
// iconv writes whole characters only.
size_t Run(Converter& conv, const char* src, size_t srcBytes, char* out, size_t capacity, size_t inStep,
           const char* replacement, size_t replacementBytes, bool* truncated) {
    *truncated = false;
    if (!conv.ok()) return 0;
    conv.reset();
    char* in = const_cast<char*>(src);
    size_t inLeft = srcBytes;
    char* o = out;
    size_t oLeft = capacity;
    while (inLeft > 0) {
        size_t r = conv.convert(&in, &inLeft, &o, &oLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            *truncated = true;
            break;
        }
        // EILSEQ: a character the target lacks, or bad input; EINVAL: cut input.
        if (oLeft < replacementBytes) {
            *truncated = true;
            break;
        }
        std::memcpy(o, replacement, replacementBytes);
        o += replacementBytes;
        oLeft -= replacementBytes;
        size_t skip = inStep;
        // A surrogate pair in UTF-16 input counts as one unconvertible character.
        if (inStep == 2 && inLeft >= 4) {
            char16_t u;
            std::memcpy(&u, in, 2);
            if (u >= 0xD800 && u <= 0xDBFF) {
                char16_t v;
                std::memcpy(&v, in + 2, 2);
                if (v >= 0xDC00 && v <= 0xDFFF) skip = 4;
            }
        }
        // A CP932 lead byte with a bad trail byte: skip only the lead byte.
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
        conv.reset();
    }
    return static_cast<size_t>(o - out);
}

const char16_t kQuestion16 = u'?';

std::u16string ToU16(Converter& conv, const char* src, size_t n) {
    std::u16string out;
    out.resize(n + 1); // every input byte gives at most one UTF-16 unit for CP932;
                       // UTF-8 gives at most one unit per byte as well
    bool truncated;
    size_t bytes = Run(conv, src, n, reinterpret_cast<char*>(out.data()), out.size() * 2, 1,
                       reinterpret_cast<const char*>(&kQuestion16), 2, &truncated);
    out.resize(bytes / 2);
    return out;
}

std::string FromU16(Converter& conv, const char16_t* src, size_t n, size_t maxPerUnit) {
    std::string out;
    out.resize(n * maxPerUnit + 1);
    bool truncated;
    size_t bytes = Run(conv, reinterpret_cast<const char*>(src), n * 2, out.data(), out.size(), 2, "?", 1, &truncated);
    out.resize(bytes);
    return out;
}

} // namespace

std::u16string AnsiToUtf16(std::string_view ansi) { return ToU16(Cp932ToUtf16(), ansi.data(), ansi.size()); }

std::string Utf16ToAnsi(std::u16string_view text) { return FromU16(Utf16ToCp932(), text.data(), text.size(), 2); }

std::u16string Utf8ToUtf16(std::string_view utf8) { return ToU16(Utf8ToU16(), utf8.data(), utf8.size()); }

std::string Utf16ToUtf8(std::u16string_view text) { return FromU16(U16ToUtf8(), text.data(), text.size(), 3); }

size_t AnsiToUtf16(std::string_view ansi, char16_t* out, size_t capacity) {
    if (capacity == 0) return 0;
    bool truncated;
    size_t bytes = Run(Cp932ToUtf16(), ansi.data(), ansi.size(), reinterpret_cast<char*>(out), (capacity - 1) * 2, 1,
                       reinterpret_cast<const char*>(&kQuestion16), 2, &truncated);
    size_t units = bytes / 2;
    // Never end on the first half of a surrogate pair.
    if (truncated && units > 0 && out[units - 1] >= 0xD800 && out[units - 1] <= 0xDBFF) --units;
    out[units] = 0;
    return units;
}

size_t Utf16ToAnsi(std::u16string_view text, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    bool truncated;
    size_t bytes = Run(Utf16ToCp932(), reinterpret_cast<const char*>(text.data()), text.size() * 2, out, capacity - 1,
                       2, "?", 1, &truncated);
    out[bytes] = 0;
    return bytes;
}

size_t Utf16Length(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

} // namespace platform
