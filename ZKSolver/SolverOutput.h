#pragma once
// The solver's console and output-file lines. Every line is formatted whole and then
// written to the console and/or the output file under one lock, so lines of the main,
// network and search threads never mix within a line. Which of the two receives a
// kind of line is a two-bit mask: bit 0 the console, bit 1 the output file.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "shared/engine/BoardTypes.h"
#include "shared/engine/SearchRecords.h"

constexpr int kToConsole = 1;
constexpr int kToFile = 2;
constexpr int kToBoth = 3;

class SolverOutput {
public:
    explicit SolverOutput(std::FILE* console = stdout) : console_(console) {}

    // The output file of -o (not owned; null when none).
    void SetFile(std::FILE* file) { file_ = file; }
    std::FILE* File() const { return file_; }

    void Write(int mask, std::string_view text);
    void Printf(int mask, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Flush();

private:
    std::mutex lock_;
    std::FILE* console_;
    std::FILE* file_ = nullptr;
};

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text kept as UTF-16 inside the program (names, handles) as the console and the
// output file take it: UTF-8, the encoding of Linux terminals. At most max units,
// ending early at a zero.
std::string ConsoleText(const char16_t* text, size_t max = 4096);

// "A1" .. "H8".
std::string SquareText(int square);
// Whole discs: "+%-2d" from 0 on, "%-3d" below.
std::string FormatDiscValue(int32_t discs);
// "+%-4.1lf" from 0 on, "%-5.1lf" below.
std::string FormatScoreValue(double value);
// "%.0lfmsec" below a second, "%.1lfsec" below an hour, else "%.1lfmin".
std::string FormatTimeText(uint32_t milliseconds);
// " %s (%s-%s)\n": time, node count and rate; the rate is "---" for 0 ms.
std::string FormatPerformanceLine(uint32_t milliseconds, double nodes);

// "\n- Target Board -\n", the diagram and the side line.
std::string TargetBoardText(const BoardCells& cells, int side);
// The result block of a best-move (kind 1) or move-values (kind 2) result; empty for
// any other kind. pass: the side of the line must pass, values already negated.
std::string SearchResultText(const SearchResult& result, bool pass);

// The usage block of this build.
std::string UsageText(bool avx2);
