#pragma once
// The evaluation sheet: the pattern, built-in function, module and pruning pages
// over the live tables of evaluation profile slot 0. The caller stops the searches
// first and afterwards saves, reloads or keeps the profile by the change levels.
#include <string>

namespace ui {
class CWnd;
}
class InitialDirTable;

namespace settingsui {

struct EvalSheetResult {
    bool ok = false; // closed with OK
    int pattern = 0;
    int function = 0;
    int module = 0;
    int pruning = 0; // 1 structure, 2 precisions only
};

struct EvalSheetContext {
    // The remembered folder of the module files (may be null).
    InitialDirTable* initialDirs = nullptr;
};

EvalSheetResult RunEvalSheet(ui::CWnd* parent, const std::u16string& caption, const EvalSheetContext& context);

} // namespace settingsui
