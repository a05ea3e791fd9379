#include "game/settingsui/EvalSheet.h"

#include "game/settingsui/PageEvalFunc.h"
#include "game/settingsui/PageEvalMPC.h"
#include "game/settingsui/PageEvalPattern.h"
#include "platform/ui/PropertySheet.h"

namespace settingsui {

EvalSheetResult RunEvalSheet(ui::CWnd* parent, const std::u16string& caption, const EvalSheetContext& /*context*/) {
    CPageEvalPattern pattern(0);
    CPageEvalFunc function(0);
    CPageEvalMPC pruning(0);
    ui::CPropertySheet sheet(caption, parent);
    sheet.HideApplyButton();
    sheet.AddPage(&pattern);
    sheet.AddPage(&function);
    sheet.AddPage(&pruning);
    EvalSheetResult r;
    r.ok = sheet.DoModal() == ui::IDOK;
    r.pattern = pattern.changeLevel;
    r.function = function.changeLevel;
    r.pruning = pruning.changeLevel;
    return r;
}

} // namespace settingsui
