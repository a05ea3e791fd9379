#pragma once
// The service program's version lines, kept in its file where the configuration
// utility reads them without running it: entry n is the text after
// "ZKWorkerString<n>=" up to its terminating zero. Entry 100 is the line for the
// portable engine kernels, 101 the one for the AVX2 kernels.
#include <cstddef>
#include <string>
#include <string_view>

#define ZKWORKER_VERSION_LINE "Ver1.5.7"
#define ZKWORKER_VERSION_LINE_AVX2 "Ver1.5.7 AVX2"

// The table as the service program carries it.
#define ZKWORKER_STRING_TABLE                                                                                          \
    "ZKWorkerString100=" ZKWORKER_VERSION_LINE "\0"                                                                    \
    "ZKWorkerString101=" ZKWORKER_VERSION_LINE_AVX2 "\0"

// Entry number of a program file's bytes; empty when it holds none.
inline std::string FindServiceString(std::string_view file, int number) {
    const std::string key = "ZKWorkerString" + std::to_string(number) + "=";
    const size_t at = file.find(key);
    if (at == std::string_view::npos) return {};
    const size_t begin = at + key.size();
    const size_t end = file.find('\0', begin);
    return std::string(file.substr(begin, (end == std::string_view::npos ? file.size() : end) - begin));
}
