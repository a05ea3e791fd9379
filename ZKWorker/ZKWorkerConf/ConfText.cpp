/*
 * Turns numbers, times, addresses and fixed-size text fields into the UTF-16 strings the utility
 * shows. Fixed formats go through snprintf and Ascii; texts from the string table get their values
 * through FormatText, and dates through FormatLocalTime with its own small set of placeholders.
 */
#include "ZKWorker/ZKWorkerConf/ConfText.h"

#include <cstdio>

#include "platform/base/CodePage.h"
#include "platform/ui/StringTable.h"

namespace {
// Widens byte by byte, which is right for ASCII alone.
std::u16string Ascii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }
} // namespace

// %d and %s both take the next argument and print it by its real type, so a mixed-up letter does
// no harm. A placeholder without an argument stays as written: "%d:%s" with 5 alone gives "5:%s".
std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args) {
    std::u16string out;
    auto arg = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        char16_t c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        char16_t f = format[++i];
        if (f == u'%') {
            out += u'%';
        } else if ((f == u'd' || f == u's') && arg != args.end()) {
            if (auto* n = std::get_if<int>(&*arg))
                out += Ascii(std::to_string(*n).c_str());
            else
                out += std::get<std::u16string>(*arg);
            ++arg;
        } else {
            out += u'%';
            out += f;
        }
    }
    return out;
}

// Negative times show as 0; hours are not limited to a day. 3725 gives "1:02:05".
std::u16string FormatHms(int64_t s) {
    if (s < 0) s = 0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02d:%02d", (long long)(s / 3600), int(s % 3600 / 60), int(s % 60));
    return Ascii(buf);
}

std::u16string FormatHoursMinutesSeconds(uint32_t s) {
    return FormatText(ui::LoadText(130), {int(s / 3600), int(s % 3600 / 60), int(s % 60)});
}

// Below ten of a unit two decimals are shown, from ten on one: 1234 gives "1.23kn" and 12340 gives
// "12.3kn". Tn has no upper limit.
std::u16string FormatNodeCount(double x) {
    char buf[64];
    struct Step {
        double limit, div;
        const char* unit;
    };
    if (x < 1000) {
        std::snprintf(buf, sizeof buf, "%.0lf", x);
        return Ascii(buf);
    }
    const Step steps[] = {{1e6, 1e3, "kn"}, {1e9, 1e6, "Mn"}, {1e12, 1e9, "Gn"}};
    for (const Step& s : steps) {
        if (x < s.limit) {
            std::snprintf(buf, sizeof buf, x >= s.div * 10 ? "%.1lf%s" : "%.2lf%s", x / s.div, s.unit);
            return Ascii(buf);
        }
    }
    std::snprintf(buf, sizeof buf, x >= 1e13 ? "%.1lfTn" : "%.2lfTn", x / 1e12);
    return Ascii(buf);
}

// The milliseconds are added to the seconds: 3000000 nodes in 1 s and 500 ms give "2000kn/sec".
// With 0 whole seconds the speed is 0, which also avoids a division by zero.
std::u16string FormatSpeed(double nodes, uint32_t busySeconds, uint32_t busyMilliseconds) {
    double speed = busySeconds != 0 ? nodes / (busyMilliseconds * 0.001 + busySeconds) : 0.0;
    char buf[64];
    if (speed >= 1000)
        std::snprintf(buf, sizeof buf, "%.0lfkn/sec", speed / 1000);
    else
        std::snprintf(buf, sizeof buf, "%.0lfn/sec", speed);
    return Ascii(buf);
}

std::u16string FormatTaskKind(const ServiceTaskInfo& task) {
    int field = 0, number = 0;
    if (task.workKind == SEARCHKIND_WLD) {
        field = task.preparation ? 3 : 1;
        number = task.emptySquares;
    } else if (task.workKind == SEARCHKIND_EXACT) {
        field = task.preparation ? 4 : 2;
        number = task.emptySquares;
    } else {
        // Here the kind itself is a number, capped by the empty squares: 20 with 14 empty shows
        // 14.
        number = task.workKind < task.emptySquares ? task.workKind : task.emptySquares;
    }
    return FormatText(ui::LoadStringField(116, field), {number});
}

std::u16string FormatAddress(uint32_t a) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF, a >> 24);
    return Ascii(buf);
}

std::u16string FormatLocalTime(std::u16string_view format, time_t t) {
    struct tm tmv;
    if (!localtime_r(&t, &tmv)) return {};
    std::u16string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        // "%#m" drops the leading zero, so March is "3" instead of "03". A "#" that ends the
        // format is treated as an unknown letter and copied.
        bool noPad = format[i + 1] == u'#' && i + 2 < format.size();
        char16_t f = format[i + (noPad ? 2 : 1)];
        i += noPad ? 2 : 1;
        int v = -1, width = 2;
        switch (f) {
        case u'Y':
            v = tmv.tm_year + 1900;
            width = 4;
            break;
        case u'm': v = tmv.tm_mon + 1; break;
        case u'd': v = tmv.tm_mday; break;
        case u'H': v = tmv.tm_hour; break;
        case u'M': v = tmv.tm_min; break;
        case u'S': v = tmv.tm_sec; break;
        case u'%': out += u'%'; continue;
        default:
            out += u'%';
            out += f;
            continue;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, noPad ? "%d" : "%0*d", noPad ? v : width, v);
        if (noPad) std::snprintf(buf, sizeof buf, "%d", v);
        out += Ascii(buf);
    }
    return out;
}

// The result is exactly -1, 0 or 1, so CompareAccessRules can negate it to reverse the order.
int CompareUnits(std::u16string_view a, std::u16string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Stops at the first zero or at size, so a completely filled field needs no terminator.
std::u16string FieldText(const char16_t* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::u16string(field, n);
}
