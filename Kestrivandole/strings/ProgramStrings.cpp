#include "platform/ui/KestrivandoleStrings.h"

#include "platform/ui/StringTable.h"

namespace ui {

namespace {
const StringEntry kStrings[] = {
#define KS_STRING(id, text) {id, text},
#include "platform/ui/KestrivandoleStrings.inc"
#undef KS_STRING
};
} // namespace

void RegisterKestrivandoleStrings() { RegisterStringTable(kStrings); }

} // namespace ui
