#pragma once
// The progress dialog of a job thread: a status text, a bar from 0 to 100 and the
// stop button. The job waits until the dialog is up, reports through the methods
// below (from its own thread; the dialog copies the values into its controls on
// the user-interface thread), polls StopRequested, and calls Finish when it ends,
// which closes the dialog. 中止 or a close request only asks the job to stop; a
// close request after that closes the dialog.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/base/Event.h"
#include "platform/ui/Dialog.h"

namespace settingsui {

class CDlgProgress : public ui::CDialog {
public:
    enum : int { IDD = 310, IDC_STATUS = 2074, IDC_PROGRESS = 2090, IDC_STOP = 2091 };

    explicit CDlgProgress(ui::CWnd* parent = nullptr);

    // Set before DoModal: called when the user stops the job (the stop button or a
    // first close request); the owner decides what a stop ends.
    std::function<void()> abortSearches;

    // Job side, any thread.
    bool WaitUntilShown(uint32_t timeoutMs = platform::kInfinite) { return shown_.Wait(timeoutMs); }
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
    void SetStatus(std::u16string text);
    void SetProgress(int percent);
    void Finish();
    // Caller side, once DoModal has returned: sets the stop flag and lets a job
    // that still waits for the dialog go on (a dialog that never came up).
    void Release();

    ui::BOOL OnInitDialog() override;
    void OnCancel() override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    void OnStop();
    ui::LRESULT OnJobReport(ui::WPARAM, ui::LPARAM);

    std::atomic<bool> stop_{false};
    std::atomic<int> percent_{0};
    std::mutex statusLock_;
    std::u16string status_ = u"処理実行中です";
    platform::Event shown_{false, false};
};

} // namespace settingsui
