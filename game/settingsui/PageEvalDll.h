#pragma once
// The module page of the evaluation sheet: adds evaluation modules (scripts and
// shared objects) after a trial, removes them with all their functions, shows
// the module functions of profile slot 0 and edits their stage ranges.
#include <functional>
#include <string>

#include "game/settingsui/DlgStageRange.h"
#include "platform/ui/PropertySheet.h"

namespace settingsui {

class CPageEvalDll : public ui::CPropertyPage {
public:
    enum : int {
        IDD = 372,
        IDC_TARGET = 1354,
        IDC_ADD_MODULE = 1783,
        IDC_DELETE_MODULE = 1784,
        IDC_KIND = 1959,
        IDC_MODULE = 2262,
        IDC_FUNCTION = 2263,
        IDC_RANGE_GROUP = 1923,
        IDC_RANGE = 1786,
        IDC_ADD = 1353,
        IDC_DELETE = 1355,
        IDC_CHANGE = 2264,
        IDC_SPLIT = 1358,
    };

    CPageEvalDll();

    // 0 until a command changes the tables, then 1.
    int changeLevel = 0;
    // The folder the module file dialog starts in, and where the chosen folder goes.
    std::u16string initialDir;
    std::function<void(const std::u16string& folder)> setInitialDir;

    ui::BOOL OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    // The split's dialog, the page's own for its whole life.
    CDlgDivide& Divide() { return divide_; }

private:
    int Target() const; // the selected module function (row - 4), or -1
    void RefillTargets(int wanted);
    void RefreshInfo();
    void RefreshRanges(int wanted);
    void OnAddModules();
    void OnDeleteModule();
    void OnAdd();
    void OnDelete();
    void OnChange();
    void OnSplit();

    CDlgDivide divide_;
};

} // namespace settingsui
