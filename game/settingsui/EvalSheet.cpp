/*
 * Opens one resizable sheet with four evaluation pages and reports how it was closed and how far
 * each page was changed. The pages are locals of RunEvalSheet and the sheet is given their
 * addresses, so they are declared before it and destroyed after it.
 */
#include "game/settingsui/EvalSheet.h"

#include "game/document/DataPaths.h"
#include "game/settingsui/PageEvalDll.h"
#include "game/settingsui/PageEvalFunc.h"
#include "game/settingsui/PageEvalMPC.h"
#include "game/settingsui/PageEvalPattern.h"
#include "platform/ui/PropertySheet.h"

namespace settingsui {

EvalSheetResult RunEvalSheet(ui::CWnd* parent, const std::u16string& caption, const EvalSheetContext& context) {
    CPageEvalPattern pattern(0);
    CPageEvalFunc function(0);
    CPageEvalDll module;
    CPageEvalMPC pruning(0);
    // The module files' folder is entry 22 of the remembered folders.
    constexpr int kModuleFolder = 22;
    if (context.initialDirs) {
        module.initialDir = context.initialDirs->GetInitialDir(kModuleFolder);
        // The lambda keeps the bare table pointer, so the table must last as long as the page.
        module.setInitialDir = [dirs = context.initialDirs](const std::u16string& folder) {
            dirs->SetInitialFolder(kModuleFolder, folder);
        };
    }
    ui::CPropertySheet sheet(caption, parent);
    sheet.HideApplyButton();
    sheet.SetResizable(true);
    sheet.AddPage(&pattern);
    sheet.AddPage(&function);
    sheet.AddPage(&module);
    sheet.AddPage(&pruning);
    EvalSheetResult r;
    r.ok = sheet.DoModal() == ui::IDOK;
    // The levels are copied whichever way the sheet was closed; r.ok alone tells OK from cancel.
    r.pattern = pattern.changeLevel;
    r.function = function.changeLevel;
    r.module = module.changeLevel;
    r.pruning = pruning.changeLevel;
    return r;
}

} // namespace settingsui
