#include "Kestrivandole/DocCommands.h"

namespace kestrivandole {

void RegisterTrainingAnalysisCommands(DocCommands&) {}

} // namespace kestrivandole
