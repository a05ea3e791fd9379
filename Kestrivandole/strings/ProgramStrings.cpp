/*
 * Expands each KS_STRING entry of the included list into an id and text row and registers the
 * resulting table.
 */
#include "Kestrivandole/strings/ProgramStrings.h"

#include "platform/ui/StringTable.h"

namespace kestrivandole {

namespace {
const ui::StringEntry kStrings[] = {
#define KS_STRING(id, text) {id, text},
#include "Kestrivandole/strings/ProgramStrings.inc"
#undef KS_STRING
};
} // namespace

void RegisterProgramStrings() { ui::RegisterStringTable(kStrings); }

} // namespace kestrivandole
