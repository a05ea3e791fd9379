#include "Kestrivandole/DocCommands.h"

namespace kestrivandole {

void RegisterFileCommands(DocCommands&) {}

} // namespace kestrivandole
