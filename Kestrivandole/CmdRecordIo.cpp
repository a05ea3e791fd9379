#include "Kestrivandole/DocCommands.h"

namespace kestrivandole {

void RegisterRecordIoCommands(DocCommands&) {}

} // namespace kestrivandole
