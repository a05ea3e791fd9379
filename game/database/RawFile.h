#pragma once
// Foreign files read as raw bytes (GAM, GGF, WTHOR, openings text).
#include <cstdio>
#include <memory>

using RawFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Null (inside the handle) when the path is missing or the file cannot be opened.
RawFile OpenRawFile(const char16_t* path);
