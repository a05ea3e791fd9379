#include "Kestrivandole/DocCommands.h"

namespace kestrivandole {

void RegisterSettingsCommands(DocCommands&) {}

} // namespace kestrivandole
