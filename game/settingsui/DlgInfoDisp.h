#pragma once
// A read-only two-column list of names and values under a title the caller
// sets: the properties of a computer player.
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/ScaledLayout.h"

class CPlayerComp;

namespace settingsui {

class CDlgInfoDisp : public ui::CDialog {
public:
    enum : int { IDC_LIST = 2152 };
    // Rows beyond this are ignored.
    static constexpr int kMaxRows = 128;

    explicit CDlgInfoDisp(ui::CWnd* parent = nullptr);

    void AddItem(std::u16string name, std::u16string value);
    ui::BOOL OnInitDialog() override;
    const ui::MessageMap* GetMessageMap() const override;

    std::u16string title;
    const std::vector<std::pair<std::u16string, std::u16string>>& Items() const { return items_; }

private:
    static constexpr double kColumnUnits = 236.0;
    static constexpr double kNameUnits = 85.0;
    static constexpr double kValueUnits = 140.0;

    // Scale units per pixel of a client area `clientWidth` pixels wide.
    double Scale(int clientWidth);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);

    std::vector<std::pair<std::u16string, std::u16string>> items_;
    ui::CScaledLayout layout_;
    bool initialized_ = false;
};

// The eleven rows of a computer player's properties, from the settings of its
// current level.
std::vector<std::pair<std::u16string, std::u16string>> ComputerPlayerRows(const CPlayerComp& player);

} // namespace settingsui
