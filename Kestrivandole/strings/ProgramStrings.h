#pragma once
// The game program's string table (ProgramStrings.inc): the texts of the shared
// dialogs, message boxes and password prompts by id. The program registers it at
// start, before any window opens.
namespace kestrivandole {
void RegisterProgramStrings();
}
