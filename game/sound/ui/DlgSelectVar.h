#pragma once
// The variable picker of the event texts: a list of the variables by name with
// the keyword as a text writes it ("%GREETING%") and what it stands for.
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CDlgSelectVar : public ui::CDialog {
public:
    enum : int { IDD = 257, IDC_LIST = 1934, IDC_KEYWORD = 1935, IDC_DESCRIPTION = 1820 };
    static constexpr int kMaxVariables = 32;

    explicit CDlgSelectVar(ui::CWnd* parent = nullptr);

    // Appends a variable; false when the table is full.
    bool AddVariable(std::u16string name, std::u16string keyword, std::u16string description);
    int Count() const { return int(variables_.size()); }
    const std::u16string& Keyword(int index) const { return variables_[size_t(index)].keyword; }

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    const ui::MessageMap* GetMessageMap() const override;

    int selected = 0; // written on OK

private:
    struct Variable {
        std::u16string name, keyword, description;
    };
    void ShowSelection();
    std::vector<Variable> variables_;
};

// The eight variables the program fills into its event texts.
void AddEventTextVariables(CDlgSelectVar& picker);
