#pragma once
// The evaluation-data commands open editors that work on the live tables of
// profile 0. Until the program has such editors the commands show grayed;
// installing them makes the commands available.
#include "Kestrivandole/DocCommands.h"
#include "game/commands/EvalDataEditing.h"

namespace kestrivandole {

// Registers the three evaluation-data commands: with an editor, the command that
// opens it; without, the command grayed.
void InstallEvalEditors(DocCommands& doc, const commands::EvalEditors& editors);

} // namespace kestrivandole
