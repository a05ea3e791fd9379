// The GIF export's options dialog: what changes at once and what only on OK.
#include <gtest/gtest.h>

#include "game/document/ui/RecordIoDialogs.h"
#include "game/graphics/GifEncoder.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalScript.h"

namespace {

bool WebSafeEnabled(ui::CDialog& d) { return d.GetDlgItem(CDlgGifOption::IDC_WEB_SAFE)->IsWindowEnabled(); }

class GifOptionDialog : public testing::Test {
protected:
    void SetUp() override {
        ui::test::ClearModalScript();
        ui::test::SetScriptedModals(true);
        ui::test::ShownMessages().clear();
    }
    void TearDown() override {
        // Has to come before the clearing below, which would empty the queue: a handler still
        // pending means that an expected dialog never opened.
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        ui::test::ClearModalScript();
        ui::test::SetScriptedModals(false);
    }
};

TEST_F(GifOptionDialog, GrayPaletteDisablesTheWebSafeLimitAtOnce) {
    GifOptions options;
    options.webSafe = true;
    CDlgGifOption dlg(u"盤面出力(GIFファイル)", options);
    // Queued before DoModal, which runs the handler while the dialog is open. The cast to a
    // reference throws if another window takes the handler.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgGifOption&>(w);
        EXPECT_EQ(d.GetWindowText(), u"盤面出力(GIFファイル)");
        EXPECT_TRUE(WebSafeEnabled(d));
        // Choose has to act like a selection by the user, since the web-safe box is expected to
        // react before any button is clicked.
        d.Item<ui::CComboBox>(CDlgGifOption::IDC_PALETTE).Choose(GIF_PALETTE_GRAY);
        EXPECT_FALSE(WebSafeEnabled(d));
        d.Item<ui::CComboBox>(CDlgGifOption::IDC_PALETTE).Choose(GIF_PALETTE_FINE);
        EXPECT_TRUE(WebSafeEnabled(d));
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgGifOption::IDC_WEB_SAFE), 1); // its state is kept
        d.ClickButton(ui::IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(options.paletteMode, GIF_PALETTE_FINE);
    EXPECT_TRUE(options.webSafe);
}

// The palette goes into the options as soon as it is chosen, so Cancel doesn't take it back. The
// size is copied only on OK: the typed 500 is dropped and the default 300 stays.
TEST_F(GifOptionDialog, CancelKeepsThePaletteButNotTheOtherFields) {
    GifOptions options;
    CDlgGifOption dlg(u"盤面出力(GIFファイル)", options);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgGifOption&>(w);
        d.Item<ui::CComboBox>(CDlgGifOption::IDC_PALETTE).Choose(GIF_PALETTE_GRAY);
        d.SetDlgItemText(CDlgGifOption::IDC_SIZE, u"500");
        d.ClickButton(ui::IDCANCEL);
    });
    ASSERT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(options.paletteMode, GIF_PALETTE_GRAY);
    EXPECT_EQ(options.picture.size, 300);

    // Opened again, the gray palette has the web-safe limit disabled from the start.
    CDlgGifOption again(u"盤面出力(GIFファイル)", options);
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = dynamic_cast<CDlgGifOption&>(w);
        EXPECT_FALSE(WebSafeEnabled(d));
        d.ClickButton(ui::IDCANCEL);
    });
    again.DoModal();
}

TEST_F(GifOptionDialog, SizeAndBitsOutsideTheirRangesAreRefused) {
    struct Row {
        // Values just outside the limits: 2049 and 0 for a size of 1 to 2048, 9 for bits of 1 to
        // 8.
        const char* name;
        int id;
        const char16_t* text;
        const char16_t* message;
    } rows[] = {
        {"size 2049", CDlgGifOption::IDC_SIZE, u"2049", u"1 から 2048 までの整数を入力してください。"},
        {"size 0", CDlgGifOption::IDC_SIZE, u"0", u"1 から 2048 までの整数を入力してください。"},
        {"bits 9", CDlgGifOption::IDC_BITS, u"9", u"1 から 8 までの整数を入力してください。"},
    };
    for (const Row& r : rows) {
        ui::test::ClearModalScript();
        GifOptions options;
        CDlgGifOption dlg(u"", options);
        ui::test::PushModal([&r](ui::CWnd& w) {
            auto& d = dynamic_cast<CDlgGifOption&>(w);
            d.SetDlgItemText(r.id, r.text);
            // Answers the message box that the refusal opens. It has to be queued before the
            // click, because the box comes up inside ClickButton.
            ui::test::PushModalResult(ui::IDOK);
            d.ClickButton(ui::IDOK);
            // A refused OK leaves the dialog open, so the handler has to end it with Cancel for
            // DoModal to return.
            EXPECT_FALSE(d.HasEnded()) << r.name;
            d.ClickButton(ui::IDCANCEL);
        });
        dlg.DoModal();
        ASSERT_FALSE(ui::test::ShownMessages().empty()) << r.name;
        // The last message shown is the one this row's refusal caused.
        EXPECT_EQ(ui::test::ShownMessages().back().text, r.message) << r.name;
    }
}

} // namespace
