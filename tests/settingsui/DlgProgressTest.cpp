/*
 * Runs the progress dialog inside DoModal while a pushed handler plays the user and records what
 * it sees. One case asks twice for a stop from the handler itself; the other lets a worker thread
 * report to the dialog and close it, with an event ordering the two sides.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <thread>

#include "game/settingsui/DlgProgress.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalScript.h"

using namespace settingsui;
using namespace ui;

TEST(DlgProgress, StopAndCloseRequests) {
    struct Row {
        const char* name;
        bool stopButtonFirst;
    } rows[] = {{"stop button, then Esc closes", true}, {"Esc alone only asks the job to stop", false}};
    for (const Row& r : rows) {
        CDlgProgress dlg;
        int aborted = 0;
        dlg.abortSearches = [&] { ++aborted; };
        // Each flag starts at the opposite of what is expected, so a handler that never ran fails
        // the checks.
        bool openAfterFirst = false, stopAfterFirst = false, buttonAfterFirst = true;
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgProgress&>(w);
            EXPECT_FALSE(d.StopRequested());
            if (r.stopButtonFirst)
                d.ClickButton(CDlgProgress::IDC_STOP);
            else
                d.OnCancel();
            openAfterFirst = !d.HasEnded();
            stopAfterFirst = d.StopRequested();
            buttonAfterFirst = d.GetDlgItem(CDlgProgress::IDC_STOP)->IsWindowEnabled();
            // The second cancel, made once the stop has been requested, is the one that closes. It
            // must not run abortSearches again, hence the count of 1.
            d.OnCancel();
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << r.name;
        EXPECT_TRUE(openAfterFirst) << r.name;
        EXPECT_TRUE(stopAfterFirst) << r.name;
        EXPECT_FALSE(buttonAfterFirst) << r.name;
        EXPECT_EQ(aborted, 1) << r.name;
    }
}

TEST(DlgProgress, AJobReportsFromItsThreadAndClosesTheDialog) {
    CDlgProgress dlg;
    platform::Event seen;
    std::thread job([&] {
        dlg.WaitUntilShown();
        dlg.SetProgress(150); // held within 0..100
        dlg.SetStatus(u"半分まで終わりました");
        // Holds Finish back until the handler has read the controls; otherwise the dialog could
        // end first.
        seen.Wait();
        dlg.Finish();
    });
    std::u16string seenStatus;
    int seenPos = -1;
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgProgress&>(w);
        // The job's reports and its close arrive as posted messages.
        while (d.GetDlgItemText(CDlgProgress::IDC_STATUS) != u"半分まで終わりました")
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        seenStatus = d.GetDlgItemText(CDlgProgress::IDC_STATUS);
        seenPos = d.Item<CProgressCtrl>(CDlgProgress::IDC_PROGRESS).GetPos();
        EXPECT_FALSE(d.HasEnded());
        seen.Set();
        while (!d.HasEnded()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // A std::thread still joinable at its destruction terminates the program.
    job.join();
    EXPECT_EQ(seenStatus, u"半分まで終わりました");
    EXPECT_EQ(seenPos, 100);
    // Finish leaves the stop flag set, although nobody pressed the button.
    EXPECT_TRUE(dlg.StopRequested());
}
