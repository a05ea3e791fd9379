#pragma once
// Evaluation profile files (".zke"): a profile slot stored in a data-file
// container, versions "ZK_Engine___100" to "ZK_Engine___103". They differ in
// whether feature row 2 is stored (102, 103) and whether pattern weights are
// stored per colour (101, 103) or only one of each colour-swapped pair
// (100, 102). Shared-object modules travel inside the file.
#include <cstdint>

// Writes a slot. password may be null. 1 on success, 0 when the file cannot be
// created, a module copy cannot be read or a write fails (the target is then
// left as it was). The slot is never changed.
std::int32_t SaveEvalProfile(int slot, const char16_t* path, const char16_t* password, std::int32_t editAllowed);

// Reads a slot and rebuilds its derived tables. 0 on success; -2 for a wrong
// or missing password; -1 for a null path, a file that cannot be opened or is
// damaged, an unknown version, counts or sizes outside the limits, or a failed
// read. On every failure the slot is left exactly as it was.
std::int32_t LoadEvalProfile(int slot, const char16_t* path, const char16_t* password);

// Whether LoadEvalProfile loads the shared-object modules a file carries (on by
// default). A program that takes profiles from other machines turns it off for
// the whole process: such a module then stays in the slot as an entry without
// code (its feature rows evaluate to 0) and is never written out or loaded.
void SetProfileNativeModulesLoaded(bool load);
bool ProfileNativeModulesLoaded();

// Which version a save of the slot would write ("ZK_Engine___10x" -> 100..103).
int EvalProfileSaveVersion(int slot);
