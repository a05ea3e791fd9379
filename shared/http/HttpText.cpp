// Text helpers of the HTTP core: dates, Base64, header and target splitting, and
// the form-field reader the administration pages use.
#include "shared/http/HttpServer.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace {
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Maps a Base64 character to its six-bit value, 0 to 63. Other characters give -1, and that
// includes '=', so DecodeBase64 has to deal with padding before it calls here.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length check lets one index serve both views. The casts matter because std::tolower has
// undefined behaviour for negative values, which bytes above 0x7F become where char is signed.
bool TextEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

// The fields are UTC whatever zone says; zone is just text printed after them. Time 0 with "GMT"
// gives "Thu, 01 Jan 1970 00:00:00 GMT", and a null zone leaves a trailing space.
std::string FormatHttpDate(int64_t time, const char* zone) {
    std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    // gmtime_r fails when the year does not fit in tm. Zeroed fields then print as "Sun, 00 Jan
    // 1900" and keep both table indexes in range.
    if (!gmtime_r(&t, &tm)) tm = std::tm{};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %s", kWeekdays[tm.tm_wday % 7], tm.tm_mday,
                  kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, zone ? zone : "");
    return buf;
}

bool CHttpServer::DecodeBase64(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    size_t pads = 0;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            int v = 0;
            if (c == '=') {
                ++pads;
            } else {
                v = Base64Value(c);
                if (v < 0) {
                    out.clear();
                    return false;
                }
            }
            // Four six-bit values build 24 bits, and '=' adds zero bits. "TWE=" has the values 19,
            // 22, 4 and 0, giving 0x4D6100; the bytes are 4D 61 00, and one pad cuts them to "Ma".
            group = (group << 6) | static_cast<uint32_t>(v);
        }
        out.push_back(static_cast<char>(group >> 16));
        out.push_back(static_cast<char>(group >> 8));
        out.push_back(static_cast<char>(group));
    }
    // The comparison keeps the unsigned subtraction from wrapping to a huge size.
    out.resize(out.size() >= pads ? out.size() - pads : 0);
    return true;
}

std::string_view CHttpServer::GetExtension(std::string_view path) {
    size_t dot = path.find('.');
    return dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
}

// Splits at the first '?', so "/a?b?c" gives "/a" and "b?c". The target must not view the path
// string, which is overwritten before the query is read.
void CHttpServer::SplitPathQuery(std::string_view target, std::string& path, std::string& query) {
    size_t q = target.find('?');
    if (q == std::string_view::npos) {
        path.assign(target);
        query.clear();
    } else {
        path.assign(target.substr(0, q));
        query.assign(target.substr(q + 1));
    }
}

// Splits at the first colon, so "Host: a:80" keeps "a:80" as its value. Both results are views
// into line and live no longer than its buffer; without a colon they are left untouched.
bool CHttpServer::SplitHeader(std::string_view line, std::string_view& name, std::string_view& value) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    name = line.substr(0, colon);
    value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    return true;
}

// Decodes "a%20b+c" to "a b c". A '%' without two hex digits after it is copied as it stands, so
// "100%" survives. The text must not view out, which is cleared first.
void HttpUrlDecode(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
}

// Returns 1 for the first pair whose key matches, ignoring case, and 0 otherwise with value left
// empty. Keys are compared undecoded, and a matching key without '=' counts as found with an empty
// value.
int HttpGetFormField(std::string_view text, std::string_view name, std::string& value) {
    value.clear();
    if (name.size() > kHttpFormNameLimit) return 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t amp = text.find('&', pos);
        std::string_view pair = text.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        size_t eq = pair.find('=');
        std::string_view key = eq == std::string_view::npos ? pair : pair.substr(0, eq);
        if (TextEqualNoCase(key, name)) {
            std::string_view raw = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
            // The limit applies to the encoded text. Decoding never lengthens it, so the decoded
            // value stays below the limit too.
            if (raw.size() >= kHttpFormValueLimit) return 0;
            HttpUrlDecode(raw, value);
            return 1;
        }
        if (amp == std::string_view::npos) break;
        pos = amp + 1;
    }
    return 0;
}
