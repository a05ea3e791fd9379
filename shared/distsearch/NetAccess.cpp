#include "shared/distsearch/NetAccess.h"

#include "platform/base/CodePage.h"

#include <cstring>
#include <string>

namespace {

// One part of a dotted address as "%d" reads it: blanks, an optional sign, digits.
bool ReadPart(const char* begin, const char* end, int& value) {
    const char* p = begin;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9') return false;
    int v = 0;
    while (p < end && *p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    value = negative ? -v : v;
    return true;
}

std::string FieldText(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(field, n);
}

} // namespace

int ParseIpv4(const char* text, uint32_t* address) {
    if (!text) return 0;
    const char* part = text;
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        const char* end = part;
        while (*end && *end != '.') ++end;
        if (i == 3 && *end == '.') return 0; // a fourth dot
        if (i < 3 && *end != '.') return 0;  // a missing part
        if (end - part >= 4 || end == part) return 0;
        int value;
        if (!ReadPart(part, end, value) || value < 0 || value > 255) return 0;
        result |= static_cast<uint32_t>(value) << (8 * i);
        part = end + 1;
    }
    if (address) *address = result;
    return 1;
}

int ParseNetworkMask(const char* text, uint32_t* address, uint32_t* mask) {
    if (!text) return 0;
    const char* slash = std::strchr(text, '/');
    if (!slash || slash == text || !slash[1]) return 0;
    std::string left(text, slash);
    uint32_t a, m;
    if (!ParseIpv4(left.c_str(), &a) || !ParseIpv4(slash + 1, &m)) return 0;
    if (address) *address = a;
    if (mask) *mask = m;
    return 1;
}

bool AccessRuleMatches(const AccessRule& rule, const NetConnectInfo& info, uint32_t address) {
    size_t len = 0;
    while (len < 64 && rule.parameter[len]) ++len;
    std::string param = platform::Utf16ToAnsi(std::u16string_view(rule.parameter, len));
    switch (rule.type) {
    case ACCESS_IP_ADDRESS: {
        uint32_t a;
        return ParseIpv4(param.c_str(), &a) && a == address;
    }
    case ACCESS_NETWORK: {
        uint32_t a, m;
        return ParseNetworkMask(param.c_str(), &a, &m) && (a & m) == (address & m);
    }
    case ACCESS_COMMUNITY: return param == FieldText(info.community, sizeof info.community);
    case ACCESS_HANDLE: return param == FieldText(info.handle, sizeof info.handle);
    case ACCESS_ALL: return true;
    default: return false;
    }
}

bool NetTextEqualConstantTime(const char* text, const char* field, size_t fieldSize) {
    // Both sides are compared as zero-padded fields of fieldSize bytes; a text that
    // does not fit (no room for its terminator) can never match.
    size_t textLen = std::strlen(text);
    unsigned diff = textLen >= fieldSize ? 1u : 0u;
    for (size_t i = 0; i < fieldSize; ++i) {
        unsigned char a = i < textLen ? static_cast<unsigned char>(text[i]) : 0;
        diff |= a ^ static_cast<unsigned char>(field[i]);
    }
    // A field without a terminator holds a text of fieldSize bytes, which cannot
    // equal one that fits.
    diff |= field[fieldSize - 1] != 0 ? 1u : 0u;
    return diff == 0;
}
