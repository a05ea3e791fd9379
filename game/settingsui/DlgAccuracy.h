#pragma once
// Precision percentages for several moves at once: a list of moves with their
// values (** for not set), a value and a button that gives it to the selected rows.
#include <array>
#include <string>

#include "platform/ui/Dialog.h"

namespace settingsui {

class CDlgAccuracy : public ui::CDialog {
public:
    enum : int {
        IDD = 397,
        IDC_LIST = 2041,
        IDC_VALUE = 1278,
        IDC_VALUE_SPIN = 1355,
        IDC_COUNT = 2190,
        IDC_SET = 2321
    };
    explicit CDlgAccuracy(ui::CWnd* parent = nullptr);

    // Set before DoModal: the title, the span of moves (0-based, inclusive) and their
    // values (-1 not set). On IDOK the values of the span hold the result.
    std::u16string title;
    int first = 0;
    int last = 59;
    std::array<int, 60> values{};
    int value = 50;

    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    void OnSelectionChanged(ui::NmHdr&);
    void OnSet();
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM);
    void SizeColumns();
    void ShowRow(int row);
};

} // namespace settingsui
