/*
 * Replaces the variables between percent signs in a phrase by values from a SpeechContext.
 * ExpandSpeechText scans the text and hands each closed name to a callback; AppendSpeechVariable
 * supplies the values and relies on GreetingPeriod and SpeechSeconds for the two that need a
 * calculation.
 */
#include "game/commands/SpeechVariables.h"

#include <string>

namespace commands {

namespace {

// Minutes since midnight compare hour first and minute within the hour.
int Minutes(int hour, int minute) { return hour * 60 + minute; }

std::u16string Number(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

} // namespace

int GreetingPeriod(int hour, int minute, const int32_t starts[6]) {
    const int now = Minutes(hour, minute);
    // The tests need starts in ascending order. With 5:00, 11:00 and 18:00, 4:59 is night by this
    // line and 18:00 by the last.
    if (now < Minutes(starts[0], starts[1])) return GREETING_NIGHT;
    if (now < Minutes(starts[2], starts[3])) return GREETING_MORNING;
    if (now < Minutes(starts[4], starts[5])) return GREETING_DAY;
    return GREETING_NIGHT;
}

int SpeechSeconds(int elapsedMs, int unit) {
    // A unit of 0 (a damaged option) counts as one second instead of dividing by it.
    if (unit < 1) unit = 1;
    // Half a unit is added before cutting down to a multiple: with unit 5, 12600 ms gives 15 and
    // stays 15, while 12400 ms gives 14 and becomes 10.
    const int t = (unit * 500 + elapsedMs) / 1000;
    return t - t % unit;
}

void AppendSpeechVariable(std::u16string& out, std::u16string_view name, int form, const SpeechContext& c) {
    form = form == 1 ? 1 : 0;
    const auto word = [&](int side) -> const std::u16string& {
        return side == 1 ? c.blackWord[form] : c.whiteWord[form];
    };
    if (name == u"GREETING") {
        out += c.greeting[GreetingPeriod(c.hour, c.minute, c.periodStarts) - GREETING_MORNING][form];
    } else if (name == u"FIRST") {
        out += c.firstName;
    } else if (name == u"SECOND") {
        out += c.secondName;
    } else if (name == u"TURN") {
        if (c.sideToMove == 1 || c.sideToMove == 2) out += word(c.sideToMove);
    } else if (name == u"NOTTURN") {
        out += word(c.sideToMove == 1 ? 2 : 1);
    } else if (name == u"MOVE") {
        if (c.lastMove < 0) {
            out += u"E 5";
        } else {
            // The mask drops the colour bit: 0xA5 is square 37 and reads " F 5".
            const int square = c.lastMove & 0x3F;
            out += u' ';
            out += static_cast<char16_t>(u'A' + square % 8);
            out += u' ';
            out += static_cast<char16_t>(u'1' + square / 8);
        }
    } else if (name == u"SEC") {
        out += Number(SpeechSeconds(c.elapsedMs, c.secondUnit));
    } else if (name == u"LASTTURN") {
        // 0xFF has bit 7 set and would pass for a black move without its own test.
        out += word(c.lastMove >= 0 && c.lastMove != 0xFF && (c.lastMove & 0x80) ? 1 : 2);
    }
}

namespace {

std::u16string ExpandPass(std::u16string_view text,
                          const std::function<void(std::u16string&, std::u16string_view)>& append) {
    std::u16string out, name;
    bool inName = false;
    for (char16_t c : text) {
        if (out.size() >= kSpeechTextUnits) break;
        if (c == u'%') {
            if (inName) append(out, name);
            name.clear();
            inName = !inName;
        } else if (inName) {
            if (name.size() < kSpeechNameUnits) name.push_back(c);
        } else {
            out.push_back(c);
        }
        // One appended value can overshoot the bound by any length, so the text is cut after each
        // step.
        if (out.size() > kSpeechTextUnits) out.resize(kSpeechTextUnits);
    }
    return out;
}

} // namespace

std::u16string ExpandSpeechText(std::u16string_view text,
                                const std::function<void(std::u16string& out, std::u16string_view name)>& append,
                                size_t maxUnits) {
    // The second pass also reads percent signs that came in with the values of the first:
    // "%GREETING%" may become "Hello %FIRST%" and then "Hello " with the name.
    std::u16string out = ExpandPass(ExpandPass(text, append), append);
    if (out.size() > maxUnits) out.resize(maxUnits);
    return out;
}

} // namespace commands
