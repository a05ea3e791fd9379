/*
 * Links a job thread to a modal progress dialog. The job stores its text and percentage in shared
 * members and posts WM_APP; OnJobReport then copies them into the controls on the dialog's thread.
 * One stop flag serves both the user's stop request and the end of the job, and it decides whether
 * a close request is a plea to stop or really closes.
 */
#include "game/settingsui/DlgProgress.h"

#include <algorithm>

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace settingsui {

namespace {

// clang-format off
const DialogTemplate kProgressTemplate{CDlgProgress::IDD,
                               u"処理実行中",
                               220,
                               74,
                               9,
                               {
                                   {Ctl::Static, CDlgProgress::IDC_STATUS, u"処理実行中です", 7, 8, 206, 18},
                                   {Ctl::Progress, CDlgProgress::IDC_PROGRESS, u"", 7, 30, 206, 12},
                                   {Ctl::Button, CDlgProgress::IDC_STOP, u"中止(&S)", 163, 52, 50, 14},
                               }};
// clang-format on

} // namespace

CDlgProgress::CDlgProgress(CWnd* parent) : CDialog(&kProgressTemplate, parent) {}

const MessageMap* CDlgProgress::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgProgress>(CDialog::GetMessageMap())
                                      .Clicked(IDC_STOP, &CDlgProgress::OnStop)
                                      .Message(WM_APP, &CDlgProgress::OnJobReport);
    return &map;
}

BOOL CDlgProgress::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDarkTitleBar(this);
    Item<CProgressCtrl>(IDC_PROGRESS).SetRange32(0, 100);
    OnJobReport(0, 0);
    // Cleared before the event is set, so a job that waits for the event cannot have its own
    // Finish wiped out here.
    stop_.store(false, std::memory_order_relaxed);
    shown_.Set();
    return TRUE;
}

void CDlgProgress::SetStatus(std::u16string text) {
    {
        std::lock_guard<std::mutex> lock(statusLock_);
        status_ = std::move(text);
    }
    // The message carries no data. The handler reads whatever is newest, so late or repeated posts
    // do no harm.
    PostMessage(WM_APP, 0, 0);
}

void CDlgProgress::SetProgress(int percent) {
    percent_.store(std::clamp(percent, 0, 100), std::memory_order_relaxed);
    PostMessage(WM_APP, 0, 0);
}

void CDlgProgress::Finish() {
    // Must precede the post: with the flag clear, OnCancel would take the close for a user's first
    // request, call abortSearches and leave the dialog open.
    stop_.store(true, std::memory_order_relaxed);
    PostMessage(WM_CLOSE, 0, 0);
}

void CDlgProgress::Release() {
    stop_.store(true, std::memory_order_relaxed);
    shown_.Set();
}

LRESULT CDlgProgress::OnJobReport(WPARAM, LPARAM) {
    std::u16string text;
    {
        std::lock_guard<std::mutex> lock(statusLock_);
        // Copied so that the lock is not held while the control is updated.
        text = status_;
    }
    SetDlgItemText(IDC_STATUS, text);
    Item<CProgressCtrl>(IDC_PROGRESS).SetPos(percent_.load(std::memory_order_relaxed));
    return 0;
}

void CDlgProgress::OnStop() {
    EnableItem(IDC_STOP, false);
    // Set before abortSearches, so a job whose search returns early already finds StopRequested
    // true.
    stop_.store(true, std::memory_order_relaxed);
    if (abortSearches) abortSearches();
}

void CDlgProgress::OnCancel() {
    // The first close request only asks the job to stop.
    if (!StopRequested()) {
        OnStop();
        return;
    }
    // A finished job arrives here too, so IDCANCEL does not tell it from a stopped one.
    EndDialog(IDCANCEL);
}

} // namespace settingsui
