/*
 * Turns a search master's progress record into a console line. The callback filters the records,
 * unpacks one into a ProgressLine, stamps it with the local time and passes the text to the
 * target's output under its mask. The text builder picks the wording by record kind, with helpers
 * for the phase label and move list. No state is kept between calls, so threads share only the
 * target.
 */
#include "ZKSolver/SolverTrace.h"

#include <cstddef>
#include <cstring>
#include <ctime>

#include "ZKSolver/SolverOutput.h"

namespace {

const char* PhaseLabel(int32_t phase) {
    switch (phase) {
    case 0: return "<Outline>";
    case 1:
    case 3: return "-Qualify-";
    case 2:
    case 4: return "++Final++";
    default: return "     ";
    }
}

std::string FormatTraceLine(const uint8_t (&moves)[64]) {
    std::string text;
    // A 255 entry ends the list early; a full list of 64 moves has no end mark, so the index bound
    // stops it. If the first entry is 255, the text is empty.
    for (int i = 0; i < 64 && moves[i] != 255; ++i) {
        if (i > 0) text += "-";
        text += SquareText(moves[i]);
    }
    return text;
}

} // namespace

std::string TraceLineText(const std::string& clock, const ProgressLine& line) {
    const char* c = clock.c_str();
    const char* label = PhaseLabel(line.stage);
    const std::string moves = FormatTraceLine(line.moves);
    const char* m = moves.c_str();
    const int32_t v = line.value;
    const std::string score = FormatScoreValue(v * 0.002);
    // Values count 500 to the disc, and this integer division drops the fraction toward zero: 1250
    // gives score 2.5 but 2 discs, -750 gives -1.5 but -1.
    const std::string discs = FormatDiscValue(v / 500);
    switch (line.kind) {
    case 1:
    case 14:
    case 15: {
        // The record is packed: copy the name out before reading it as UTF-16.
        char16_t producer[33] = {};
        std::memcpy(producer, reinterpret_cast<const char*>(&line) + offsetof(ProgressLine, producer),
                    sizeof line.producer);
        const char* verb = line.kind == 1 ? "Start " : line.kind == 14 ? "Stop  " : "Intr  ";
        return Format("%s %s %s %s at %s (%d)\n", c, label, verb, m, ConsoleText(producer, 32).c_str(),
                      line.producerNumber);
    }
    case 2:
    // The sign is tested on the raw value, so 300 is a Win although it truncates to 0 discs.
    case 5: return Format("%s %s Result %s == %s\n", c, label, m, v > 0 ? "Win" : v < 0 ? "Loss" : "Draw");
    case 4:
    case 7: return Format("%s %s Result %s == %s\n", c, label, m, discs.c_str());
    case 3:
    case 6: return Format("%s %s Result %s == %s\n", c, label, m, score.c_str());
    case 8:
        // Kind 8 carries two outcomes: zero only rules out a win, any other value is a proven
        // loss.
        return v == 0 ? Format("%s %s Result %s != Win\n", c, label, m)
                      : Format("%s %s Result %s == Loss\n", c, label, m);
    case 11: return Format("%s %s Result %s != Loss\n", c, label, m);
    case 9: return Format("%s %s Result %s <= %s\n", c, label, m, score.c_str());
    case 10: return Format("%s %s Result %s <= %s\n", c, label, m, discs.c_str());
    case 12: return Format("%s %s Result %s >= %s\n", c, label, m, score.c_str());
    case 13: return Format("%s %s Result %s >= %s\n", c, label, m, discs.c_str());
    case 16: return Format("%s %s Update %s >= %s\n", c, label, m, discs.c_str());
    case 17: return Format("%s %s Update %s >= %s\n", c, label, m, score.c_str());
    default: return {};
    }
}

int SearchTraceCallback(void* user, const SearchResult* record) {
    const auto* target = static_cast<const SolverTraceTarget*>(user);
    if (!target || !target->out || !record || record->kind != SEARCHRESULT_PROGRESS) return 0;
    const ProgressLine line = ReadProgressRecord(*record);
    const time_t now = std::time(nullptr);
    struct tm local {};
    // The reentrant form fills this call's own buffer; localtime's shared one could be overwritten
    // by a concurrent callback.
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    const std::string text = TraceLineText(clock, line);
    if (!text.empty()) target->out->Write(target->mask, text);
    return 0;
}
