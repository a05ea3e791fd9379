#pragma once
// The connection event viewer: the log of the running connection, filtered by
// severity, with its totals, copied to the clipboard as text lines.
#include <deque>
#include <functional>
#include <string>

#include "game/netplay/NetPlayConnection.h"
#include "platform/ui/Dialog.h"

namespace netplayui {

// The shown message of a log entry: the text of its code with the entry's text in
// place of "%1" ("No Message" for an unknown code).
std::u16string FormatEventText(const NetLogEntry& entry);
// The type text of a code: "成功", "情報", "警告" or "エラー" by its top two bits.
std::u16string EventTypeText(uint32_t code);

class CDlgEventViewer final : public ui::CDialog {
public:
    enum : int {
        IDC_LIST = 2152,
        IDC_INFORMATION = 1462,
        IDC_WARNING = 1588,
        IDC_ERROR = 2125,
        IDC_TOTALS = 1919,
        IDC_COPY = 2201,
    };
    explicit CDlgEventViewer(const std::deque<NetLogEntry>& log);
    ui::BOOL OnInitDialog() override;
    void OnCancel() override { ShowWindow(false); }
    void OnClose() override;
    const ui::MessageMap* GetMessageMap() const override;

    void RefreshList();
    // All three kinds filters on, the list shown again; every connection starts so.
    void ShowAllKinds();
    // The time and type columns at the present scale, the message column filling
    // the rest; every connection starts with them, whatever the user dragged.
    void ResetColumns();
    // Client width / the width the column widths are given for, taken again at every size change.
    double Scale() const { return scale_; }
    // The text the copy button puts on the clipboard.
    std::u16string CopyText() const;
    // Called when the user closes the window with its close box.
    std::function<void()> onClosed;

private:
    bool Shown(const NetLogEntry& e) const;
    void OnFilter();
    void OnCopy();
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);

    const std::deque<NetLogEntry>& log_;
    int information_ = 1, warning_ = 1, error_ = 1;
    double scale_ = 1.0;
    bool initialised_ = false;
};

} // namespace netplayui
