#pragma once
// The evaluation-data commands open editors that work on the live tables of
// profile 0. Until the program has such editors the commands show grayed;
// installing them makes the commands available.
#include <cstdint>
#include <functional>
#include <string>

#include "Kestrivandole/DocCommands.h"
#include "game/commands/EvalDataEditing.h"

namespace kestrivandole {

// Registers the three evaluation-data commands: with an editor, the command that
// opens it; without, the command grayed.
void InstallEvalEditors(DocCommands& doc, const commands::EvalEditors& editors);

// The book editor opened from the information panel on a line: after the checks
// of the book (memory-saving mode, an edit-protected book) and, when asked, of a
// standard start, line gives the moves ("F5D6..."); false from it opens nothing.
void OpenBookEditorOnLine(DocCommands& doc, bool standardStartNeeded, const std::function<bool(std::u16string&)>& line);

// The number of moves of a record handed to the main board: the index of the
// first end mark among the 64 move bytes, 0 when there is none.
int RecordMoveCount(const uint8_t* moves);

} // namespace kestrivandole
