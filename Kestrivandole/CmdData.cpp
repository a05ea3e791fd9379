#include "Kestrivandole/DocCommands.h"

namespace kestrivandole {

void RegisterDataCommands(DocCommands&) {}

} // namespace kestrivandole
