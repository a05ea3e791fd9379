#include "ZKWorker/AdminText.h"

#include "platform/base/CodePage.h"

#include <cstdio>
#include <ctime>

namespace {

struct CommandName {
    const char* name;
    const char16_t* text;
};

const CommandName kCommands[] = {
    {"RebootService", u"サービスの再起動<br>"},
    {"KillConnect", u"接続の強制切断<br>"},
    {"KillTask", u"タスクの強制終了<br>"},
    {"ResetStatistics", u"統計情報の初期化<br>"},
    {"Connect", u"接続要求<br>"},
    {"Confirm", u"接続確認<br>"},
    {"DelAllowList", u"アクセス許可リスト項目の削除<br>"},
    {"AddAllowList", u"アクセス許可リスト項目の追加<br>"},
    {"DelDenyList", u"アクセス禁止リスト項目の削除<br>"},
    {"AddDenyList", u"アクセス禁止リスト項目の追加<br>"},
    {"WriteBasicConfig", u"基本設定の更新<br>"},
    {"WriteActiveConfig", u"アクティブ接続設定の更新<br>"},
    {"WritePassiveConfig", u"パッシブ接続設定の更新<br>"},
    {"WriteEventConfig", u"イベントログ設定の更新<br>"},
};

std::u16string Ascii(const char* text) {
    std::u16string out;
    while (*text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text++)));
    return out;
}

} // namespace

bool ParseIPv4Address(std::string_view text, uint32_t& address) {
    uint32_t result = 0;
    int part = 0;
    size_t pos = 0;
    for (;;) {
        size_t dot = text.find('.', pos);
        std::string_view p = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        if (p.empty() || p.size() > 3 || part >= 4) return false;
        uint32_t v = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<uint32_t>(c - '0');
        }
        if (v > 255) return false;
        result |= v << (8 * part++);
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    if (part != 4) return false;
    address = result;
    return true;
}

bool ParseNetworkRule(std::string_view text, uint32_t& address, uint32_t& mask) {
    size_t slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    return ParseIPv4Address(text.substr(0, slash), address) && ParseIPv4Address(text.substr(slash + 1), mask);
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    size_t n = a.size() > b.size() ? a.size() : b.size();
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

bool ParseIntField(std::string_view text, int64_t& value, int64_t lo, int64_t hi) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    size_t digits = i;
    int64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (v < (int64_t{1} << 40)) v = v * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digits) return false;
    if (negative) v = -v;
    if (v < lo || v > hi) return false;
    value = v;
    return true;
}

bool ParseHexField(std::string_view text, uint32_t& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    size_t digits = i;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) break;
        v = (v << 4) | static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFull) return false;
    }
    if (i == digits) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool IsAdminCommand(const std::string& cmd) {
    for (const CommandName& c : kCommands)
        if (cmd == c.name) return true;
    return false;
}

std::u16string AdminCommandText(const std::string& cmd) {
    for (const CommandName& c : kCommands)
        if (cmd == c.name) return c.text;
    return {};
}

bool FillTemplateText(std::u16string& text, const std::function<bool(const std::string&, std::u16string&)>& lookup) {
    std::u16string out;
    std::u16string name;
    int state = 0;
    bool met = false;
    for (char16_t c : text) {
        switch (state) {
        case 0:
            if (c == u'%')
                state = 1;
            else
                out.push_back(c);
            break;
        case 1:
            if (c == u'%') {
                name.clear();
                state = 2;
            } else {
                out.push_back(u'%');
                out.push_back(c);
                state = 0;
            }
            break;
        case 2:
            if (c == u'%')
                state = 3;
            else
                name.push_back(c);
            break;
        case 3:
            if (c == u'%') {
                met = true;
                std::u16string value;
                if (lookup(platform::Utf16ToAnsi(name), value))
                    out += value;
                else
                    out += u"%%" + name + u"%%";
                state = 0;
            } else {
                name.push_back(u'%');
                name.push_back(c);
                state = 2;
            }
            break;
        }
    }
    if (met) text = std::move(out);
    return met;
}

std::u16string FormatElapsed(uint32_t seconds) {
    char buf[48];
    uint32_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    std::snprintf(buf, sizeof buf, "%u:%02u:%02u", h, m, s);
    return Ascii(buf);
}

std::u16string FormatLocalTime(int64_t time) {
    std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", tm.tm_year + 1900);
    std::u16string out = Ascii(buf) + u"年";
    std::snprintf(buf, sizeof buf, "%d", tm.tm_mon + 1);
    out += Ascii(buf) + u"月";
    std::snprintf(buf, sizeof buf, "%d", tm.tm_mday);
    out += Ascii(buf) + u"日 ";
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return out + Ascii(buf);
}

std::u16string FormatHours(uint32_t seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u", seconds / 3600);
    std::u16string out = Ascii(buf) + u"時間";
    std::snprintf(buf, sizeof buf, "%u", seconds / 60 % 60);
    out += Ascii(buf) + u"分";
    std::snprintf(buf, sizeof buf, "%u", seconds % 60);
    return out + Ascii(buf) + u"秒";
}

std::u16string FormatTaskText(const ServiceTaskInfo& task) {
    size_t n = 0;
    while (n < 32 && task.requester.handle[n]) ++n;
    std::u16string handle(task.requester.handle, n);
    const char16_t* kind;
    int moves = task.emptySquares;
    if (task.workKind == SEARCHKIND_WLD) {
        kind = task.preparation ? u"勝敗準備(" : u"勝敗読み(";
    } else if (task.workKind == SEARCHKIND_EXACT) {
        kind = task.preparation ? u"完全準備(" : u"完全読み(";
    } else {
        kind = u"先読み(";
        if (task.workKind < moves) moves = task.workKind;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", moves);
    return std::u16string(kind) + Ascii(buf) + u"手)@" + handle;
}
