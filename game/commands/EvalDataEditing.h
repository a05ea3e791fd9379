#pragma once
// Editing evaluation profile 0 in place: the editors (the table editor, the
// parameter learning and the method sheet) work on the live tables, so the
// command stops the local searches before one opens and afterwards either saves
// and reloads the profile or reloads it to drop what the editor changed.
#include <cstdint>
#include <functional>
#include <string>

namespace commands {

struct EvalEditResult {
    bool ok = false;      // closed with OK
    bool changed = false; // the live tables differ from the file
};

// The method sheet's pages report change codes: 0 none; the pattern, function and
// module pages anything else for a change; the pruning page 1 for a changed method,
// 2 for a change that needs no reset.
struct EvalMethodResult {
    bool ok = false;
    int pattern = 0;
    int function = 0;
    int module = 0;
    int pruning = 0;
};

// The editors, each given its title; empty while the program has none.
struct EvalEditors {
    std::function<EvalEditResult(const std::u16string& title)> editTables;
    std::function<EvalEditResult(const std::u16string& title)> learnParameters;
    std::function<EvalMethodResult(const std::u16string& title)> editMethod;
};

enum class EvalFollowUp { None, SaveAndReload, Reload };

// After the table editor or the parameter learning.
EvalFollowUp AfterEvalEdit(const EvalEditResult& r);

// What to clear before saving after the method sheet.
enum class EvalReset { None, AllWeights, PruningErrors };
// After the method sheet; ask(field) puts field 1 or 2 of the method questions
// and is true for Yes.
EvalFollowUp AfterEvalMethod(const EvalMethodResult& r, const std::function<bool(int field)>& ask, EvalReset& reset);

// Every pattern weight, feature weight and pruning error of the slot set to 0.
void ClearEvalWeights(int slot);
// Every pruning error of the slot set to 0.
void ClearPruningErrors(int slot);

// The method questions of the sheet, fields 0 to 2.
std::u16string EvalMethodQuestion(int field);

} // namespace commands
