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
