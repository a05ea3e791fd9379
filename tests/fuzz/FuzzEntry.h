#pragma once
// The entry points libFuzzer and the replay main call; every target includes this
// so that its definitions have a declaration to match.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Defined only by the targets that set something up once before the inputs.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
