#pragma once
// A read-only two-column list of names and values under a title the caller
// sets: the property windows of the programs (a player, a peer, a worker, the
// calculation information of a game).
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/ScaledLayout.h"

namespace ui {

class CDlgInfoDisp : public CDialog {
public:
    enum : int { IDC_LIST = 2152 };
    // Rows beyond this are ignored.
    static constexpr int kMaxRows = 128;

    explicit CDlgInfoDisp(CWnd* parent = nullptr);

    void AddItem(std::u16string name, std::u16string value);
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

    std::u16string title;
    const std::vector<std::pair<std::u16string, std::u16string>>& Items() const { return items_; }

private:
    static constexpr double kColumnUnits = 236.0;
    static constexpr double kNameUnits = 85.0;
    static constexpr double kValueUnits = 140.0;

    // Scale units per pixel of a client area `clientWidth` pixels wide.
    double Scale(int clientWidth);
    LRESULT OnSize(WPARAM, LPARAM lp);

    std::vector<std::pair<std::u16string, std::u16string>> items_;
    CScaledLayout layout_;
    bool initialized_ = false;
};

} // namespace ui
