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

// The configuration utility's version text, kept in its file the same way under
// "ZKWorkerConfString100=" (UTF-8) for the service's version page. The utility's
// own version page shows the same text.
#define ZKWORKERCONF_VERSION_TEXT "ZKWorkerコンフィグレーション Ver1.5.7"
// What the utility is and its file version, as --version and its manual page
// give them.
#define ZKWORKERCONF_DESCRIPTION "ZKWorker Configuration Utility"
#define ZKWORKERCONF_FILE_VERSION "1.5.7.0"
#define ZKWORKERCONF_STRING_TABLE "ZKWorkerConfString100=" ZKWORKERCONF_VERSION_TEXT "\0"

// Entry number of a program file's bytes kept under "<prefix><number>="; empty
// when it holds none. The key is put together here, so that the program that
// reads carries no copy of it that could be taken for its own entry.
inline std::string FindProgramString(std::string_view file, std::string_view prefix, int number) {
    const std::string key = std::string(prefix) + std::to_string(number) + "=";
    const size_t at = file.find(key);
    if (at == std::string_view::npos) return {};
    const size_t begin = at + key.size();
    const size_t end = file.find('\0', begin);
    return std::string(file.substr(begin, (end == std::string_view::npos ? file.size() : end) - begin));
}

// Entry number of the service program's table.
inline std::string FindServiceString(std::string_view file, int number) {
    return FindProgramString(file, "ZKWorkerString", number);
}

// Entry number of the configuration utility's table.
inline std::string FindConfigUtilityString(std::string_view file, int number) {
    return FindProgramString(file, "ZKWorkerConfString", number);
}
