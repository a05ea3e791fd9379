#pragma once
// The variables that the design's spoken and shown phrases may contain, and the
// time-of-day rule that picks the greeting. The caller gathers what the phrases
// may name (texts of the design, players, the game) into a SpeechContext; the
// expansion itself needs no window.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace commands {

// Greeting periods: the design's greeting texts are numbered 11 (morning),
// 12 (day) and 13 (night).
enum : int { GREETING_MORNING = 11, GREETING_DAY = 12, GREETING_NIGHT = 13 };

// starts: morning hour, morning minute, day hour, day minute, night hour, night
// minute. A start minute belongs to the period it starts.
int GreetingPeriod(int hour, int minute, const int32_t starts[6]);

// The elapsed time of a turn in whole seconds, rounded to the nearest multiple
// of unit.
int SpeechSeconds(int elapsedMs, int unit);

struct SpeechContext {
    // Both text sets (form 0 and 1) of the design's words.
    std::u16string greeting[3][2]; // morning, day, night
    std::u16string blackWord[2];
    std::u16string whiteWord[2];
    std::u16string firstName; // as the black player's box shows it
    std::u16string secondName;
    int sideToMove = 0; // 0 none, 1 black, 2 white
    int lastMove = -1;  // the last move byte (square, bit 7 black), -1 none
    int elapsedMs = 0;
    int secondUnit = 1;
    int hour = 0, minute = 0; // local time
    int32_t periodStarts[6] = {5, 0, 11, 0, 18, 0};
};

// The names as the design's phrases write them, and as the user reads them.
inline constexpr std::u16string_view kSpeechVariableNames = u"GREETING;FIRST;SECOND;TURN;NOTTURN;MOVE;SEC;LASTTURN";
inline constexpr std::u16string_view kSpeechVariableLabels = u"挨拶;先手;後手;手番;非手番;着手;経過秒;前回手番";

// Appends the value of the variable name in text set form (0 or 1) to out; a
// name that is not a variable appends nothing.
void AppendSpeechVariable(std::u16string& out, std::u16string_view name, int form, const SpeechContext& context);

// Bounds of the expansion: a variable name, and the text of each pass.
constexpr size_t kSpeechNameUnits = 127;
constexpr size_t kSpeechTextUnits = 4095;

// Fills the variables of a phrase in two passes, so that a value that itself
// names a variable (a greeting holding %FIRST%) is filled too, but no deeper.
// In each pass a word between two percent signs is a variable name handed to
// append, which adds its value to the text (nothing for a name it does not
// know); "%%" is such an empty name and vanishes; an unclosed "%" and what
// follows it are dropped. Names longer than kSpeechNameUnits are cut, each pass
// stops at kSpeechTextUnits, and the result is cut to maxUnits.
std::u16string ExpandSpeechText(std::u16string_view text,
                                const std::function<void(std::u16string& out, std::u16string_view name)>& append,
                                size_t maxUnits = kSpeechTextUnits);

} // namespace commands
