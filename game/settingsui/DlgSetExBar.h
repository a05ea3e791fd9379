#pragma once
// The dialog that puts a menu command on a button of the extended tool bar: the
// user picks the button ("ボタンA", "ボタンB", ...) and sees the short names of
// the command it holds now and of the one to put there.
#include <functional>
#include <string>

#include "platform/ui/Dialog.h"

namespace settingsui {

class CDlgSetExBar : public ui::CDialog {
public:
    enum : int { IDC_BUTTONS = 1276, IDC_NEW = 2345, IDC_CURRENT = 2346 };

    // count buttons exist; assigned holds the 26 command ids; shortName gives a
    // command's short name.
    CDlgSetExBar(int count, int commandId, const uint16_t* assigned, std::function<std::u16string(int id)> shortName,
                 ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    const ui::MessageMap* GetMessageMap() const override;

    // The chosen button after OK (-1 when none could be chosen).
    int Chosen() const { return chosen_; }

private:
    void OnSelChange();

    int count_;
    int commandId_;
    const uint16_t* assigned_;
    std::function<std::u16string(int)> shortName_;
    int chosen_ = -1;
};

} // namespace settingsui
