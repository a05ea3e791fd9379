// The registration of another program asks its name and its window title in boxes
// centred on the link's rectangle, as its warnings are.
#include "game/desktoplink/ui/DlgAssist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/ModalScript.h"
#include "tests/support/TempFolder.h"

namespace desktoplink {
namespace {

// Checks that both questions a link dialog hands out open centred on its current placement. Each
// prompt gets a scripted modal handler that measures the box, then cancels it.
TEST(DlgLinkProfileTest, TheRegistrationPromptsAreCentredOnTheLinksRectangle) {
    testsupport::TempFolder dir("desktoplink_prompts_");
    CDlgAssist dlg(u"");
    dlg.sealFolder = dir.File("seal");
    // The centres differ, (400, 280) and (240, 500), so a box at one fixed spot cannot pass both
    // rounds.
    const ui::Rect rects[] = {{100, 80, 700, 480}, {40, 300, 440, 700}};
    for (const ui::Rect& r : rects) {
        dlg.placement = r;
        const ProfileQuestions q = dlg.Questions();
        const struct {
            const char* what;
            std::function<bool(std::u16string&)> ask;
        } prompts[] = {{"the name", q.askName}, {"the window title", q.askTitle}};
        for (const auto& p : prompts) {
            SCOPED_TRACE(p.what);
            bool shown = false;
            ui::test::PushModal([&](ui::CWnd& w) {
                auto& d = static_cast<ui::CDialog&>(w);
                const ui::Rect box = d.GetWindowRect();
                // One pixel of slack covers integer halving: a box 301 wide from 249 to 550 gives
                // 399 against 400.
                EXPECT_LE(std::abs((box.left + box.right) / 2 - (r.left + r.right) / 2), 1);
                EXPECT_LE(std::abs((box.top + box.bottom) / 2 - (r.top + r.bottom) / 2), 1);
                shown = true;
                d.EndDialog(ui::IDCANCEL);
            });
            std::u16string text;
            EXPECT_FALSE(p.ask(text));
            // Without this, a prompt that returned false without opening a box would pass.
            EXPECT_TRUE(shown);
        }
    }
    // Failed expectations don't stop the loop, so an unused handler could still be queued here.
    ui::test::ClearModalScript();
}

} // namespace
} // namespace desktoplink
