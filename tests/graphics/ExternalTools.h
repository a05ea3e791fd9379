#pragma once
// Runs independent decoders (Pillow, ImageMagick, zbarimg) as subprocesses on temp
// files, so that what we write is read back by code that is not ours.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/TempFolder.h"

namespace graphics_test {

inline std::string RunCapture(const std::string& command, int* status = nullptr) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        const int rc = ::pclose(p);
        if (status) *status = rc;
    } else if (status) {
        *status = -1;
    }
    return out;
}

inline bool HaveTool(const std::string& name) {
    int status = 0;
    RunCapture("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

// Debian's interpreter, where python3-pil lives (a user's own python3 may come first
// in PATH without it).
inline const char* kPython = "/usr/bin/python3";

inline bool HavePillow() {
    int status = 0;
    RunCapture(std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1", &status);
    return status == 0;
}

// A picture file's pixels as raw RGB bytes, according to ImageMagick.
inline std::vector<uint8_t> MagickRgb(const std::string& path) {
    const std::string out = RunCapture("convert " + path + " -depth 8 rgb:- 2>/dev/null");
    return std::vector<uint8_t>(out.begin(), out.end());
}

class TempDir : public testsupport::TempFolder {
public:
    TempDir() : TempFolder("ks_graphics_ext_") {}
};

using testsupport::WriteBytes;

} // namespace graphics_test
