/*
 * Drives the engine options dialog through scripted modal runs and checks how its controls react.
 * Each run queues a lambda with PushModal before calling DoModal, because the lambda does the
 * clicking and ends the dialog with OK or Cancel. Messages the dialog shows collect in a list
 * shared between runs, so tests that count them clear it first.
 */
#include <gtest/gtest.h>

#include "game/settingsui/DlgEngineOpt.h"
#include "platform/ui/ModalScript.h"

using namespace settingsui;
using namespace ui;

// Each switched value's edit and spin follow their switch.
TEST(DlgEngineOpt, SwitchesEnableTheirValueAndItsSpin) {
    uint8_t block[kEngineOptionBlockSize] = {};
    using D = CDlgEngineOpt;
    const struct {
        const char* name;
        int check, edit, spin;
    } rows[] = {{"offset", D::IDC_OFFSET_ON, D::IDC_OFFSET, D::IDC_OFFSET_SPIN},
                {"lookahead", D::IDC_PAR_LOOKAHEAD, D::IDC_DEPTH_LOOKAHEAD, D::IDC_LOOKAHEAD_SPIN},
                {"win/loss", D::IDC_PAR_WLD, D::IDC_DEPTH_WLD, D::IDC_WLD_SPIN},
                {"exact", D::IDC_PAR_EXACT, D::IDC_DEPTH_EXACT, D::IDC_EXACT_SPIN}};
    CDlgEngineOpt dlg(block);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEngineOpt&>(w);
        // Switches stay on from one row to the next, so checking a pair as disabled just before
        // its own click also proves that no earlier switch enabled it.
        for (const auto& r : rows) {
            EXPECT_FALSE(d.GetDlgItem(r.edit)->IsWindowEnabled()) << r.name;
            EXPECT_FALSE(d.GetDlgItem(r.spin)->IsWindowEnabled()) << r.name;
            d.ClickButton(r.check);
            EXPECT_TRUE(d.GetDlgItem(r.edit)->IsWindowEnabled()) << r.name;
            EXPECT_TRUE(d.GetDlgItem(r.spin)->IsWindowEnabled()) << r.name;
        }
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// A switch reads the controls: a value out of its range is reported at the click,
// not only at OK. The memory-mode note at OK compares with the opening state,
// whatever the clicks read in between.
TEST(DlgEngineOpt, SwitchesReadTheControlsAndTheMemoryNoteComparesWithTheOpening) {
    using D = CDlgEngineOpt;
    const struct {
        const char* name;
        int click;
    } switches[] = {{"book skip", D::IDC_BOOK_SKIP},
                    {"offset", D::IDC_OFFSET_ON},
                    {"lookahead", D::IDC_PAR_LOOKAHEAD},
                    {"win/loss", D::IDC_PAR_WLD},
                    {"exact", D::IDC_PAR_EXACT}};
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        uint8_t block[kEngineOptionBlockSize] = {};
        CDlgEngineOpt dlg(block);
        // Left uncleared, the previous switch's message would make the count 2 on the second pass.
        test::ShownMessages().clear();
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgEngineOpt&>(w);
            // 61 is one past the upper limit of 60. The bad value stays in the win/loss depth
            // whichever switch is clicked, so a click must check more than its own value.
            d.SetDlgItemText(D::IDC_DEPTH_WLD, u"61");
            d.ClickButton(s.click);
            // Stops the lambda before back() could be called on an empty list.
            ASSERT_EQ(1u, test::ShownMessages().size());
            EXPECT_EQ(RangeMessage(0, 60), test::ShownMessages().back().text);
            d.ClickButton(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }

    // One flip ends in low memory, unlike the opening state, so OK adds one note; two flips return
    // to the start and add none.
    for (int flips : {1, 2}) {
        SCOPED_TRACE(flips);
        uint8_t block[kEngineOptionBlockSize] = {};
        block[6] = 0x10; // normal memory use
        CDlgEngineOpt dlg(block);
        test::ShownMessages().clear();
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgEngineOpt&>(w);
            for (int i = 0; i < flips; ++i) {
                d.ClickButton(D::IDC_LOW_MEMORY);
                // Forces a read after the memory change. Comparing with this latest read instead
                // of the opening state would lose the note for one flip.
                d.ClickButton(D::IDC_PAR_WLD);
            }
            d.ClickButton(IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(flips == 1, LowMemoryOf(dlg.block));
        EXPECT_EQ(flips == 1 ? 1u : 0u, test::ShownMessages().size());
    }
}
