#pragma once
// The entry dialog of the access lists: a type from the offered ones and its
// parameter. Address and network parameters are checked before the dialog closes,
// since an unreadable entry would never match (a deny entry would let everyone in).
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CDlgAddAccept : public ui::CDialog {
public:
    enum : int { IDC_PROMPT = 1075, IDC_TYPE = 1072, IDC_EXAMPLE = 1076, IDC_PARAMETER = 1073 };
    CDlgAddAccept();

    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    void OnOK() override;
    const ui::MessageMap* GetMessageMap() const override;

    std::vector<int> availableTypes;
    int selectedType = 0;
    std::u16string title;
    std::u16string prompt;
    std::u16string parameter;

    // True when parameter is acceptable for an entry of type.
    static bool ValidParameter(int type, const std::u16string& parameter);

private:
    void OnTypeChange();
    void ShowType(int type);
};

const char16_t* GetAccessRuleTypeName(int type);
const char16_t* GetAccessRuleExample(int type);
